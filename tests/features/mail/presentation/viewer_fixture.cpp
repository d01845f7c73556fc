/*
 * Hosts HTML views in one shared window for the viewer tests and counts connections to a local
 * port. The window is built by the first suite that needs it and closed by a global test
 * environment after the last test. In between, a test adds views with makeView, waits with
 * waitShown before it measures or runs scripts, and TearDown removes what it added.
 */
#include "viewer_fixture.h"

#include "platform/web/mail_page.h"
#include "platform/web/web_view.h"
#include "support/event_wait.h"

#include <QScrollBar>
#include <QTcpSocket>
#include <QTest>

namespace zarizo::test {

ConnectionCounter::ConnectionCounter() {
  // Port 0 lets the system pick a free one, which origin() reads back.
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
    // Takes what is pending until the queue is empty, closing each socket without reading from it.
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
      ++connections_;
      socket->close();
      socket->deleteLater();
    }
  });
}

QString ConnectionCounter::origin() const {
  return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort());
}

void ViewerTest::SetUpTestSuite() {
  // Runs once per suite, but the window is static, so later suites reuse it.
  if (window_)
    return;
  window_ = std::make_unique<QWidget>();
  auto *outer = new QVBoxLayout(window_.get());
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *content = new QWidget;
  layout_ = new QVBoxLayout(content);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // The stretch stays last and takes up the spare height, which keeps the inserted views at the
  // top.
  layout_->addStretch();
  scroll_->setWidget(content);
  outer->addWidget(scroll_);
  window_->resize(600, 700);
  window_->show();
  (void)QTest::qWaitForWindowExposed(window_.get());
}

void ViewerTest::TearDown() {
  // Deleting a widget also takes it out of the layout, so the next test starts with just the
  // stretch.
  for (QWidget *w : made_)
    delete w;
  made_.clear();
  scroll_->verticalScrollBar()->setValue(0);
}

HtmlViewportSync *ViewerTest::makeView(const QString &document, int belowHeight) {
  HtmlViewportSync::Inputs inputs;
  inputs.document = document;
  inputs.outerScroll = scroll_;
  inputs.viewportHeight = scroll_->viewport()->height();
  inputs.width = 600;
  // Records the link instead of opening it. It captures the fixture, which outlives the view
  // because TearDown deletes it.
  auto *view = new HtmlViewportSync(std::move(inputs), nullptr, [this](const QString &url) {
    launched_.push_back(url);
    return true;
  });
  // Created without a parent; inserting it makes it a child of the scroll's content.
  layout_->insertWidget(0, view);
  made_.push_back(view);
  if (belowHeight > 0) {
    auto *below = new QWidget;
    below->setFixedHeight(belowHeight);
    layout_->insertWidget(1, below);
    made_.push_back(below);
  }
  EXPECT_NE(view->contentView(), nullptr) << "the web module did not load";
  return view;
}

bool ViewerTest::waitShown(HtmlViewportSync *view, int timeoutMs) {
  if (!test::waitUntil([&] { return view->shown(); }, timeoutMs))
    return false;
  // The steps after the box's new size, and any late progress event.
  test::runFor(300);
  return true;
}

// Turns the callback into a blocking call by running the event loop for up to 10 seconds. On a
// timeout the check fails and the returned value is invalid.
QVariant ViewerTest::eval(HtmlViewportSync *view, const QString &script) {
  QVariant answer;
  bool done = false;
  view->contentView()->runScript(script, [&](const QVariant &v) {
    answer = v;
    done = true;
  });
  EXPECT_TRUE(test::waitUntil([&] { return done; }, 10000)) << script.toStdString();
  return answer;
}

QWidget *ViewerTest::inputWidget(HtmlViewportSync *view) {
  // The engine's view forwards its focus to the widget that takes input.
  for (QWidget *w : view->contentView()->widget()->findChildren<QWidget *>())
    if (w->focusProxy())
      return w->focusProxy();
  // Reached when no child has a focus proxy: logs the class names to help find the input widget,
  // then returns null.
  for (QWidget *w : view->contentView()->widget()->findChildren<QWidget *>())
    qWarning() << w->metaObject()->className();
  return nullptr;
}

QString ViewerTest::page(const QString &content, double width) {
  return HtmlUtils::generateHtmlDocument(content, false, width, 14);
}

} // namespace zarizo::test

namespace {
// The window and its web views go before the application does.
class ViewerEnvironment : public ::testing::Environment {
public:
  void TearDown() override { zarizo::test::ViewerTest::closeWindow(); }
};
// Registers the environment during static initialisation, before the tests run; GoogleTest owns
// and deletes the object.
const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new ViewerEnvironment);
} // namespace
