#include "features/mail/presentation/mail_content_widget.h"
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/mail/presentation/mail_viewport_slots.h"
#include "platform/web/html_sanitizer.h"
#include "support/event_wait.h"
#include "viewer_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace zarizo;
using namespace zarizo::test;

namespace {

MailFileEntity file(const QString &id, const QString &cid) {
  return MailFileEntity{std::nullopt, id + QStringLiteral(".png"), id, cid, QStringLiteral("image/png")};
}

MailEntity outlookMail(const QString &html, const QList<MailFileEntity> &files) {
  OutlookMailMessage message;
  message.id = QStringLiteral("m1");
  QList<GraphFileAttachment> attachments;
  for (const MailFileEntity &f : files) {
    GraphFileAttachment a;
    a.id = f.id;
    a.name = f.name;
    a.contentId = f.cid;
    a.contentType = f.mimeType;
    attachments << a;
  }
  message.attachments = attachments;
  MailEntityFields fields;
  fields.type = MailEntityType::microsoft;
  fields.msMessage = message;
  Q_UNUSED(html);
  return MailEntity(fields);
}

struct InlineCase {
  const char *name;
  QString body;
  QString cid;
  bool chosen;
  QString applied; // the body once the image (bytes "AA==") is put in; empty: not checked
};

void PrintTo(const InlineCase &c, std::ostream *os) {
  *os << c.name;
}

class InlineImages : public ::testing::TestWithParam<InlineCase> {};

TEST_P(InlineImages, ChosenByTheirContentIdAndPutIn) {
  const InlineCase &c = GetParam();
  const MailFileEntity f = file(QStringLiteral("a1"), c.cid);
  EXPECT_EQ(MailContentWidget::chooseInlineImages(c.body, {f}).size(), c.chosen ? 1 : 0) << c.name;
  if (!c.applied.isEmpty()) {
    EXPECT_EQ(MailContentWidget::applyInlineImages(c.body, {{f, QStringLiteral("AA==")}}), c.applied)
        << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, InlineImages,
    ::testing::Values(
        InlineCase{"referenced", QStringLiteral("<img src=\"cid:logo@x\">"), QStringLiteral("logo@x"), true,
                   QStringLiteral("<img src=\"data:image/png;base64,AA==\">")},
        // Matched as stored when chosen, trimmed when put in.
        InlineCase{"spaces_around_the_id", QStringLiteral("<img src=\"cid: logo@x \">x cid:logo@x"),
                   QStringLiteral(" logo@x "), true,
                   QStringLiteral("<img src=\"cid: logo@x \">x data:image/png;base64,AA==")},
        InlineCase{
            "not_referenced", QStringLiteral("<p>no picture</p>"), QStringLiteral("logo@x"), false, {}},
        InlineCase{"no_content_id", QStringLiteral("<img src=\"cid:\">"), QString(), false, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MailContentWidgetRules, Media) {
  EXPECT_TRUE(MailContentWidget::hasMedia(QStringLiteral("<IMG src=x>")));
  EXPECT_FALSE(MailContentWidget::hasMedia(QStringLiteral("<imgx>")));
}

// "Show images" is offered exactly for what the page asks the web for once
// it is allowed to: each case is checked against the engine itself. %1 is
// a server on this machine that counts the connections made to it
// ("https://127.0.0.1:<port>"), %2 the same without its scheme.
struct OfferCase {
  const char *name;
  const char *html;
  bool offered;
};

void PrintTo(const OfferCase &c, std::ostream *os) {
  *os << c.name;
}

class ShowImagesOffer : public ViewerTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(ShowImagesOffer, MatchesWhatThePageWouldLoad) {
  const OfferCase &c = GetParam();
  ConnectionCounter server;
  const QString origin = server.origin();
  const QString html = QString::fromUtf8(c.html)
                           .replace(QStringLiteral("%1"), origin)
                           .replace(QStringLiteral("%2"), origin.mid(int(qstrlen("https://"))));
  EXPECT_EQ(MailContentWidget::hasRemoteContent(html), c.offered) << c.name;
  HtmlViewportSync *view = makeView(page(HtmlSanitizer::sanitize(html)));
  view->setRemoteImagesAllowed(true);
  ASSERT_TRUE(waitShown(view)) << c.name;
  if (c.offered) {
    EXPECT_TRUE(test::waitUntil([&] { return server.connections() > 0; }, 15000))
        << c.name << ": offered, but the page never asks for it";
  } else {
    test::runFor(500);
    EXPECT_EQ(server.connections(), 0) << c.name << ": loads, but is never offered";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mails, ShowImagesOffer,
    ::testing::Values(
        OfferCase{"img_https", "<img src=\"%1/a.png\">", true},
        OfferCase{"img_http_is_made_https", "<img src=\"http://%2/a.png\">", true},
        OfferCase{"img_capital_http_stays_http", "<img src=\"HTTP://%2/a.png\">", false},
        OfferCase{"img_without_scheme", "<img src=\"//%2/a.png\">", false},
        OfferCase{"img_relative", "<img src=\"a.png\">", false},
        OfferCase{"img_data", "<img src=\"data:image/png;base64,iVBORw0KGgo=\">", false},
        OfferCase{"style_url_entity_quotes", "<div style=\"background:url(&quot;%1/b.png&quot;)\">x</div>",
                  true},
        OfferCase{"style_url_blanks_http", "<div style=\"background:url( http://%2/b.png)\">x</div>", true},
        // Our engine fetches image-set() only as -webkit-image-set() with url() entries.
        OfferCase{"style_webkit_image_set_url",
                  "<div style=\"background-image:-webkit-image-set(url(&quot;%1/b.png&quot;) 1x)\">x</div>",
                  true},
        OfferCase{"style_webkit_image_set_string",
                  "<div style=\"background-image:-webkit-image-set('%1/b.png' 1x)\">x</div>", false},
        OfferCase{"style_image_set_dropped",
                  "<div style=\"background-image:image-set(url(%1/b.png) 1x, '%1/c.png' 2x)\">x</div>",
                  false},
        OfferCase{
            "style_url_beside_a_dropped_image_set",
            "<div style=\"background-image:image-set('%1/b.png' 1x); background:url(%1/c.png)\">x</div>",
            true},
        OfferCase{"table_background", "<table background=\"%1/t.png\"><tr><td>x</td></tr></table>", true},
        OfferCase{"div_background_draws_nothing", "<div background=\"%1/t.png\">x</div>", false},
        OfferCase{"lazy_image", "<img lazy data-src=\"%1/l.png\" style=\"width:10px;height:10px\">", true},
        OfferCase{"data_src_without_lazy", "<img data-src=\"%1/l.png\">", false},
        OfferCase{"link", "<a href=\"%1/page\">a link</a>", false},
        OfferCase{"address_in_text", "<p>src=\"%1/a.png\" url(%1/b.png)</p>", false},
        OfferCase{"in_a_comment", "<!-- <img src=\"%1/a.png\"> -->x", false},
        OfferCase{"in_a_style_element", "<style>p{background:url(%1/s.png)}</style><p>x</p>", false},
        OfferCase{"video_poster", "<video poster=\"%1/v.png\"></video>x", false},
        OfferCase{"img_srcset", "<img srcset=\"%1/a.png 1x\">", false}),
    [](const auto &info) { return std::string(info.param.name); });

class MailContent : public ViewerTest {
protected:
  MailContentWidget *make(const QString &html, const MailEntity &mail,
                          MailContentWidget::AttachmentFetcher fetcher = {}) {
    MailContentWidget::Inputs inputs;
    inputs.html = html;
    inputs.width = 600;
    inputs.mail = mail;
    inputs.outerScroll = scroll_;
    inputs.viewportHeight = 700;
    auto *w =
        new MailContentWidget(std::move(inputs), std::move(fetcher), nullptr, [this](const QString &url) {
          launched_.push_back(url);
          return true;
        });
    layout_->insertWidget(0, w);
    made_.push_back(w);
    return w;
  }
};

TEST_F(MailContent, InlineImagesAreFetchedOnceAndShown) {
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const QList<MailFileEntity> files = {file(QStringLiteral("a1"), QStringLiteral("pic@m")),
                                       file(QStringLiteral("a2"), QStringLiteral("unused@m"))};
  std::vector<QStringList> asked;
  MailContentWidget *w = make(QStringLiteral("<p>Look</p><img src=\"cid:pic@m\">"), outlookMail({}, files),
                              [&](const QStringList &ids, const MailEntity &, auto done) {
                                asked.push_back(ids);
                                done({{QStringLiteral("a1"), png}});
                              });
  ASSERT_TRUE(
      test::waitUntil([&] { return w->mainViewer() && w->mainViewer()->viewportSync()->shown(); }, 20000));
  test::runFor(300);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], QStringList{QStringLiteral("a1")}) << "only what the body refers to is fetched";
  HtmlViewportSync *sync = w->mainViewer()->viewportSync();
  EXPECT_EQ(
      eval(sync, QStringLiteral("document.images.length ? document.images[0].naturalWidth : -1")).toInt(), 6);
  EXPECT_EQ(w->imagesStrip(), nullptr) << "an inline image is no remote content";
}

TEST_F(MailContent, QuoteStaysFoldedUntilExpanded) {
  MailContentWidget *w =
      make(QStringLiteral(
               "<p>New text</p><div class=\"gmail_quote\"><div class=\"gmail_attr\">On Mon, A wrote:</div>"
               "<blockquote><div style=\"height:400px\">old</div></blockquote></div>"),
           outlookMail({}, {}));
  ASSERT_NE(w->quotedViewer(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return w->quotedViewer()->viewportSync()->shown(); }, 20000))
      << "the folded quote is loaded and measured all the same";
  EXPECT_EQ(w->quotedViewer()->height(), 0);
  w->setQuoteExpanded(true);
  EXPECT_GE(w->quotedViewer()->height(), 400);
}

TEST_F(MailContent, ShowImagesLetsTheRemoteImageLoad) {
  ConnectionCounter server;
  MailContentWidget *w =
      make(QStringLiteral("<p>Hi</p><img src=\"%1/pixel.png\">").arg(server.origin()), outlookMail({}, {}));
  ASSERT_NE(w->imagesStrip(), nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return w->mainViewer()->viewportSync()->shown(); }, 20000));
  test::runFor(500);
  EXPECT_EQ(server.connections(), 0);
  w->showImages();
  EXPECT_TRUE(w->imagesStrip()->isHidden());
  EXPECT_TRUE(test::waitUntil([&] { return server.connections() > 0; }, 15000));
}

} // namespace

