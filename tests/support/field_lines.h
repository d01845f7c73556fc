#pragma once

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace zarizo::test {

// The lines of a field's text, each block laid out at the field's width,
// and the lines its box shows.
struct FieldLines {
  int text;
  double shown;
};

inline FieldLines linesOf(QPlainTextEdit *field) {
  int text = 0;
  for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next()) {
    field->document()->documentLayout()->blockBoundingRect(b);
    text += b.layout()->lineCount();
  }
  return {text, double(field->viewport()->height()) / QFontMetrics(field->font()).lineSpacing()};
}

// Expects the field's box to show `lines` whole lines, or, with 0, every
// line of its wrapped paragraph up to five, and no more.
inline void expectLinesShown(QPlainTextEdit *field, int lines, const char *name) {
  const FieldLines l = linesOf(field);
  const int expected = lines ? lines : std::min(l.text, 5);
  if (!lines) {
    EXPECT_GT(l.text, 1) << name << ": the paragraph does not wrap";
  }
  EXPECT_GE(l.shown, expected) << name << " " << l.shown << " lines shown of " << l.text;
  EXPECT_LT(l.shown, expected + 1) << name << " " << l.shown << " lines shown of " << l.text;
}

// The text lines a field's box shows, as its viewport cuts them: how many
// are shown whole, how many pixel rows of a line that goes on below the box
// show at its bottom (0 when none is cut), and how many lines the text has.
struct BoxLines {
  int whole = 0;
  int cut = 0;
  int text = 0;
};

inline BoxLines boxLinesOf(QPlainTextEdit *field) {
  BoxLines out;
  const int height = field->viewport()->height();
  for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next()) {
    field->document()->documentLayout()->blockBoundingRect(b);
    for (int i = 0; i < b.layout()->lineCount(); ++i) {
      ++out.text;
      QTextCursor at(b);
      at.setPosition(b.position() + b.layout()->lineAt(i).textStart());
      const QRect line = field->cursorRect(at);
      if (line.top() >= 0 && line.top() + line.height() <= height)
        ++out.whole;
      else if (line.top() >= 0 && line.top() < height)
        out.cut = height - line.top();
    }
  }
  return out;
}

// Expects the box to show only whole lines, and, when the text goes on
// below them, its scroll bar to say so.
inline void expectWholeLines(QPlainTextEdit *field, const std::string &name) {
  const BoxLines l = boxLinesOf(field);
  EXPECT_EQ(l.cut, 0) << name << ": " << l.cut << " px of a line show under " << l.whole << " whole lines of "
                      << l.text;
  EXPECT_GT(l.whole, 0) << name;
  EXPECT_EQ(field->verticalScrollBar()->isVisible(), l.whole < l.text)
      << name << ": " << l.whole << " of " << l.text << " lines shown";
}

} // namespace zarizo::test
