// Review pictures of one mail's body, light and dark, with its quote folded
// and open and its remote image held back. Runs only when
// ZARIZO_SCREENSHOT_DIR names the folder to write into, in a real window
// (xvfb-run).
#include "features/mail/presentation/mail_content_widget.h"
#include "support/event_wait.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

const char kMail[] = R"HTML(<div style="font-family:Arial">
<p>Hi team,</p>
<p>Here are the <b>numbers</b> for the week. The <span style="color:#c0392b">red</span> line is the one to watch.</p>
<table border="1" cellpadding="6" style="border-collapse:collapse">
<tr style="background-color:#eef3ff"><th>Day</th><th>Orders</th></tr>
<tr><td>Monday</td><td>128</td></tr><tr><td>Tuesday</td><td>141</td></tr></table>
<p><img src="https://127.0.0.1:9/chart.png" width="200" height="80" alt="chart"></p>
<p>Thanks,<br>Dana</p>
<script>document.body.innerHTML = 'pwned'</script>
</div>
<div class="gmail_quote"><div class="gmail_attr">On Mon, 14 Dec 2026, Sam wrote:</div>
<blockquote style="margin:0 0 0 .8ex;border-left:1px #ccc solid;padding-left:1ex">
<p>Could you send the weekly numbers before Friday?</p></blockquote></div>)HTML";

TEST(MailContentScreenshot, LightAndDarkFoldedAndOpen) {
  const QString dir = qEnvironmentVariable("ZARIZO_SCREENSHOT_DIR");
  if (dir.isEmpty())
    GTEST_SKIP() << "set ZARIZO_SCREENSHOT_DIR to take the pictures";
  QDir().mkpath(dir);
  for (const bool dark : {false, true}) {
    for (const bool open : {false, true}) {
      QWidget window;
      window.resize(640, 720);
      auto *outer = new QVBoxLayout(&window);
      outer->setContentsMargins(0, 0, 0, 0);
      auto *scroll = new QScrollArea;
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      auto *content = new QWidget;
      QPalette p = content->palette();
      p.setColor(QPalette::Window, dark ? QColor(28, 28, 30) : QColor(242, 242, 247));
      content->setPalette(p);
      content->setAutoFillBackground(true);
      auto *column = new QVBoxLayout(content);
      column->setContentsMargins(20, 20, 20, 20);
      scroll->setWidget(content);
      outer->addWidget(scroll);
      MailContentWidget::Inputs inputs;
      inputs.html = QString::fromUtf8(kMail);
      inputs.dark = dark;
      inputs.width = 600;
      inputs.outerScroll = scroll;
      inputs.viewportHeight = 680;
      auto *mail =
          new MailContentWidget(std::move(inputs), {}, nullptr, [](const QString &) { return true; });
      column->addWidget(mail);
      column->addStretch();
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      ASSERT_TRUE(test::waitUntil(
          [&] {
            return mail->mainViewer()->viewportSync()->shown() &&
                   mail->quotedViewer()->viewportSync()->shown();
          },
          30000));
      mail->setQuoteExpanded(open);
      test::runFor(1500);
      const QString name = QStringLiteral("mail_content_%1_%2.png")
                               .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                    open ? QStringLiteral("quote_open") : QStringLiteral("quote_folded"));
      EXPECT_TRUE(window.grab().save(QDir(dir).filePath(name)));
      // A short body's box is as high as the visible area: the quote is
      // below it.
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      test::runFor(800);
      EXPECT_TRUE(window.grab().save(
          QDir(dir).filePath(QString(name).replace(QStringLiteral(".png"), QStringLiteral("_end.png")))));
    }
  }
}

} // namespace
