#pragma once

#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "platform/web/web_view.h"
#include "support/event_wait.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace zarizo::test {

// Counts the connections made to it: a page that loads anything from
// 127.0.0.1 shows up here.
class ComposeConnectionCounter {
public:
  ComposeConnectionCounter() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *s = server_.nextPendingConnection()) {
        ++connections_;
        s->close();
        s->deleteLater();
      }
    });
  }
  int connections() const { return connections_; }
  QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

private:
  QTcpServer server_;
  int connections_ = 0;
};

// Runs a script in the editor's page and waits for its answer.
inline QVariant evalIn(RichMailEditorController *controller, const QString &script, int timeoutMs = 10000) {
  QVariant out;
  bool done = false;
  controller->evaluateJavascriptWithResult(script, [&](const QVariant &result, const QString &) {
    out = result;
    done = true;
  });
  waitUntil([&] { return done; }, timeoutMs);
  return out;
}

} // namespace zarizo::test
