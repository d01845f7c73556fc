// Review pictures of a whole thread: collapsed earlier mails, the opened
// mail with its quote folded and open, its attachments and its remote image
// held back, light and dark. Runs only when ZARIZO_SCREENSHOT_DIR names the
// folder to write into, in a real window (xvfb-run).
#include "features/mail/presentation/mail_detail_screen.h"
#include "support/event_wait.h"
#include "support/fake_providers/fake_mailboxes.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The chart image refers by cid to the attachment whose Content-ID is built in threadMail. The
// remote banner points at the loopback address, so even a load that got through would stay on this
// machine. The gmail_quote block is the part that the test folds and opens.
const char kBody[] = R"HTML(<div style="font-family:Arial">
<p>Hi Sam,</p>
<p>The <b>weekly numbers</b> are attached; the chart is below.</p>
<p><img src="cid:chart" width="160" height="60" alt="inline chart"></p>
<p><img src="https://127.0.0.1:9/banner.png" width="200" height="60" alt="remote banner"></p>
<p>Thanks,<br>Dana</p></div>
<div class="gmail_quote"><div class="gmail_attr">On Mon, 14 Dec 2026, Sam wrote:</div>
<blockquote style="margin:0 0 0 .8ex;border-left:1px #ccc solid;padding-left:1ex">
<p>Could you send the weekly numbers before Friday?</p></blockquote></div>)HTML";

// Builds a Gmail message as JSON and parses it, so the mail passes through the same fromJson as
// the other fakes. The body sits directly in the payload, and attachments are added beside it as
// parts.
MailEntity threadMail(const QString &id, const QString &from, const QString &html, bool attachments,
                      qint64 at) {
  Json json = FakeMailProviders::gmailMessage(id, QStringLiteral("t1"), {QStringLiteral("INBOX")},
                                              QStringLiteral("Weekly numbers"), at);
  Json &payload = json["payload"];
  // Sender and recipients are replaced by position, so this depends on the order of the headers in
  // the fake message.
  payload["headers"][0]["value"] = from.toStdString();
  payload["headers"][1]["value"] = "Sam Lee <me@example.com>, Ops <ops@example.com>";
  // Gmail carries body data in the URL-safe base64 alphabet, here without padding, so plain
  // toBase64() would not match that form.
  payload["body"]["data"] =
      html.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
  if (attachments) {
    Json parts = Json::array();
    for (auto [name, aid, cid, type] : {std::tuple{"chart.png", "a1", "chart", "image/png"},
                                        std::tuple{"numbers.xlsx", "a2", "", "application/vnd.ms-excel"},
                                        std::tuple{"summary.pdf", "a3", "", "application/pdf"}}) {
      Json part = Json::object();
      part["partId"] = "1";
      part["mimeType"] = type;
      part["filename"] = name;
      Json h = Json::object();
      h["name"] = "Content-ID";
      // Content-ID values stand in angle brackets while cid: links leave them out: "chart" becomes
      // <chart> and matches cid:chart in the body. The other two files have an empty cid, give <>
      // and match no image.
      h["value"] = std::string("<") + cid + ">";
      part["headers"] = Json::array();
      part["headers"].push_back(h);
      Json body = Json::object();
      body["size"] = 3;
      body["attachmentId"] = aid;
      part["body"] = body;
      parts.push_back(part);
    }
    payload["parts"] = parts;
  }
  MailEntityFields fields;
  fields.gmailMessage = GmailMessage::fromJson(JsonView(json));
  fields.gmailThreads = QList<GmailMessage>{*fields.gmailMessage};
  fields.hostEmail = QStringLiteral("me@example.com");
  return MailEntity(fields);
}

// A 1x1 PNG for the inline image.
QByteArray pixel() {
  return QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
}

