#pragma once

#include <QString>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}

#include <QDateTime>

inline void PrintTo(const QDateTime &time, std::ostream *os) {
  *os << time.toString(Qt::ISODateWithMs).toStdString();
}
