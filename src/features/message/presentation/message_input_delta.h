#pragma once

#include <QList>
#include <QString>
#include <QTextFormat>
#include <QVariantMap>

class QTextCharFormat;
class QTextCursor;
class QTextDocument;

namespace zarizo {

// One insert of a delta document: a run of text with its inline
// attributes, a line break carrying its line's block attributes, or an
// embedded picture (the object replacement character with "image").
//
// Inline keys: "bold", "italic", "underline", "strike", "code", "link".
// Block keys (on "\n" only): "list" ("ordered" or "bullet") with "indent"
// (0 when absent), "code-block", "blockquote".
struct DeltaOp {
  QString insert;
  QVariantMap attributes;
  bool operator==(const DeltaOp &) const = default;
};

// The chat input's document model: a list of inserts that always ends with
// a line break. Mention chips are text here (U+200B, "@" or "#", the name,
// U+200B); the editor draws them as one object each.
class Delta {
public:
  QList<DeltaOp> ops;

  // Appends, merging with the previous insert when both are text with the
  // same attributes.
  void insert(const QString &text, const QVariantMap &attributes = {});
  void insertImage(const QString &src);
  QString toPlainText() const;
  bool operator==(const Delta &) const = default;
};

// The chat input's editor objects.
inline constexpr int kInputChipObject = QTextFormat::UserObject + 1;
inline constexpr int kInputChipText = QTextFormat::UserProperty + 1;
inline constexpr int kInputCodeBlock = QTextFormat::UserProperty + 2;
// How far a code block's text sits inside its box, on either side.
inline constexpr qreal kInputCodeInset = 8;

// Gives a line of the input the look of its kind, a quote or a code block
// (or both): the margins that set its text in, and code wrapping at the
// input's width like any other text. The code box's fill is painted by
// the input around the lines.
void setInputBlockKind(QTextBlockFormat &format, bool quote, bool code);

// Inserts text at the cursor, each chip in it as one object.
void insertInputText(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);

// Editor document <-> delta. A chip object becomes its text again; the
// text of a chip becomes one object.
Delta deltaFromDocument(const QTextDocument &document);
void deltaToDocument(const Delta &delta, QTextDocument &document);

// Delta <-> HTML. The HTML is what the outgoing conversion reads: "p" per
// line, "strong", "em", "u", "s", "code" and "a" runs, "ol"/"ul" with
// nested lists for indents, "pre" for code blocks and a "blockquote" with
// its bar as inline style. The reader also takes the edit form of a sent
// message (mentions as elements of their own, emoji elements).
QString deltaToHtml(const Delta &delta);
Delta htmlToDelta(const QString &html);

} // namespace zarizo
