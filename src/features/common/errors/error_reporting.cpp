#include "features/common/errors/error_reporting.h"

#include "features/common/errors/secret_scrubber.h"

#include <QLoggingCategory>
#include <QThread>

namespace zarizo::Utils {

Q_LOGGING_CATEGORY(lcErrors, "zarizo.errors")

namespace {
std::function<void(const QString &)> &sink() {
  static std::function<void(const QString &)> fn;
  return fn;
}
std::function<QStringList()> &secretsSource() {
  static std::function<QStringList()> fn;
  return fn;
}
// The source reads state of the thread that installed it (the UI thread).
QThread *&secretsThread() {
  static QThread *thread = nullptr;
  return thread;
}
} // namespace

QString errorText(std::exception_ptr error) {
  if (!error)
    return QString();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (const QString &s) {
    return s;
  } catch (const char *s) {
    return QString::fromUtf8(s);
  } catch (const FailureException &f) {
    return f.failure.toString();
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void reportAutoFeedback(const QString &text) {
  auto fn = sink();
  if (!fn)
    return;
  try {
    fn(text);
  } catch (...) {
    // Feedback must never break the caller.
  }
}

void setAutoFeedbackSink(std::function<void(const QString &)> fn) {
  sink() = std::move(fn);
}

void setKnownSecretsSource(std::function<QStringList()> source) {
  secretsSource() = std::move(source);
  secretsThread() = QThread::currentThread();
}

QStringList knownSecrets() {
  // Elsewhere only the shapes of credentials are scrubbed.
  if (QThread::currentThread() != secretsThread())
    return {};
  auto fn = secretsSource();
  if (!fn)
    return {};
  try {
    return fn();
  } catch (...) {
    return {};
  }
}

Failure debugLeftFailure(std::exception_ptr error) {
  const QString text = errorText(error);
  const StackTrace logged = StackTrace::current(2);
  // Errors quote requests and answers; the log line must not carry the
  // credentials in them.
  qCWarning(lcErrors).noquote() << "repository error:" << scrubSecrets(text, knownSecrets());
  reportAutoFeedback(QStringLiteral("debugLeft: ") + text + QStringLiteral(": ") + logged.toString());
  return Failure::badRequest(StackTrace::current(2), text);
}

} // namespace zarizo::Utils
