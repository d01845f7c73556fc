#include "platform/result/stack_trace.h"

#include <execinfo.h>

#include <cstdlib>
#include <vector>

namespace zarizo {

struct StackTrace::Data {
  std::vector<void *> frames;
};

StackTrace StackTrace::current(int skip) {
  void *frames[48];
  const int n = backtrace(frames, 48);
  auto data = std::make_shared<Data>();
  for (int i = std::min(skip, n); i < n; ++i)
    data->frames.push_back(frames[i]);
  StackTrace trace;
  trace.data_ = std::move(data);
  return trace;
}

QString StackTrace::toString() const {
  if (!data_ || data_->frames.empty())
    return QString();
  // Symbolised lazily: most traces are never printed.
  char **symbols = backtrace_symbols(data_->frames.data(), int(data_->frames.size()));
  QString out;
  for (std::size_t i = 0; i < data_->frames.size(); ++i) {
    out += QStringLiteral("#%1 ").arg(i);
    out += symbols ? QString::fromLocal8Bit(symbols[i]) : QStringLiteral("?");
    out += QLatin1Char('\n');
  }
  std::free(symbols);
  return out;
}

} // namespace zarizo
