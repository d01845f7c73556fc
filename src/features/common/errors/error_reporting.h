#pragma once

#include "platform/result/result.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace zarizo::Utils {

// The text of anything thrown: the message of a std::exception, a QString or
// a C string as it is, "unknown error" for anything else.
QString errorText(std::exception_ptr error);

// Files a text as automatic feedback. Never waited for and never fails: the
// text is dropped when nobody can file it (no sink yet, signed out, upload
// failed).
void reportAutoFeedback(const QString &text);

// The feedback controller of the current container installs its filing
// routine here (and removes it when it goes).
void setAutoFeedbackSink(std::function<void(const QString &)> sink);

// The live credentials (the session's and the connected accounts' tokens)
// that no log line or report may carry; whoever knows them installs the
// source here (and removes it with nullptr). Asked on another thread than
// the installer's, knownSecrets() answers nothing.
void setKnownSecretsSource(std::function<QStringList()> source);
QStringList knownSecrets();

// Turns a caught error into a badRequest failure: logs it (with credentials
// scrubbed, see scrubSecrets), files
// "debugLeft: <error>: <stack>" as automatic feedback, and returns the left
// side with the stack at this call.
Failure debugLeftFailure(std::exception_ptr error);

template <class R> Result<R> debugLeft(std::exception_ptr error = std::current_exception()) {
  return Result<R>::left(debugLeftFailure(error));
}

// Runs a repository operation's data-source calls in one catch-all.
template <class R, class F> Result<R> guard(F &&body) {
  try {
    return Result<R>::right(body());
  } catch (...) {
    return debugLeft<R>(std::current_exception());
  }
}

} // namespace zarizo::Utils
