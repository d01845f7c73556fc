#pragma once

#include "features/preference/domain/local_pref_entity.h"

#include <ostream>

// Readable values in test failure messages; accounts print masked.
namespace zarizo {
inline void PrintTo(const LocalPrefEntity &pref, std::ostream *os) {
  *os << pref.toString().toStdString();
}
inline void PrintTo(const OAuthEntity &account, std::ostream *os) {
  *os << account.toString().toStdString();
}
} // namespace zarizo
inline void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}
