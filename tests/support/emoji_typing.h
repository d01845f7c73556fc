#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

namespace zarizo::test {

// Types text into the focused widget one character (one code point) at a
// time, as key presses carrying it.
inline void typeCodePoints(QWidget *widget, const QString &text) {
  for (int i = 0; i < text.size();) {
    const int length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
    i += length;
  }
}

} // namespace zarizo::test
