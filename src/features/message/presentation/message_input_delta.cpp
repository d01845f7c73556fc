/*
 * Converts the chat input's text between three forms: the editor's QTextDocument, a flat list of
 * inserts called a delta, and HTML. Saving goes from document to delta to HTML, and loading from
 * HTML to delta to document, so each side only has to agree with the delta. A line break follows
 * the text of its line and carries the block attributes of that line, so the converters handle the
 * runs first and settle the kind of the line at its break. A mention is text between two U+200B
 * marks in the delta and a single object character in the document.
 */
#include "features/message/presentation/message_input_delta.h"

#include "config/theme/theme_context.h"
#include "platform/web/html_dom.h"

#include <QMap>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace zarizo {

namespace {

constexpr QChar kObject = QChar::ObjectReplacementCharacter;

bool isNewline(const QString &s) {
  return s == QLatin1String("\n");
}

QString escape(const QString &text) {
  return text.toHtmlEscaped();
}

// The text between the marks may hold neither another mark nor a break. Without that exclusion two
// chips on one line would match as one, from the first opening mark to the last closing one.
const QRegularExpression &chipPattern() {
  static const QRegularExpression re(QStringLiteral("\u200B[@#][^\u200B\n]*\u200B"));
  return re;
}

// Inserts text, each chip in it as one object that keeps the chip's text.
void insertWithChips(QTextCursor &cursor, const QString &text, const QTextCharFormat &format) {
  // For "hi ", a chip holding "@Ann" and then "!", the match runs from 3 to 9, since the two marks
  // count as characters. That makes three inserts: the text before 3, one object, and the text
  // from 9 on.
  qsizetype at = 0;
  auto it = chipPattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedStart() > at)
      cursor.insertText(text.mid(at, m.capturedStart() - at), format);
    // The chip starts from the run's format, so a bold run keeps its bold. Its text lives in the
    // kInputChipText property, from which deltaFromDocument reads it back.
    QTextCharFormat chip = format;
    chip.setObjectType(kInputChipObject);
    chip.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    chip.setProperty(kInputChipText, m.captured());
    cursor.insertText(QString(kObject), chip);
    at = m.capturedEnd();
  }
  if (at < text.size())
    cursor.insertText(text.mid(at), format);
}

// Turns attributes into a look. inlineOf reads the same look back, so a change in one needs its
// match in the other.
QTextCharFormat charFormatOf(const QVariantMap &a) {
  QTextCharFormat f;
  if (a.value(QStringLiteral("bold")).toBool())
    f.setFontWeight(QFont::Bold);
  if (a.value(QStringLiteral("italic")).toBool())
    f.setFontItalic(true);
  if (a.value(QStringLiteral("underline")).toBool())
    f.setFontUnderline(true);
  if (a.value(QStringLiteral("strike")).toBool())
    f.setFontStrikeOut(true);
  if (a.value(QStringLiteral("code")).toBool()) {
    f.setFontFixedPitch(true);
    f.setFontFamilies(QStringList{QStringLiteral("monospace")});
    f.setBackground(ThemeContext::surfaceVariant());
  }
  if (a.contains(QStringLiteral("link"))) {
    f.setAnchor(true);
    f.setAnchorHref(a.value(QStringLiteral("link")).toString());
    f.setForeground(ThemeContext::primary());
    f.setFontUnderline(true);
  }
  return f;
}

QVariantMap inlineOf(const QTextCharFormat &f) {
  QVariantMap a;
  if (f.fontWeight() >= QFont::Bold)
    a[QStringLiteral("bold")] = true;
  if (f.fontItalic())
    a[QStringLiteral("italic")] = true;
  // charFormatOf draws a link underlined, so the underline of an anchor counts as part of the link
  // and is not reported on its own.
  if (f.isAnchor() && !f.anchorHref().isEmpty()) {
    a[QStringLiteral("link")] = f.anchorHref();
  } else if (f.fontUnderline()) {
    a[QStringLiteral("underline")] = true;
  }
  if (f.fontStrikeOut())
    a[QStringLiteral("strike")] = true;
  // Either the fixed pitch or the family marks code; the background that charFormatOf also sets is
  // not looked at.
  if (f.fontFixedPitch() || f.fontFamilies().toStringList().contains(QStringLiteral("monospace")))
    a[QStringLiteral("code")] = true;
  return a;
}

