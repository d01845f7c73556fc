#pragma once

#include <QSet>
#include <QString>

namespace zarizo {

// Guards a read that follows a provider's next-page tokens or links: a
// provider that keeps naming a next page, or names one it already gave,
// would otherwise be read for ever.
class PageWalk {
public:
  static constexpr int maxPages = 500;

  // Whether the next page, named by `token`, may be read: false once
  // maxPages were read or when the token came before.
  bool next(const QString &token) {
    if (++pages_ >= maxPages || seen_.contains(token))
      return false;
    seen_.insert(token);
    return true;
  }

private:
  int pages_ = 0;
  QSet<QString> seen_;
};

} // namespace zarizo