// Two themes times two quote states make four rounds, and each saves one picture of the top and
// one of the end, eight files in all. It needs a window that really gets exposed, or the first
// wait fails the test.
TEST(MailThreadScreenshot, LightAndDarkFoldedAndOpen) {
  const QString dir = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR");
  if (dir.isEmpty())
    GTEST_SKIP() << "set ZARIZO_SCREENSHOT_DIR to take the pictures";
  QDir().mkpath(dir);
  const QList<MailEntity> mails{
      // A folded mail whose text runs past its two lines, with descenders on
      // the second and a word of another script on the first.
      threadMail("m0", "Sam Lee <sam@example.org>",
                 QString::fromUtf8("<p>Could you send the weekly numbers before Friday? The group in "
                                   "\u0E01\u0E23\u0E38\u0E07\u0E40\u0E17\u0E1E asked for the quarterly "
                                   "typography review too, so please copy Peggy and Jay, and keep the July "
                                   "figures apart from the August ones; anything past that can wait until "
                                   "the next meeting.</p>"),
                 false, 1765700000),
      threadMail("m1", "Ops <ops@example.com>", "<p>Reminder: numbers due Friday.</p>", false, 1765760000),
      threadMail("m2", "Dana Park <dana@example.org>", QString::fromUtf8(kBody), true, 1765800000)};
  for (const bool dark : {false, true}) {
    for (const bool open : {false, true}) {
      // A new window and screen for each round, so an opened quote or a scroll position doesn't
      // carry over into the next pictures.
      QWidget window;
      window.resize(680, 900);
      QPalette p = window.palette();
      p.setColor(QPalette::Window, dark ? QColor(28, 28, 30) : QColor(250, 250, 252));
      p.setColor(QPalette::WindowText, dark ? QColor(235, 235, 245) : QColor(28, 28, 30));
      p.setColor(QPalette::Text, dark ? QColor(235, 235, 245) : QColor(28, 28, 30));
      // Copies the Window colour, so it has to come after that colour is set.
      p.setColor(QPalette::Base, p.color(QPalette::Window));
      window.setPalette(p);
      window.setAutoFillBackground(true);
      auto *layout = new QVBoxLayout(&window);
      layout->setContentsMargins(0, 0, 0, 0);
      MailDetailScreen::Inputs inputs;
      inputs.mails = mails;
      // Opens the last mail, the one with the quote, the images and the attachments; m0 and m1 are
      // the earlier ones.
      inputs.anchorMailId = QStringLiteral("m2");
      inputs.dark = dark;
      MailDetailScreen::Services services;
      // Stands in for the attachment download: it answers before returning and gives the same
      // small PNG for whichever ids are asked, so the pictures don't depend on a network.
      services.fetch = [](const QStringList &ids, const MailEntity &,
                          std::function<void(QMap<QString, std::optional<QByteArray>>)> done) {
        QMap<QString, std::optional<QByteArray>> got;
        for (const QString &id : ids)
          got.insert(id, pixel());
        done(got);
      };
      auto *screen = new MailDetailScreen(inputs, services);
      // The layout gives the screen to the window as a child, so it is destroyed with the window
      // at the end of the round.
      layout->addWidget(screen);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      MailContentWidget *body = nullptr;
      ASSERT_TRUE(test::waitUntil(
          [&] {
            // Looked up again on each poll, because the content widget may not exist yet. The wait
            // ends once the main view is shown and, where there is a quoted view, that one too.
            body = screen->findChild<MailContentWidget *>();
            return body && body->mainViewer()->viewportSync()->shown() &&
                   (!body->quotedViewer() || body->quotedViewer()->viewportSync()->shown());
          },
          30000));
      // Set after both views are shown; the pause that follows runs the event loop so the new
      // height can settle before the grab.
      body->setQuoteExpanded(open);
      test::runFor(1500);
      const QString name = QStringLiteral("mail_thread_%1_%2.png")
                               .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                    open ? QStringLiteral("quote_open") : QStringLiteral("quote_folded"));
      // A non-fatal check, so one picture that can't be saved doesn't stop the others.
      EXPECT_TRUE(window.grab().save(QDir(dir).filePath(name)));
      // The maximum is read after the quote has settled, since opening it changes the height of
      // the content.
      screen->scroll()->verticalScrollBar()->setValue(screen->scroll()->verticalScrollBar()->maximum());
      test::runFor(800);
      // Works on a copy because replace() edits in place: mail_thread_dark_quote_open.png becomes
      // mail_thread_dark_quote_open_end.png.
      EXPECT_TRUE(window.grab().save(
          QDir(dir).filePath(QString(name).replace(QStringLiteral(".png"), QStringLiteral("_end.png")))));
    }
  }
}

} // namespace