QVariantMap blockOf(const QTextBlock &b) {
  QVariantMap a;
  const QTextBlockFormat f = b.blockFormat();
  if (QTextList *list = b.textList()) {
    const auto style = list->format().style();
    const bool ordered = style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha ||
                         style == QTextListFormat::ListUpperAlpha ||
                         style == QTextListFormat::ListLowerRoman || style == QTextListFormat::ListUpperRoman;
    a[QStringLiteral("list")] = ordered ? QStringLiteral("ordered") : QStringLiteral("bullet");
    // List indents in the document start at 1 and those of the delta at 0. The outermost list,
    // indent 1, gives 0 and no key; indent 3 gives 2.
    if (const int indent = list->format().indent() - 1; indent > 0)
      a[QStringLiteral("indent")] = indent;
  }
  if (f.property(QTextFormat::BlockQuoteLevel).toInt() > 0)
    a[QStringLiteral("blockquote")] = true;
  if (f.property(kInputCodeBlock).toBool())
    a[QStringLiteral("code-block")] = true;
  return a;
}

} // namespace

// A break stays an insert of its own because its attributes describe the line, and an object
// character because it stands for a picture. So "ab" and then "c" with equal attributes become one
// insert "abc", while "ab" and a break stay two. Empty text adds nothing, which lets callers pass
// the empty pieces of a split.
void Delta::insert(const QString &text, const QVariantMap &attributes) {
  if (text.isEmpty())
    return;
  if (!ops.isEmpty()) {
    DeltaOp &last = ops.last();
    const bool joinable = !last.insert.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\n')) &&
                          !last.insert.contains(kObject) && !text.contains(kObject);
    if (joinable && last.attributes == attributes) {
      last.insert += text;
      return;
    }
  }
  ops.append({text, attributes});
}

// The attribute carries the picture; the object character only holds its place in the text.
void Delta::insertImage(const QString &src) {
  ops.append({QString(kObject), {{QStringLiteral("image"), src}}});
}

QString Delta::toPlainText() const {
  QString out;
  for (const DeltaOp &op : ops)
    out += op.insert;
  return out;
}

// Sets or clears each property, so a format that was a quote or code before can be passed in and
// ends with just the kinds asked for.
void setInputBlockKind(QTextBlockFormat &format, bool quote, bool code) {
  if (quote)
    format.setProperty(QTextFormat::BlockQuoteLevel, 1);
  else
    format.clearProperty(QTextFormat::BlockQuoteLevel);
  if (code)
    format.setProperty(kInputCodeBlock, true);
  else
    format.clearProperty(kInputCodeBlock);
  // A code line wraps like any other; its fill is painted around the lines
  // rather than flush with them.
  format.clearProperty(QTextFormat::BlockNonBreakableLines);
  format.clearBackground();
  // The insets add up: 14 on the left for a quote, 8 for code, 22 for a quoted code line.
  format.setLeftMargin((quote ? 14 : 0) + (code ? kInputCodeInset : 0));
  format.setRightMargin(code ? kInputCodeInset : 0);
}

void insertInputText(QTextCursor &cursor, const QString &text, const QTextCharFormat &format) {
  insertWithChips(cursor, text, format);
}

// Writes the runs of each block and then a break with the block's attributes, so even an empty
// document gives one break.
Delta deltaFromDocument(const QTextDocument &document) {
  Delta out;
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
    const QVariantMap block = blockOf(b);
    const bool code = block.contains(QStringLiteral("code-block"));
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid())
        continue;
      const QTextCharFormat f = frag.charFormat();
      if (f.objectType() == kInputChipObject) {
        // Neighbouring equal chips share one fragment.
        for (int i = 0; i < frag.length(); ++i)
          out.insert(f.property(kInputChipText).toString());
        continue;
      }
      if (f.isImageFormat()) {
        // Equal pictures side by side can share a fragment as chips do; its length is their
        // number.
        for (int i = 0; i < frag.length(); ++i)
          out.insertImage(f.toImageFormat().name());
        continue;
      }
      // Code-block lines are drawn in the code font; that is no run of code.
      const QVariantMap attrs = code ? QVariantMap() : inlineOf(f);
      // A soft break inside a block becomes a real break with the attributes of that block, so a
      // quote holding "a", a soft break and "b" gives two quoted lines.
      const QStringList lines = frag.text().split(QChar::LineSeparator);
      for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
          out.insert(QStringLiteral("\n"), block);
        out.insert(lines[i], attrs);
      }
    }
    out.insert(QStringLiteral("\n"), block);
  }
  return out;
}

