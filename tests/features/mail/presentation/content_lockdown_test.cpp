#include "platform/web/html_sanitizer.h"
#include "platform/web/web_view.h"
#include "platform/web/xss_vectors.h"
#include "support/event_wait.h"
#include "viewer_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

using namespace zarizo;
using namespace zarizo::test;

namespace {

QString allVectors(const QString &server) {
  QString html;
  for (const XssVector &v : kXssVectors)
    html += QStringLiteral("<div>") + xssHtml(v, server) + QStringLiteral("</div>");
  return html;
}

struct XssPageCase {
  const char *name;
  bool sanitized;
  bool remoteImages;
};

void PrintTo(const XssPageCase &c, std::ostream *os) {
  *os << c.name;
}

class ViewerXss : public ViewerTest, public ::testing::WithParamInterface<XssPageCase> {};

// Every vector in one page: a vector that ran would set the marker (or,
// with remote images held back, reach the server).
TEST_P(ViewerXss, NothingOfTheMailRuns) {
  const XssPageCase &c = GetParam();
  ConnectionCounter server;
  const QString body = allVectors(server.origin());
  HtmlViewportSync *view = makeView(page(c.sanitized ? HtmlSanitizer::sanitize(body) : body));
  if (c.remoteImages)
    view->setRemoteImagesAllowed(true);
  ASSERT_TRUE(waitShown(view)) << c.name;
  // Time for error handlers, refreshes and timers to fire.
  test::runFor(1500);
  EXPECT_EQ(eval(view, QStringLiteral("document.documentElement.dataset.xss || 'none'")).toString(),
            QStringLiteral("none"))
      << c.name;
  EXPECT_EQ(eval(view, QStringLiteral("location.protocol")).toString(), QStringLiteral("zarizo-content:"))
      << c.name << ": the page was navigated away";
  if (!c.remoteImages) {
    EXPECT_EQ(server.connections(), 0) << c.name;
  }
  EXPECT_TRUE(launched_.empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Pages, ViewerXss,
                         ::testing::Values(XssPageCase{"raw", false, false},
                                           XssPageCase{"raw_with_images", false, true},
                                           XssPageCase{"sanitized_with_images", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ViewerTest, RemoteImagesWaitForShowImages) {
  ConnectionCounter server;
  HtmlViewportSync *view = makeView(page(
      QStringLiteral("<p>Hi</p><img src=\"%1/pixel.png\"><div style=\"background:url(%1/bg.png)\">b</div>")
          .arg(server.origin())));
  ASSERT_TRUE(waitShown(view));
  test::runFor(500);
  EXPECT_EQ(server.connections(), 0);
  view->setRemoteImagesAllowed(true);
  EXPECT_TRUE(test::waitUntil([&] { return server.connections() > 0; }, 15000))
      << "the image was never asked for after Show images";
}

// Remote pictures are held back twice: the view's request interceptor
// refuses them, and the page's content policy forbids them. Each test below
// undoes one of the two from the outside and shows that the other one
// alone still holds them back (and lets them through once allowed).

QWebEnginePage *enginePage(HtmlViewportSync *view) {
  auto *engine = view->contentView()->widget()->findChild<QWebEngineView *>();
  return engine ? engine->page() : nullptr;
}

// Lets every request through.
class OpenInterceptor : public QWebEngineUrlRequestInterceptor {
public:
  void interceptRequest(QWebEngineUrlRequestInfo &) override {}
};

// Serves every page of the content scheme as the given text: a page
// without the policy the views put into theirs.
class PlainPages : public QWebEngineUrlSchemeHandler {
public:
  QByteArray html;
  void requestStarted(QWebEngineUrlRequestJob *job) override {
    auto *buffer = new QBuffer(job);
    buffer->setData(html);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
  }
};

// Puts PlainPages in place of the profile's own pages while it lives.
class PagesWithoutPolicy {
public:
  PagesWithoutPolicy(QWebEngineProfile *profile, const QString &html) : profile_(profile) {
    plain_.html = html.toUtf8();
    original_ = const_cast<QWebEngineUrlSchemeHandler *>(profile_->urlSchemeHandler(kScheme));
    profile_->removeUrlSchemeHandler(original_);
    profile_->installUrlSchemeHandler(kScheme, &plain_);
  }
  ~PagesWithoutPolicy() {
    profile_->removeUrlSchemeHandler(&plain_);
    profile_->installUrlSchemeHandler(kScheme, original_);
  }

private:
  static constexpr const char *kScheme = "zarizo-content";
  QWebEngineProfile *profile_;
  QWebEngineUrlSchemeHandler *original_ = nullptr;
  PlainPages plain_;
};

QString remotePictures(const QString &origin) {
  return QStringLiteral("<p>Hi</p><img src=\"%1/pixel.png\"><div style=\"background:url(%1/bg.png)\">b</div>")
      .arg(origin);
}

TEST_F(ViewerTest, TheRequestInterceptorAloneHoldsRemoteImagesBack) {
  ConnectionCounter server;
  HtmlViewportSync *view = makeView(HtmlViewportSync::blankDocument);
  QWebEnginePage *engine = enginePage(view);
  ASSERT_NE(engine, nullptr);
  PagesWithoutPolicy plain(engine->profile(), page(remotePictures(server.origin())));
  view->setDocument(QStringLiteral("<p>replaced by the plain page</p>"));
  ASSERT_TRUE(waitShown(view));
  ASSERT_EQ(eval(view, QStringLiteral(
                           "document.querySelectorAll('meta[http-equiv=Content-Security-Policy]').length"))
                .toInt(),
            0)
      << "the page still carries its policy";
  ASSERT_EQ(eval(view, QStringLiteral("document.images.length")).toInt(), 1);
  test::runFor(500);
  EXPECT_EQ(server.connections(), 0) << "with the policy gone, the interceptor let a remote picture through";
  view->setRemoteImagesAllowed(true);
  EXPECT_TRUE(test::waitUntil([&] { return server.connections() > 0; }, 15000))
      << "allowed, the picture was never asked for";
}

TEST_F(ViewerTest, ThePagePolicyAloneHoldsRemoteImagesBack) {
  ConnectionCounter server;
  HtmlViewportSync *view = makeView(HtmlViewportSync::blankDocument);
  QWebEnginePage *engine = enginePage(view);
  ASSERT_NE(engine, nullptr);
  OpenInterceptor open;
  engine->setUrlRequestInterceptor(&open);
  view->setDocument(page(remotePictures(server.origin())));
  ASSERT_TRUE(waitShown(view));
  ASSERT_EQ(eval(view, QStringLiteral("document.images.length")).toInt(), 1);
  test::runFor(500);
  EXPECT_EQ(server.connections(), 0) << "with the interceptor open, the page let a remote picture through";
  view->setRemoteImagesAllowed(true);
  EXPECT_TRUE(test::waitUntil([&] { return server.connections() > 0; }, 15000))
      << "allowed, the picture was never asked for";
  // The page goes before the interceptor it was given.
  delete view;
  made_.erase(std::remove(made_.begin(), made_.end(), view), made_.end());
}

TEST_F(ViewerTest, AFileImageNeverLoads) {
  QTemporaryDir dir;
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("a.png"))));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  HtmlViewportSync *view = makeView(
      page(QStringLiteral("<img id=\"f\" src=\"file://%1\"><img id=\"d\" src=\"data:image/png;base64,%2\">")
               .arg(dir.filePath(QStringLiteral("a.png")), QString::fromLatin1(png.toBase64()))));
  view->setRemoteImagesAllowed(true);
  ASSERT_TRUE(waitShown(view));
  test::runFor(300);
  EXPECT_EQ(eval(view, QStringLiteral("document.getElementById('d').naturalWidth")).toInt(), 8)
      << "an inline image loads (so the check below can see a load)";
  EXPECT_EQ(eval(view, QStringLiteral("document.getElementById('f').naturalWidth")).toInt(), 0);
}

TEST_F(ViewerTest, AScriptNavigationOpensNothing) {
  ConnectionCounter server;
  HtmlViewportSync *view =
      makeView(page(QStringLiteral("<a id=\"l\" href=\"https://example.com/synthetic\">link</a>")));
  ASSERT_TRUE(waitShown(view));
  eval(view, QStringLiteral("document.getElementById('l').click();"
                            "window.open('%1/window');"
                            "location.href = '%1/navigate'; 1")
                 .arg(server.origin()));
  test::runFor(1000);
  EXPECT_TRUE(launched_.empty()) << launched_.front().toStdString();
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(eval(view, QStringLiteral("location.protocol")).toString(), QStringLiteral("zarizo-content:"));
}

TEST_F(ViewerTest, AClickedLinkGoesToTheLauncher) {
  struct Link {
    const char *href;
    bool opens;
  };
  const Link links[] = {{"https://example.com/read?x=1", true},
                        {"mailto:someone@example.com", true},
                        {"file:///etc/passwd", false},
                        {"zarizo-content:/1/1", false}};
  QString content;
  int i = 0;
  for (const Link &l : links)
    content += QStringLiteral(
                   "<a id=\"l%1\" href=\"%2\" style=\"display:block;height:40px;margin:0 0 20px 0\">link</a>")
                   .arg(i++)
                   .arg(QString::fromLatin1(l.href).toHtmlEscaped());
  HtmlViewportSync *view = makeView(page(content));
  ASSERT_TRUE(waitShown(view));
  QWidget *input = inputWidget(view);
  ASSERT_NE(input, nullptr);
  i = 0;
  for (const Link &l : links) {
    launched_.clear();
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 20 + 60 * i++));
    if (l.opens) {
      ASSERT_TRUE(test::waitUntil([&] { return !launched_.empty(); }, 5000)) << l.href;
      EXPECT_EQ(launched_.front(), QString::fromLatin1(l.href));
    } else {
      test::runFor(500);
      EXPECT_TRUE(launched_.empty()) << l.href;
    }
  }
  EXPECT_EQ(eval(view, QStringLiteral("location.protocol")).toString(), QStringLiteral("zarizo-content:"));
}

} // namespace