namespace {

MailEntity threadMail(const QString &id) {
  OutlookMailMessage message;
  message.id = id;
  message.conversationId = QStringLiteral("cv1");
  message.body = GraphItemBody{QStringLiteral("html"), QStringLiteral("<p>Body of %1</p>").arg(id)};
  MailEntityFields fields;
  fields.type = MailEntityType::microsoft;
  fields.msMessage = message;
  fields.hostEmail = QStringLiteral("me@outlook.com");
  return MailEntity(fields);
}

// A thread view with real bodies: folding and unfolding a mail moves its
// body, web view and all, instead of loading the page again.
TEST(ThreadBodies, AFoldedMailKeepsItsStartedWebView) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  window.resize(600, 700);
  window.show();
  MailDetailScreen::Inputs inputs;
  inputs.mails = QList<MailEntity>{threadMail(QStringLiteral("o1")), threadMail(QStringLiteral("o2"))};
  inputs.anchorMailId = QStringLiteral("o2");
  auto *screen = new MailDetailScreen(inputs, {}, &window);
  layout->addWidget(screen);
  screen->show();
  auto body = [&] { return screen->findChild<MailContentWidget *>(); };
  ASSERT_TRUE(
      test::waitUntil([&] { return body() && body()->mainViewer()->viewportSync()->shown(); }, 20000));
  MailContentWidget *first = body();
  ContentView *view = first->mainViewer()->viewportSync()->contentView();
  const auto run = [&](const QString &script) {
    QVariant answer;
    bool done = false;
    view->runScript(script, [&](const QVariant &v) {
      answer = v;
      done = true;
    });
    EXPECT_TRUE(test::waitUntil([&] { return done; }, 5000));
    return answer;
  };
  // A mark in the page that a new load would wipe.
  run(QStringLiteral("window.keptMark = 7; 1"));
  screen->setExpanded(QStringLiteral("o2"), false);
  test::runFor(100);
  EXPECT_FALSE(first->isVisibleTo(screen));
  screen->setExpanded(QStringLiteral("o2"), true);
  test::runFor(300);
  ASSERT_EQ(body(), first);
  EXPECT_TRUE(first->isVisibleTo(screen));
  EXPECT_EQ(first->mainViewer()->viewportSync()->contentView(), view);
  EXPECT_TRUE(first->mainViewer()->viewportSync()->shown());
  EXPECT_EQ(run(QStringLiteral("window.keptMark")).toInt(), 7) << "the page was not loaded again";
  delete screen;
}

} // namespace