// Replaces the whole content. Text goes into the current block as it comes; the break after it
// then formats that finished block and opens the next.
void deltaToDocument(const Delta &delta, QTextDocument &document) {
  document.clear();
  QTextCursor c(&document);
  c.beginEditBlock();
  // The open lists by indent: a list line joins the list of its indent
  // unless a line of another kind came between.
  QMap<int, QTextList *> lists;
  // Breaks still to come. A cleared document already has one block, so two lines need one more:
  // the count falls from 2 to 1 and a block is added, then to 0 and none is. Otherwise an empty
  // line would trail the text.
  int remaining = 0;
  for (const DeltaOp &op : delta.ops)
    remaining += int(op.insert.count(QLatin1Char('\n')));
  const auto endLine = [&](const QVariantMap &a) {
    QTextBlockFormat bf;
    const bool quote = a.value(QStringLiteral("blockquote")).toBool();
    const bool code = a.value(QStringLiteral("code-block")).toBool();
    setInputBlockKind(bf, quote, code);
    // This replaces the block's whole format, its link to a list included, so it has to come
    // before the line joins a list below.
    c.setBlockFormat(bf);
    if (code || quote) {
      // The runs went in before the kind of their line was known, so the look is merged over them
      // now, which leaves bold and italic in place.
      QTextCursor line(c.block());
      line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      QTextCharFormat look;
      if (code) {
        look.setFontFixedPitch(true);
        look.setFontFamilies(QStringList{QStringLiteral("monospace")});
      } else {
        QColor dim = ThemeContext::onBackground();
        dim.setAlphaF(0.6f);
        look.setForeground(dim);
      }
      line.mergeCharFormat(look);
    }
    const QString list = a.value(QStringLiteral("list")).toString();
    if (list.isEmpty()) {
      lists.clear();
    } else {
      const int indent = std::clamp(a.value(QStringLiteral("indent")).toInt(), 0, 8);
      const auto style =
          list == QLatin1String("ordered") ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
      // A line closes the lists deeper than itself. With indents 0, 1, 0, 1 the third line drops
      // the list at 1 and carries on the one at 0, and the fourth starts a new list.
      lists.erase(lists.upperBound(indent), lists.end());
      QTextList *open = lists.value(indent);
      if (open && open->format().style() == style) {
        open->add(c.block());
      } else {
        QTextListFormat lf;
        lf.setStyle(style);
        lf.setIndent(indent + 1);
        lists[indent] = c.createList(lf);
      }
    }
    // The next block gets empty formats explicitly; insertBlock without them would carry on the
    // quote, list or code of this line.
    if (--remaining > 0)
      c.insertBlock(QTextBlockFormat(), QTextCharFormat());
  };
  for (const DeltaOp &op : delta.ops) {
    if (op.attributes.contains(QStringLiteral("image"))) {
      QTextImageFormat image;
      image.setName(op.attributes.value(QStringLiteral("image")).toString());
      c.insertImage(image);
      continue;
    }
    // A split gives one piece more than there are breaks, so each piece after the first follows a
    // break. A lone break gives two empty pieces: one endLine and no text.
    const QStringList pieces = op.insert.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      if (i > 0)
        endLine(op.attributes);
      if (!pieces[i].isEmpty())
        insertWithChips(c, pieces[i], charFormatOf(op.attributes));
    }
  }
  c.endEditBlock();
}

// ---------------------------------------------------------------- delta to HTML

namespace {

struct Line {
  QList<DeltaOp> runs;
  QVariantMap block;
};

// Gathers runs until a break brings the block attributes. Text after the last break still becomes
// a line, with no block attributes.
QList<Line> linesOf(const Delta &delta) {
  QList<Line> out;
  Line current;
  for (const DeltaOp &op : delta.ops) {
    const QStringList pieces = op.insert.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      if (i > 0) {
        current.block = op.attributes;
        out.append(current);
        current = Line();
      }
      if (!pieces[i].isEmpty())
        current.runs.append({pieces[i], isNewline(op.insert) ? QVariantMap() : op.attributes});
    }
  }
  if (!current.runs.isEmpty())
    out.append(current);
  return out;
}

