#pragma once

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextBlock>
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

} // namespace zarizo::test