namespace {

// The tab's viewport made ahead moves into the thread view for the opened
// mail and goes back, blank, when the view closes.
TEST(ThreadBodies, TheOpenedMailTakesOverTheTabsViewportMadeAhead) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *holder = new QWidget(&window);
  holder->hide();
  window.resize(600, 700);
  window.show();
  HtmlViewportSync *ahead = MailViewportSlots::prepare(TabType::inbox, holder);
  ASSERT_TRUE(ahead && ahead->isBlank());
  ASSERT_FALSE(MailViewportSlots::visible(TabType::inbox).value());
  MailDetailScreen::Inputs inputs;
  inputs.tabType = TabType::inbox;
  inputs.mails = QList<MailEntity>{threadMail(QStringLiteral("o1")), threadMail(QStringLiteral("o2"))};
  inputs.anchorMailId = QStringLiteral("o2");
  auto *screen = new MailDetailScreen(inputs, {}, &window);
  layout->addWidget(screen);
  screen->show();
  auto body = [&] { return screen->findChild<MailContentWidget *>(); };
  ASSERT_TRUE(
      test::waitUntil([&] { return body() && body()->mainViewer()->viewportSync()->shown(); }, 20000));
  EXPECT_EQ(body()->mainViewer()->viewportSync(), ahead);
  EXPECT_TRUE(MailViewportSlots::visible(TabType::inbox).value());
  EXPECT_FALSE(ahead->isBlank());
  EXPECT_NEAR(ahead->width(), body()->mainViewer()->width(), 1.0);
  // The unfolded other mail starts a viewport of its own.
  screen->setExpanded(QStringLiteral("o1"), true);
  ASSERT_TRUE(test::waitUntil([&] { return screen->findChildren<MailContentWidget *>().size() == 2; }, 2000));
  delete screen;
  EXPECT_FALSE(MailViewportSlots::visible(TabType::inbox).value());
  EXPECT_EQ(ahead->parentWidget(), holder);
  EXPECT_TRUE(ahead->isBlank());
  EXPECT_EQ(MailViewportSlots::take(TabType::inbox), ahead);
  MailViewportSlots::giveBack(TabType::inbox, ahead);
  delete holder;
}