QString runsHtml(const QList<DeltaOp> &runs) {
  QString out;
  for (const DeltaOp &run : runs) {
    const QVariantMap &a = run.attributes;
    if (a.contains(QStringLiteral("image"))) {
      out += QStringLiteral("<img src=\"%1\" style=\"max-width: 100%; object-fit: contain\">")
                 .arg(escape(a.value(QStringLiteral("image")).toString()));
      continue;
    }
    // The text is escaped before the tags go around it, or they would be escaped too. They wrap
    // from the inside out, "code" innermost and "a" outermost.
    QString html = escape(run.insert);
    if (a.value(QStringLiteral("code")).toBool())
      html = QStringLiteral("<code>") + html + QStringLiteral("</code>");
    if (a.value(QStringLiteral("strike")).toBool())
      html = QStringLiteral("<s>") + html + QStringLiteral("</s>");
    if (a.value(QStringLiteral("underline")).toBool())
      html = QStringLiteral("<u>") + html + QStringLiteral("</u>");
    if (a.value(QStringLiteral("italic")).toBool())
      html = QStringLiteral("<em>") + html + QStringLiteral("</em>");
    if (a.value(QStringLiteral("bold")).toBool())
      html = QStringLiteral("<strong>") + html + QStringLiteral("</strong>");
    if (a.contains(QStringLiteral("link")))
      html = QStringLiteral("<a href=\"%1\">").arg(escape(a.value(QStringLiteral("link")).toString())) +
             html + QStringLiteral("</a>");
    out += html;
  }
  return out;
}

// Code blocks take the text alone; pictures are skipped so that no object character ends up in the
// code.
QString plainOf(const QList<DeltaOp> &runs) {
  QString out;
  for (const DeltaOp &run : runs)
    if (!run.attributes.contains(QStringLiteral("image")))
      out += run.insert;
  return out;
}

} // namespace

// Lists stay open from one list line to the next and close at a line of another kind or at the
// end. The kinds are tried in the order list, code, quote, and a line takes the first that fits.
QString deltaToHtml(const Delta &delta) {
  const QList<Line> lines = linesOf(delta);
  QString out;
  QStringList lists; // the open list tags, outermost first; each has an open item
  const auto closeTo = [&](qsizetype depth) {
    while (lists.size() > depth) {
      out += QStringLiteral("</li></") + lists.last() + QLatin1Char('>');
      lists.removeLast();
    }
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const Line &line = lines[i];
    const QString list = line.block.value(QStringLiteral("list")).toString();
    if (!list.isEmpty()) {
      const QString tag = list == QLatin1String("ordered") ? QStringLiteral("ol") : QStringLiteral("ul");
      const int indent = std::clamp(line.block.value(QStringLiteral("indent")).toInt(), 0, 8);
      // Three bullets at indents 0, 1, 0: the first opens a "ul" and an item, the second opens
      // another "ul" inside that item, and the third closes the inner list and starts a new item
      // in the outer one.
      closeTo(indent + 1);
      // Same depth but the other kind of list: this one is closed and reopened below, while the
      // outer ones stay open.
      if (lists.size() == indent + 1 && lists.last() != tag)
        closeTo(indent);
      if (lists.size() == indent + 1) {
        out += QStringLiteral("</li><li>");
      } else {
        // The item above is still open, so the nested list lands inside it. A jump from indent 0
        // to 2 opens two levels, the middle one with an item that holds only the deeper list.
        while (lists.size() < indent + 1) {
          out += QLatin1Char('<') + tag + QStringLiteral("><li>");
          lists.append(tag);
        }
      }
      out += runsHtml(line.runs);
      continue;
    }
    closeTo(0);
    const auto sameBlock = [&](qsizetype j, const char *key) {
      return j < lines.size() && lines[j].block.value(QLatin1String(key)).toBool() &&
             lines[j].block.value(QStringLiteral("list")).toString().isEmpty();
    };
    if (line.block.value(QStringLiteral("code-block")).toBool()) {
      QStringList text;
      // Neighbouring code lines share one "pre". The test holds for line i itself, so i moves on
      // at least once; the step back afterwards lets the outer loop land on the first line after
      // the run.
      for (; sameBlock(i, "code-block"); ++i)
        text << escape(plainOf(lines[i].runs));
      --i;
      out += QStringLiteral("<pre>") + text.join(QLatin1Char('\n')) + QStringLiteral("</pre>");
    } else if (line.block.value(QStringLiteral("blockquote")).toBool()) {
      QStringList quoted;
      for (; sameBlock(i, "blockquote"); ++i)
        quoted << runsHtml(lines[i].runs);
      --i;
      out += QStringLiteral("<blockquote style=\"border-left: 4px solid #ccc; padding-left: 16px\">") +
             quoted.join(QStringLiteral("<br>")) + QStringLiteral("</blockquote>");
    } else {
      // An empty paragraph gets a "br", which htmlToDelta reads back as one empty line. Without it
      // the element would give no line at all.
      const QString runs = runsHtml(line.runs);
      out +=
          QStringLiteral("<p>") + (runs.isEmpty() ? QStringLiteral("<br/>") : runs) + QStringLiteral("</p>");
    }
  }
  closeTo(0);
  return out;
}

