#pragma once

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QRawFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace zarizo::test {

// The faces the glyphs of document's characters [from, from + length) are
// laid out in, as the document would draw them.
inline QStringList facesOf(QTextDocument &document, int from, int length) {
  document.documentLayout()->documentSize(); // lays every block out
  QStringList faces;
  const QTextBlock block = document.findBlock(from);
  const QTextLayout *layout = block.layout();
  if (!layout)
    return faces;
  for (const QGlyphRun &run : layout->glyphRuns(from - block.position(), length)) {
    const QString face = run.rawFont().familyName();
    if (!faces.contains(face))
      faces << face;
  }
  return faces;
}

// Where each character written with the emoji variation selector starts in
// text, with its length without the selector (which has no glyph of its
// own in the colour face and is drawn, invisibly, from a text face).
inline QList<std::pair<int, int>> emojiSequencesIn(const QString &text) {
  QList<std::pair<int, int>> out;
  for (int i = 0; i < text.size();) {
    const int length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    if (i + length < text.size() && text[i + length] == QChar(0xFE0F))
      out.append({i, length});
    i += length;
  }
  return out;
}

} // namespace zarizo::test
