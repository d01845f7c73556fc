#pragma once

#include "features/auth/domain/user_entity.h"

#include <ostream>

// Readable values in test failure messages.
namespace zarizo {
inline void PrintTo(const UserEntity &user, std::ostream *os) {
  *os << user.toString().toStdString();
}
} // namespace zarizo
inline void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}
