/*
 * Builds local date-times for tests, at 09:00 unless told otherwise.
 */
#pragma once

#include <QDateTime>

namespace zarizo::test {
inline QDateTime at(int y, int m, int d, int h = 9, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}
} // namespace zarizo::test