// ---------------------------------------------------------------- HTML to delta

namespace {

bool isBlockTag(const QString &tag) {
  static const QStringList blocks{QStringLiteral("p"),          QStringLiteral("div"), QStringLiteral("li"),
                                  QStringLiteral("ul"),         QStringLiteral("ol"),  QStringLiteral("pre"),
                                  QStringLiteral("blockquote"), QStringLiteral("h1"),  QStringLiteral("h2"),
                                  QStringLiteral("h3"),         QStringLiteral("h4"),  QStringLiteral("h5"),
                                  QStringLiteral("h6"),         QStringLiteral("hr"),  QStringLiteral("tr")};
  return blocks.contains(tag);
}

// Classes are compared whole, so a longer name that merely contains one of these does not count.
bool isMention(const HtmlNode &n) {
  const auto cls = n.attribute(QStringLiteral("class")).value_or(QString()).split(u' ', Qt::SkipEmptyParts);
  for (const char *name : {"user-mention", "channel-mention", "usergroup-mention", "broadcast-mention"})
    if (cls.contains(QLatin1String(name)))
      return true;
  return false;
}

// "1f44d-1f3fb" as the characters it names.
QString codePoints(const QString &hex) {
  QString out;
  for (const QString &part : hex.split(u'-', Qt::SkipEmptyParts)) {
    bool ok = false;
    const uint cp = part.toUInt(&ok, 16);
    // One bad part spoils the sequence: "1f44d-zz" gives an empty string, and the caller writes
    // the emoji's name between colons instead.
    if (!ok || cp == 0 || cp > 0x10FFFF)
      return {};
    const char32_t c = cp;
    out += QString::fromUcs4(&c, 1);
  }
  return out;
}

// Builds a delta from an HTML tree. Runs gather in line_ while open_ says that a line has begun;
// endLine moves them to out_, followed by a break with block_, the attributes of the line's last
// content. One instance reads one tree, since out_ is not reset.
class HtmlReader {
public:
  Delta read(const HtmlNode &root) {
    walk(root, {}, {}, 0, false);
    flush();
    return out_;
  }

private:
  // Opens a line even for empty text, which is how blank lines inside a "pre" survive.
  void append(const QString &text, const QVariantMap &inl, const QVariantMap &block) {
    open_ = true;
    block_ = block;
    if (!text.isEmpty())
      line_.append({text, inl});
  }
  void endLine() {
    for (const DeltaOp &op : line_) {
      if (op.attributes.contains(QStringLiteral("image")))
        out_.ops.append(op);
      else
        out_.insert(op.insert, op.attributes);
    }
    out_.insert(QStringLiteral("\n"), block_);
    line_.clear();
    open_ = false;
  }
  // Ends a line only if one has begun, so an "li" around a "p" does not add empty lines at each
  // edge.
  void flush() {
    if (open_)
      endLine();
  }