// A thread opened before the tab's viewport was made ahead (a mail opened
// straight after the start) shows in a viewport of its own; made ahead
// meanwhile, the tab gets no second one: the view's own waits once it
// closes.
TEST(ThreadBodies, AThreadOpenedBeforeTheViewportWasMadeAheadKeepsItsOwn) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *holder = new QWidget(&window);
  holder->hide();
  window.resize(600, 700);
  window.show();
  ASSERT_EQ(MailViewportSlots::take(TabType::mail), nullptr);
  MailViewportSlots::giveBack(TabType::mail, nullptr);
  MailDetailScreen::Inputs inputs;
  inputs.tabType = TabType::mail;
  inputs.mails = QList<MailEntity>{threadMail(QStringLiteral("m1"))};
  inputs.anchorMailId = QStringLiteral("m1");
  auto *screen = new MailDetailScreen(inputs, {}, &window);
  layout->addWidget(screen);
  screen->show();
  auto body = [&] { return screen->findChild<MailContentWidget *>(); };
  ASSERT_TRUE(
      test::waitUntil([&] { return body() && body()->mainViewer()->viewportSync()->shown(); }, 20000));
  HtmlViewportSync *own = body()->mainViewer()->viewportSync();
  EXPECT_EQ(MailViewportSlots::prepare(TabType::mail, holder), nullptr);
  EXPECT_TRUE(holder->findChildren<HtmlViewportSync *>().isEmpty());
  delete screen;
  EXPECT_EQ(own->parentWidget(), holder);
  EXPECT_TRUE(own->isBlank());
  EXPECT_EQ(MailViewportSlots::prepare(TabType::mail, holder), own);
  EXPECT_EQ(MailViewportSlots::take(TabType::mail), own);
  MailViewportSlots::giveBack(TabType::mail, own);
  delete holder;
}

} // namespace

namespace {

// Folded mails get blank viewports once the opened mail shows; unfolding
// one moves its placeholder into the body.
TEST(ThreadBodies, UnfoldingAMailTakesOverItsPlaceholder) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  window.resize(600, 700);
  window.show();
  MailDetailScreen::Inputs inputs;
  inputs.mails = QList<MailEntity>{threadMail(QStringLiteral("o1")), threadMail(QStringLiteral("o2")),
                                   threadMail(QStringLiteral("o3"))};
  inputs.anchorMailId = QStringLiteral("o3");
  auto *screen = new MailDetailScreen(inputs, {}, &window);
  layout->addWidget(screen);
  screen->show();
  auto syncs = [&] { return screen->findChildren<HtmlViewportSync *>(); };
  // The opened mail's new text and two placeholders.
  ASSERT_TRUE(test::waitUntil([&] { return syncs().size() == 3; }, 20000)) << syncs().size();
  std::vector<HtmlViewportSync *> blanks;
  for (HtmlViewportSync *s : syncs())
    if (s->isBlank())
      blanks.push_back(s);
  ASSERT_EQ(blanks.size(), 2u);
  screen->setExpanded(QStringLiteral("o1"), true);
  MailContentWidget *unfolded = nullptr;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        for (MailContentWidget *w : screen->findChildren<MailContentWidget *>())
          if (w->mainViewer() &&
              std::find(blanks.begin(), blanks.end(), w->mainViewer()->viewportSync()) != blanks.end())
            unfolded = w;
        return unfolded && unfolded->mainViewer()->viewportSync()->shown();
      },
      20000));
  EXPECT_FALSE(unfolded->mainViewer()->viewportSync()->isBlank());
  EXPECT_EQ(syncs().size(), 3) << "no web view was made for the unfolded mail";
  delete screen;
}

} // namespace
