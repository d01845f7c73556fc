#pragma once

#include "features/mail/presentation/html_viewport_sync.h"
#include "platform/web/web_view.h"

#include <QScrollArea>
#include <QTcpServer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace zarizo::test {

// Counts the connections made to 127.0.0.1:port. A remote image is loaded
// over https, so what shows it was asked for is the connection itself (the
// handshake then fails, which is all the same here).
class ConnectionCounter {
public:
  ConnectionCounter();
  int connections() const { return connections_; }
  QString origin() const; // "https://127.0.0.1:<port>"

private:
  QTcpServer server_;
  int connections_ = 0;
};

// One window with an outer scroll 600 wide and 700 high for all tests of
// the program: a web engine start costs seconds, a new view far less.
class ViewerTest : public ::testing::Test {
public:
  static void closeWindow() { window_.reset(); }

protected:
  static void SetUpTestSuite();
  void TearDown() override;

  // A view of `document` at the top of the outer scroll, with `belowHeight`
  // of other content under it.
  HtmlViewportSync *makeView(const QString &document, int belowHeight = 0);
  // Waits until the view shows a measured page and its follow-up steps ran.
  bool waitShown(HtmlViewportSync *view, int timeoutMs = 20000);
  // Runs `script` in the view's isolated world and waits for the answer.
  static QVariant eval(HtmlViewportSync *view, const QString &script);
  // The widget the engine takes mouse input on.
  static QWidget *inputWidget(HtmlViewportSync *view);

  static QString page(const QString &content, double width = 600);

  static inline std::unique_ptr<QWidget> window_;
  static inline QScrollArea *scroll_ = nullptr;
  static inline QVBoxLayout *layout_ = nullptr;
  std::vector<QString> launched_;
  std::vector<QWidget *> made_;
};

} // namespace zarizo::test