  // Style, block attributes and list depth are passed down as arguments, so what a tag sets ends
  // with that tag.
  void walk(const HtmlNode &node, const QVariantMap &inl, const QVariantMap &block, int depth, bool pre) {
    for (const auto &child : node.children()) {
      const HtmlNode &n = *child;
      if (n.type() == HtmlNode::Type::text) {
        text(n.text(), inl, block, pre);
        continue;
      }
      if (!n.isElement())
        continue;
      const QString tag = n.tag();
      if (isMention(n)) {
        // The marks let deltaToDocument make a chip of a label that starts with "@" or "#". Inline
        // styles around the mention are dropped.
        append(QStringLiteral("\u200B") + n.textContent().trimmed() + QStringLiteral("\u200B "), {}, block);
        continue;
      }
      if (tag == QLatin1String("emoji")) {
        const QString chars = codePoints(n.attribute(QStringLiteral("unicode")).value_or(QString()));
        append(chars.isEmpty() ? QLatin1Char(':') + n.attribute(QStringLiteral("name")).value_or(QString()) +
                                     QLatin1Char(':')
                               : chars,
               inl, block);
        continue;
      }
      if (tag == QLatin1String("img")) {
        const QString src = n.attribute(QStringLiteral("src")).value_or(QString());
        if (!src.isEmpty() && src != QLatin1String("null")) {
          open_ = true;
          block_ = block;
          line_.append({QString(kObject), {{QStringLiteral("image"), src}}});
        }
        continue;
      }
      if (tag == QLatin1String("br")) {
        // A "br" on its own takes the block attributes of the place where it stands, not those of
        // the line before.
        open_ = true;
        block_ = block;
        endLine();
        continue;
      }
      if (tag == QLatin1String("script") || tag == QLatin1String("style") || tag == QLatin1String("head"))
        continue;
      if (isBlockTag(tag)) {
        // Text before a nested block is closed as a line of its own, with the attributes it was
        // read with. An item "a" holding a nested item "b" thus gives "a" at the outer indent and
        // "b" one deeper.
        flush();
        QVariantMap next = block;
        int nextDepth = depth;
        if (tag == QLatin1String("ul") || tag == QLatin1String("ol")) {
          next[QStringLiteral("list")] =
              tag == QLatin1String("ol") ? QStringLiteral("ordered") : QStringLiteral("bullet");
          if (depth > 0)
            next[QStringLiteral("indent")] = depth;
          else
            next.remove(QStringLiteral("indent"));
          nextDepth = depth + 1;
        } else if (tag == QLatin1String("blockquote")) {
          next[QStringLiteral("blockquote")] = true;
        } else if (tag == QLatin1String("pre")) {
          next[QStringLiteral("code-block")] = true;
        }
        walk(n, inl, next, nextDepth, pre || tag == QLatin1String("pre"));
        flush();
        continue;
      }
      QVariantMap style = inl;
      if (tag == QLatin1String("strong") || tag == QLatin1String("b"))
        style[QStringLiteral("bold")] = true;
      else if (tag == QLatin1String("em") || tag == QLatin1String("i"))
        style[QStringLiteral("italic")] = true;
      else if (tag == QLatin1String("u"))
        style[QStringLiteral("underline")] = true;
      else if (tag == QLatin1String("s") || tag == QLatin1String("del") || tag == QLatin1String("strike"))
        style[QStringLiteral("strike")] = true;
      else if (tag == QLatin1String("code") && !pre)
        style[QStringLiteral("code")] = true;
      else if (tag == QLatin1String("a"))
        if (const auto href = n.attribute(QStringLiteral("href")); href && !href->isEmpty())
          style[QStringLiteral("link")] = *href;
      walk(n, style, block, depth, pre);
    }
  }

  void text(QString t, const QVariantMap &inl, const QVariantMap &block, bool pre) {
    if (pre) {
      const QStringList lines = t.split(QLatin1Char('\n'));
      // Breaks count here: "a", a break and "b" give two lines, the second closed by the flush
      // that follows the "pre".
      for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
          endLine();
        // The break that closes the block's last line is no line of its own.
        if (i == lines.size() - 1 && i > 0 && lines[i].isEmpty())
          break;
        append(lines[i], {}, block);
      }
      return;
    }
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n\\f]+"));
    // A run of white space becomes one blank, so "a", a break, two blanks and "b" read as "a b". A
    // no-break space is not in the set and stays.
    t.replace(blanks, QStringLiteral(" "));
    if (!open_) {
      // Layout between blocks is not text.
      while (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
      if (t.isEmpty())
        return;
    }
    append(t, inl, block);
  }

  Delta out_;
  QList<DeltaOp> line_;
  QVariantMap block_;
  bool open_ = false;
};

} // namespace

Delta htmlToDelta(const QString &html) {
  HtmlDocument doc = HtmlDocument::parse(html);
  const HtmlNode *body = doc.body();
  // A missing body or one without content still gives a single break, which keeps the rule that a
  // delta ends with one.
  Delta delta = body ? HtmlReader().read(*body) : Delta();
  if (delta.ops.isEmpty())
    delta.insert(QStringLiteral("\n"));
  return delta;
}

} // namespace zarizo
