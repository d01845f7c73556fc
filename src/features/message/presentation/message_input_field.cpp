/*
 * Implements the chat input: an editor that grows with its text, draws mentions and pictures as
 * single objects, turns keys into formats or callbacks and takes pasted files, with a toolbar that
 * mirrors its formats. A key press goes first to the shortcuts, then to inputKeyAction, which
 * names an action; what neither takes goes to QTextEdit. Format changes lead to the formatsChanged
 * signal, on which the toolbar asks isFormatActive for each button. Loaded and saved content
 * passes through the delta as HTML, so formats have to be kept in the properties that
 * deltaFromDocument reads.
 */
#include "features/message/presentation/message_input_field.h"

#include "components/controls/control_icon/icon_font.h"
#include "components/controls/network_image/network_image_loader.h"
#include "config/theme/theme_context.h"
#include "features/message/presentation/message_input_delta.h"
#include "platform/fonts/emoji_presentation.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextObjectInterface>

#include <QKeyEvent>
#include <QResizeEvent>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTimer>
#include <QUuid>
#include <cmath>

namespace zarizo {

// Adds what the tag holds to its list unless an equal entry is there, so tagging someone twice
// leaves one entry. A channel counts only if the tag's type says channel too; a member or a group
// just has to be set.
void CustomTagController::remember(const MessageTagEntity &tag) {
  if (tag.member && !members.contains(*tag.member))
    members.append(*tag.member);
  if (tag.group && !groups.contains(*tag.group))
    groups.append(*tag.group);
  if (tag.type == MessageTagEntityType::channel && tag.channel && !channels.contains(*tag.channel))
    channels.append(*tag.channel);
}

// Decides without side effects, and the order of the tests is the rule: Escape wins over the rest,
// then the open tag list takes bare arrows, Enter and Tab, and only then does Enter send.
// Shift+Enter gives a new line even with the tag list open, because that list takes keys without
// modifiers.
InputKeyAction inputKeyAction(int key, Qt::KeyboardModifiers modifiers, bool tagListVisible, bool textEmpty) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  // Keys of the number pad carry a flag of their own; left in, it would make them fail the
  // comparisons with NoModifier.
  const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
  if (key == Qt::Key_Escape)
    return InputKeyAction::escape;
  if (tagListVisible && mods == Qt::NoModifier) {
    if (key == Qt::Key_Down)
      return InputKeyAction::tagNext;
    if (key == Qt::Key_Up)
      return InputKeyAction::tagPrevious;
    if (enter || key == Qt::Key_Tab)
      return InputKeyAction::tagEnter;
  }
  // Enter sends with any modifier but Shift, inside lists and code too.
  if (enter)
    return mods & Qt::ShiftModifier ? InputKeyAction::newLine : InputKeyAction::send;
  // Ctrl+Up works with text in the field; the bare arrow is taken only when the field is empty, as
  // it otherwise moves the caret.
  if (key == Qt::Key_Up && mods == Qt::ControlModifier)
    return InputKeyAction::focusLastMessage;
  if (key == Qt::Key_Up && mods == Qt::NoModifier && textEmpty)
    return InputKeyAction::focusLastMessage;
  return InputKeyAction::none;
}

// The toolbar shows its buttons in this order. The key sequences go into the tooltips, while
// formatShortcut tests the keys itself, so the two have to be changed together. The last value is
// the code point of the symbol in the icon font.
const QList<InputFormatButton> &inputFormatButtons() {
  static const QList<InputFormatButton> buttons = {
      {InputFormat::bold, QStringLiteral("Bold"), QKeySequence(Qt::CTRL | Qt::Key_B), 0xE238},
      {InputFormat::italic, QStringLiteral("Italic"), QKeySequence(Qt::CTRL | Qt::Key_I), 0xE23F},
      {InputFormat::strike, QStringLiteral("Strikethrough"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X),
       0xE246},
      {InputFormat::inlineCode, QStringLiteral("Inline Code"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
       0xE86F},
      {InputFormat::orderedList, QStringLiteral("List Numbers"),
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_7), 0xE242},
      {InputFormat::bulletList, QStringLiteral("List Bullets"),
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_8), 0xE241},
      {InputFormat::codeBlock, QStringLiteral("Code Block"),
       QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_C), 0xF84D},
      {InputFormat::quote, QStringLiteral("Quote"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_9), 0xE244},
  };
  return buttons;
}

// The locale is fixed so that the month's name does not follow the system's language. With an
// empty suffix the dot is left out too.
QString clipboardFileName(const QDateTime &at, const QString &suffix) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  return QStringLiteral("Clipboard_") + english.toString(at, QStringLiteral("MMM d, yyyy HH:mm:ss")) +
         (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

namespace {

// The stored text has a U+200B at either end; the label is what a reader sees, such as "@Ann", and
// what is compared with the field's own mention labels.
QString chipLabel(const QTextFormat &format) {
  QString label = format.property(kInputChipText).toString();
  label.remove(QChar(0x200B));
  return label;
}

} // namespace

// Draws a mention chip as one tinted object: it is typed, selected and
// deleted whole, and its text comes back whole in the HTML.
class InputChipObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
public:
  explicit InputChipObject(MessageInputField *field) : QObject(field), field_(field) {}

  // Reserves the room that drawObject fills: the label's width plus 3 on either side. Both use
  // font(); measuring with another font would cut the label or leave a gap.
  QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override {
    const QFontMetricsF fm(font(format));
    return {fm.horizontalAdvance(chipLabel(format)) + 2 * kPad, fm.height()};
  }

  void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                  const QTextFormat &format) override {
    const QString label = chipLabel(format);
    // Looked up at each drawing, so a change in the own labels shows with the next repaint and the
    // document stays untouched.
    const bool own = field_->ownMentionLabels().contains(label);
    const QColor ink = own ? ThemeContext::primary() : ThemeContext::secondary();
    QColor fill = ink;
    fill.setAlphaF(0.14f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(rect.adjusted(0, 1, 0, -1), 4, 4);
    painter->setFont(font(format));
    painter->setPen(ink);
    painter->drawText(rect.adjusted(kPad, 0, -kPad, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
    painter->restore();
  }

private:
  static constexpr double kPad = 3;
  // A run with a point size of its own passes it on to the chip; otherwise the document's default
  // size holds.
  QFont font(const QTextFormat &format) const {
    QFont f = field_->document()->defaultFont();
    f.setWeight(QFont::DemiBold);
    if (format.toCharFormat().fontPointSize() > 0)
      f.setPointSizeF(format.toCharFormat().fontPointSize());
    return f;
  }
  MessageInputField *field_;
};

// A picture in the text (from a message loaded for editing): drawn in a
// box of its own once loaded; it is a public address and goes without
// credentials.
class InputImageObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
public:
  explicit InputImageObject(MessageInputField *field) : QObject(field), field_(field) {}
  static constexpr QSize box{120, 80};

  // The size is the same before and after loading, so a picture that arrives late needs a repaint
  // but no new layout.
  QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &) override { return box; }

  void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                  const QTextFormat &format) override {
    const QString src = format.toImageFormat().name();
    // The map tells three states apart: no entry means not asked for yet, a null image means
    // loading or failed, and any other image is ready. The first drawing is what starts the load.
    const auto it = images_.constFind(src);
    if (it == images_.constEnd()) {
      load(src);
      painter->fillRect(rect, ThemeContext::surfaceVariant());
      return;
    }
    if (it->isNull()) {
      painter->fillRect(rect, ThemeContext::surfaceVariant());
      return;
    }
    // The pixel size divided by the device ratio is fitted into the box and centred. A picture of
    // 240 by 240 in the box of 120 by 80 is drawn 80 by 80, with 20 free on the left and on the
    // right. Small pictures are enlarged in the same way.
    const QSizeF own = QSizeF(it->size()) / it->devicePixelRatio();
    const QSizeF fitted = own.scaled(rect.size(), Qt::KeepAspectRatio);
    painter->drawImage(QRectF(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), *it);
  }

private:
  void load(const QString &src) {
    // The null entry goes in before the request, so repaints during the load do not ask again.
    // After a failed load it stays, and with it the plain fill.
    images_.insert(src, QImage());
    QPointer<InputImageObject> self(this);
    const QSize decode =
        NetworkImageLoader::decodeSize(box.width(), box.height(), field_->devicePixelRatioF());
    // The values are parameters and not captures, because parameters are copied into the
    // coroutine, while the lambda is a temporary that is gone when this statement ends.
    auto task = [](QPointer<InputImageObject> self, QString src, QSize decode) -> QCoro::Task<void> {
      const ImageLoadResult result =
          co_await NetworkImageLoader::instance().load(src, decode, ImageFit::contain, ImageCredentials());
      // The field, and this object with it, may have been deleted during the load, so self is
      // tested before it is used.
      if (!self || !result.ok())
        co_return;
      self->images_.insert(src, result.image);
      self->field_->viewport()->update();
    }(self, src, decode);
    Q_UNUSED(task);
  }
  MessageInputField *field_;
  QHash<QString, QImage> images_;
};

// The delta in between decides what is kept: a format that deltaFromDocument does not read is
// missing from the HTML.
QString inputDocumentHtml(const QTextDocument &document) {
  return deltaToHtml(deltaFromDocument(document));
}

// Replaces the whole content; HTML without any text or picture leaves one empty line.
void setInputDocumentHtml(QTextDocument &document, const QString &html) {
  deltaToDocument(htmlToDelta(html), document);
}

MessageInputField::MessageInputField(QWidget *parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("MessageInputField"));
  setAcceptRichText(true);
  setFrameShape(QFrame::NoFrame);
  setPlaceholderText(QStringLiteral("Add message (Press Ctrl+\u2191 to focus the last message)"));
  // A reader names a field by its label; this one has only the hint inside.
  setAccessibleName(QStringLiteral("Message"));
  setAccessibleDescription(placeholderText());
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab leaves the field as a rule; event() takes it back for list lines and for the open tag
  // list.
  setTabChangesFocus(true);
  document()->setDocumentMargin(2);
  // The box around the input draws the field's frame and background.
  setStyleSheet(
      QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0; margin: 0; }"));
  QPalette p = palette();
  p.setColor(QPalette::Text, ThemeContext::onBackground());
  setPalette(p);
  // After the style sheet, which would otherwise put the default font back.
  setFont(ThemeContext::titleSmall().toFont()); // the size message bodies are drawn at
  // Chips take their font from this default, and setBlockKind takes from it the families that turn
  // code into plain text again, so it has to match the field's font.
  document()->setDefaultFont(font());
  EmojiPresentation::attach(document());
  // The handlers give the object characters their size and drawing, and they belong to this
  // document's layout. The field is their QObject parent and deletes them.
  document()->documentLayout()->registerHandler(kInputChipObject, new InputChipObject(this));
  document()->documentLayout()->registerHandler(QTextFormat::ImageObject, new InputImageObject(this));
  // An edit can change the number of lines and so the height. Moving the caret can enter or leave
  // a bold word or a list, which is why the two signals below reach the toolbar.
  connect(document(), &QTextDocument::contentsChanged, this, [this] { fitToContent(); });
  connect(this, &QTextEdit::cursorPositionChanged, this, &MessageInputField::formatsChanged);
  connect(this, &QTextEdit::currentCharFormatChanged, this, &MessageInputField::formatsChanged);
  fitToContent();
}

// QTextEdit's own plain text has one object character for a chip, so the text is taken from the
// delta, where chips are spelled out. The delta has a break for each block, so there is always one
// to cut off.
QString MessageInputField::plainText() const {
  QString text = deltaFromDocument(*document()).toPlainText();
  text.chop(1); // the document's closing line break
  return text;
}

// Paints in three layers: the code boxes, then the text, then the quote bars. The text area's
// background is transparent, so the boxes stay visible behind the text.
void MessageInputField::paintEvent(QPaintEvent *event) {
  // Block rectangles are in document coordinates, and the scroll positions bring them to the
  // viewport. Scrolled down by 30, a line at 100 is painted at 70.
  const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  QAbstractTextDocumentLayout *layout = document()->documentLayout();
  {
    // The code box under its lines: across the input's width, with the
    // margins that inset the code inside it.
    QPainter under(viewport());
    const qreal margin = document()->documentMargin();
    const qreal right = document()->size().width() - margin;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
      if (b.blockFormat().property(kInputCodeBlock).toBool()) {
        // The box runs to the document's right margin whatever the length of the text, so
        // neighbouring code lines look like one block.
        const QRectF r = layout->blockBoundingRect(b);
        under.fillRect(QRectF(QPointF(r.left(), r.top()), QPointF(right, r.bottom())).translated(offset),
                       ThemeContext::surfaceVariant());
      }
  }
  // The painter above ended with its scope. That is needed because QTextEdit opens its own on the
  // same viewport, and two may not be active on one device at once.
  QTextEdit::paintEvent(event);
  // The bar beside quoted lines, which the document cannot draw itself.
  QPainter p(viewport());
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    if (b.blockFormat().property(QTextFormat::BlockQuoteLevel).toInt() > 0) {
      const QRectF r = layout->blockBoundingRect(b).translated(offset);
      p.fillRect(QRectF(r.left() + 2, r.top(), 4, r.height()), QColor(0xcc, 0xcc, 0xcc));
    }
}

// White space alone counts as blank. A chip or a picture does not, since its object character is
// part of the plain text.
bool MessageInputField::isBlank() const {
  return toPlainText().trimmed().isEmpty();
}

// The caret is placed after loading, because loading replaces the text it would stand in. A
// message id marks the field as editing, and pasteMimeData then hands no files on.
void MessageInputField::setData(const QString &html, std::optional<QString> editingMessageId,
                                bool caretAtEnd) {
  setInputDocumentHtml(*document(), html);
  controller_.editingMessageId = std::move(editingMessageId);
  QTextCursor c(document());
  c.movePosition(caretAtEnd ? QTextCursor::End : QTextCursor::Start);
  setTextCursor(c);
}

void MessageInputField::clearAll() {
  controller_.clear();
  clear();
  // Clearing keeps the formats of the caret's line (a quote, a list, bold):
  // the next message starts plain, and the toolbar says so.
  QTextCursor c(document());
  // The look can linger in three places: the block's format, the character format of the empty
  // block and the format for the next typed text. Each is reset.
  c.setBlockFormat(QTextBlockFormat());
  c.setBlockCharFormat(QTextCharFormat());
  setTextCursor(c);
  setCurrentCharFormat(QTextCharFormat());
}

// Replaces what was typed from the last "@" up to the caret. For "hi @an" with the caret at 6 the
// "@" is at 3, so 3 to 6 is selected and the first insert takes its place. Without an "@" nothing
// is selected, and the text goes in at the caret.
void MessageInputField::replaceQueryWith(const QString &text) {
  QTextCursor c = textCursor();
  const int caret = c.position();
  // This text has one character per chip, just as the document does, so an index in it is a
  // document position. plainText() spells chips out, and its indexes would be off.
  const QString plain = toPlainText().left(caret);
  const qsizetype at = plain.lastIndexOf(QLatin1Char('@'));
  c.setPosition(int(at < 0 ? caret : at));
  c.setPosition(caret, QTextCursor::KeepAnchor);
  // The chip itself is tinted like the mentions of a message; the blank
  // after it, and whatever is typed next, is plain text again.
  const QTextCharFormat normal = c.charFormat();
  insertInputText(c, text, normal);
  setTextCursor(c);
  setCurrentCharFormat(normal);
  setFocus();
}

int MessageInputField::contentHeight() const {
  // Whatever the style puts around the text area counts on top.
  const QMargins m = contentsMargins();
  const int chrome = m.top() + m.bottom() + 2 * frameWidth();
  // With a line spacing of 20 and the document margin of 2 this is 20 + 4 + 2 = 26, the height an
  // empty field keeps. A document 64.4 high asks for 65 + 2 = 67, up to maxHeight; the chrome
  // comes on top of either.
  const int oneLine = fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) + 2;
  return std::clamp(int(std::ceil(document()->size().height())) + 2, oneLine, maxHeight) + chrome;
}

void MessageInputField::fitToContent() {
  // Grows with its text up to a limit, then scrolls.
  const int h = contentHeight();
  setVerticalScrollBarPolicy(h >= maxHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setFixedHeight(h);
}

// A new width wraps the text differently and so changes its height. Fixing the height brings
// another resize, and this settles once the height comes out the same.
void MessageInputField::resizeEvent(QResizeEvent *event) {
  QTextEdit::resizeEvent(event);
  fitToContent();
}

// The height is the one that fitToContent fixes; the width here is a wish, and the one in
// minimumSizeHint a floor.
QSize MessageInputField::sizeHint() const {
  return {300, contentHeight()};
}

QSize MessageInputField::minimumSizeHint() const {
  return {100, contentHeight()};
}

namespace {

// The same test as inlineOf makes for the delta, so the toolbar shows as code what is recorded as
// code.
bool isCodeFormat(const QTextCharFormat &f) {
  return f.fontFixedPitch() || f.fontFamilies().toStringList().contains(QStringLiteral("monospace"));
}

// Runs edit on the character format of every fragment of the cursor's
// lines, so a property can be taken away (merging only adds).
void editLineChars(QTextCursor cursor, const std::function<void(QTextCharFormat &)> &edit) {
  // Position and anchor can come in either order. The edit covers whole lines: a bare caret stands
  // for its line, and a selection is widened to the full first and last line.
  const int from = std::min(cursor.position(), cursor.anchor());
  const int to = std::max(cursor.position(), cursor.anchor());
  QTextDocument *doc = cursor.document();
  QTextBlock block = doc->findBlock(from);
  const QTextBlock last = doc->findBlock(to);
  for (; block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      // Chips are passed over, so the format that makes them objects stays as it is.
      if (!frag.isValid() || frag.charFormat().objectType() == kInputChipObject)
        continue;
      // The fragment's own format is the starting point, so properties that edit leaves alone,
      // such as bold, are set back as they were.
      QTextCharFormat f = frag.charFormat();
      edit(f);
      QTextCursor c(doc);
      c.setPosition(frag.position());
      c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
      c.setCharFormat(f);
    }
    if (block == last)
      break;
  }
}

// Which of a key's two faces was pressed: Shift+7 arrives as "&" on many
// layouts.
bool isKey(const QKeyEvent *e, int key, int shifted) {
  return e->key() == key || e->key() == shifted;
}

} // namespace

// Answers for the caret. Character formats come from currentCharFormat, which also knows a format
// that was chosen but not yet typed with; the rest comes from the line.
bool MessageInputField::isFormatActive(InputFormat format) const {
  const QTextCursor c = textCursor();
  const QTextCharFormat chars = currentCharFormat();
  const QTextBlockFormat block = c.blockFormat();
  const QTextList *list = c.currentList();
  switch (format) {
  case InputFormat::bold:
    return chars.fontWeight() >= QFont::Bold;
  case InputFormat::italic:
    return chars.fontItalic();
  case InputFormat::strike:
    return chars.fontStrikeOut();
  case InputFormat::inlineCode:
    // Code-block lines use the same font as a run of code, so without the block test both buttons
    // would be lit there.
    return !block.property(kInputCodeBlock).toBool() && isCodeFormat(chars);
  case InputFormat::orderedList:
    return list && list->format().style() == QTextListFormat::ListDecimal;
  case InputFormat::bulletList:
    return list && list->format().style() != QTextListFormat::ListDecimal;
  case InputFormat::codeBlock:
    return block.property(kInputCodeBlock).toBool();
  case InputFormat::quote:
    return block.property(QTextFormat::BlockQuoteLevel).toInt() > 0;
  }
  return false;
}

// Changes three things in turn: the block formats of the lines, the characters already in them,
// and the format for what is typed next. Without a selection the caret's line is meant.
void MessageInputField::setBlockKind(InputFormat format, bool on) {
  QTextCursor c = textCursor();
  c.beginEditBlock();
  const int from = std::min(c.position(), c.anchor());
  const int to = std::max(c.position(), c.anchor());
  // A line belongs to the selection if it starts at or before its end, so a line that the
  // selection reaches only at its first position is changed too.
  for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
    QTextCursor line(b);
    QTextBlockFormat bf = b.blockFormat();
    // The kind that is not being switched is read from the line and kept, so a quoted line can
    // become code and still be a quote.
    const bool quote =
        format == InputFormat::quote ? on : bf.property(QTextFormat::BlockQuoteLevel).toInt() > 0;
    const bool code = format == InputFormat::codeBlock ? on : bf.property(kInputCodeBlock).toBool();
    setInputBlockKind(bf, quote, code);
    line.setBlockFormat(bf);
  }
  // The lines' text takes the look of their kind: code in the code font, a
  // quote dimmed; taken away, the text is plain again.
  const QStringList families = document()->defaultFont().families();
  editLineChars(c, [&](QTextCharFormat &f) {
    if (format == InputFormat::codeBlock) {
      f.setFontFixedPitch(on);
      f.setFontFamilies(on ? QStringList{QStringLiteral("monospace")} : families);
      f.clearBackground();
    } else if (on) {
      QColor dim = ThemeContext::onBackground();
      dim.setAlphaF(0.6f);
      f.setForeground(dim);
    } else {
      f.clearForeground();
    }
  });
  c.endEditBlock();
  // An empty line has no characters for editLineChars to change, so the typing format is set as
  // well; otherwise the first word on a new code line would come out plain.
  QTextCharFormat typing = currentCharFormat();
  if (format == InputFormat::codeBlock) {
    typing.setFontFixedPitch(on);
    typing.setFontFamilies(on ? QStringList{QStringLiteral("monospace")} : families);
  } else if (on) {
    QColor dim = ThemeContext::onBackground();
    dim.setAlphaF(0.6f);
    typing.setForeground(dim);
  } else {
    typing.clearForeground();
  }
  setCurrentCharFormat(typing);
}

void MessageInputField::toggleFormat(InputFormat format) {
  // Worked out once, before anything changes, since the edits below would alter the answer.
  const bool on = !isFormatActive(format);
  switch (format) {
  case InputFormat::bold: {
    // The format holds just one property, and merging it leaves the others on the text alone.
    // Italic and strike work in the same way.
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeCurrentCharFormat(f);
    break;
  }
  case InputFormat::italic: {
    QTextCharFormat f;
    f.setFontItalic(on);
    mergeCurrentCharFormat(f);
    break;
  }
  case InputFormat::strike: {
    QTextCharFormat f;
    f.setFontStrikeOut(on);
    mergeCurrentCharFormat(f);
    break;
  }
  case InputFormat::inlineCode: {
    if (isFormatActive(InputFormat::codeBlock))
      break; // a code block is code already
    QTextCursor c = textCursor();
    const QStringList families = document()->defaultFont().families();
    // One edit for both directions. Switching off has to clear the background, and merging cannot
    // do that because it only adds properties.
    const auto edit = [&](QTextCharFormat &f) {
      f.setFontFixedPitch(on);
      f.setFontFamilies(on ? QStringList{QStringLiteral("monospace")} : families);
      if (on)
        f.setBackground(ThemeContext::surfaceVariant());
      else
        f.clearBackground();
    };
    if (c.hasSelection()) {
      // Only the selected characters, not their whole lines.
      QTextCharFormat f;
      edit(f);
      if (!on) {
        c.beginEditBlock();
        // Switching off needs a full format to set, and that is read from each character in turn
        // rather than once for the whole selection.
        for (int i = std::min(c.anchor(), c.position()); i < std::max(c.anchor(), c.position()); ++i) {
          QTextCursor one(document());
          one.setPosition(i);
          one.setPosition(i + 1, QTextCursor::KeepAnchor);
          QTextCharFormat g = one.charFormat();
          if (g.objectType() == kInputChipObject)
            continue;
          edit(g);
          one.setCharFormat(g);
        }
        c.endEditBlock();
      } else {
        c.mergeCharFormat(f);
      }
    }
    QTextCharFormat typing = currentCharFormat();
    edit(typing);
    setCurrentCharFormat(typing);
    break;
  }
  case InputFormat::orderedList:
  case InputFormat::bulletList: {
    QTextCursor c = textCursor();
    const auto style =
        format == InputFormat::orderedList ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    c.beginEditBlock();
    if (!on) {
      const int from = std::min(c.position(), c.anchor());
      const int to = std::max(c.position(), c.anchor());
      for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to; b = b.next())
        if (QTextList *list = b.textList()) {
          // The lines touched by the selection leave, and the rest of the list stays.
          // QTextList::remove passes the list's indent on to the block, so the indent is set to 0
          // to bring the line back to the left edge.
          list->remove(b);
          QTextCursor line(b);
          QTextBlockFormat bf = b.blockFormat();
          bf.setIndent(0);
          line.setBlockFormat(bf);
        }
    } else if (QTextList *list = c.currentList()) {
      // The other kind of list: the lines keep their nesting.
      QTextListFormat lf = list->format();
      // The format belongs to the list, so its lines outside the selection change their kind as
      // well.
      lf.setStyle(style);
      list->setFormat(lf);
    } else {
      QTextListFormat lf;
      lf.setStyle(style);
      // Indent 1 is the outermost level, for which blockOf writes no "indent" key.
      lf.setIndent(1);
      c.createList(lf);
    }
    c.endEditBlock();
    break;
  }
  case InputFormat::codeBlock:
  case InputFormat::quote:
    setBlockKind(format, on);
    break;
  }
  // A list or block change need not move the caret or alter the typing format, so QTextEdit's own
  // signals may stay silent and the toolbar is told here.
  Q_EMIT formatsChanged();
}

void MessageInputField::changeListIndent(int by) {
  QTextCursor c = textCursor();
  QTextList *list = c.currentList();
  if (!list)
    return;
  QTextListFormat lf = list->format();
  // The levels 1 to 9 match the 0 to 8 of the delta. At either end the clamp gives the old value
  // back and nothing is done: 1 - 1 = 0 becomes 1 again.
  const int indent = std::clamp(lf.indent() + by, 1, 9);
  if (indent == lf.indent())
    return;
  lf.setIndent(indent);
  c.beginEditBlock();
  // The line leaves its list for one a level deeper or shallower.
  list->remove(c.block());
  // The block takes over an indent when it leaves its old list; kept, it would add to the indent
  // of the new one.
  QTextBlockFormat bf = c.blockFormat();
  bf.setIndent(0);
  c.setBlockFormat(bf);
  // The line gets a list object of its own even next to lines of the same level. The delta records
  // only kind and indent, so this makes no difference to the HTML.
  c.createList(lf);
  c.endEditBlock();
}

// "1. ", "- " or "* ", "> " at the start of a line, and backquotes around
// a word or three in a row.
bool MessageInputField::typedShortcut(QKeyEvent *event) {
  // Returning true means the key is used up and is not typed. Shift is ignored because ">", "*"
  // and the backquote need it on some keyboards.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  if (mods != Qt::NoModifier)
    return false;
  QTextCursor c = textCursor();
  const int start = std::min(c.position(), c.anchor());
  if (event->key() == Qt::Key_Space) {
    // Just the text between the start of the line and the caret is compared, so a "-" in the
    // middle of a sentence stays text. The space that triggers the change is not inserted.
    QTextCursor line(document());
    line.setPosition(c.block().position());
    line.setPosition(start, QTextCursor::KeepAnchor);
    const QString typed = line.selectedText().trimmed();
    std::optional<InputFormat> format;
    if (typed == QLatin1String("1."))
      format = InputFormat::orderedList;
    else if (typed == QLatin1String("-") || typed == QLatin1String("*"))
      format = InputFormat::bulletList;
    else if (typed == QLatin1String(">"))
      format = InputFormat::quote;
    // Where the format is already on, the characters are typed as they are, since a toggle would
    // switch it off.
    if (!format || isFormatActive(*format))
      return false;
    toggleFormat(*format);
    // Toggling moves no text, so start still holds and the marker is the characters right before
    // it. For "1." at the top of the document that is from 2 back to 0.
    QTextCursor del = textCursor();
    del.setPosition(start);
    del.setPosition(start - int(typed.size()), QTextCursor::KeepAnchor);
    del.removeSelectedText();
    return true;
  }
  if (event->key() != Qt::Key_QuoteLeft)
    return false;
  // A new cursor stands at 0, so this selects the text from the start of the document to the
  // caret, and an index in it equals a document position.
  QTextCursor before(document());
  before.setPosition(start, QTextCursor::KeepAnchor);
  const QString text = before.selectedText();
  // The third backquote in a row: the two in the text are removed and this one is not typed. It is
  // tested before the search for a run, which would find nothing between the marks and give up.
  if (!isFormatActive(InputFormat::codeBlock) && text.endsWith(QLatin1String("``"))) {
    QTextCursor del = textCursor();
    del.setPosition(start);
    del.setPosition(start - 2, QTextCursor::KeepAnchor);
    del.removeSelectedText();
    toggleFormat(InputFormat::codeBlock);
    return true;
  }
  // For "run `ls" with the caret at 7 the opening mark is at 4 and inner becomes "ls". With
  // nothing after the mark the key is typed as usual, which is how a second backquote gets into
  // the text.
  const qsizetype tick = text.lastIndexOf(QLatin1Char('`'));
  if (tick < 0 || tick + 1 >= text.size())
    return false;
  const QString inner = text.mid(tick + 1);
  // Chips and line breaks do not go inside a run of code.
  if (inner.contains(QChar::ObjectReplacementCharacter) || inner.contains(QChar::ParagraphSeparator))
    return false;
  QTextCursor del = textCursor();
  // The edit block makes the removal and the insertion one step for undo.
  del.beginEditBlock();
  del.setPosition(int(tick));
  del.setPosition(start, QTextCursor::KeepAnchor);
  const QTextCharFormat was = del.charFormat();
  del.removeSelectedText();
  QTextCharFormat code = was;
  code.setFontFixedPitch(true);
  code.setFontFamilies(QStringList{QStringLiteral("monospace")});
  code.setBackground(ThemeContext::surfaceVariant());
  del.insertText(inner, code);
  del.endEditBlock();
  // The cursor is set before the typing format, because placing the caret takes over the format
  // found there, which is code.
  setTextCursor(del);
  // What comes after the closing backquote is plain again.
  setCurrentCharFormat(was);
  Q_EMIT formatsChanged();
  return true;
}

// The toolbar's shortcuts and the keys that do nothing on purpose (no
// headers, no links).
bool MessageInputField::formatShortcut(QKeyEvent *event) {
  // Returning true uses the key up, even where nothing happens. The modifiers are compared as a
  // whole, so Ctrl+Shift+C and Ctrl+Alt+Shift+C stay apart.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (mods == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) && key == Qt::Key_C) {
    toggleFormat(InputFormat::codeBlock);
    return true;
  }
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    std::optional<InputFormat> format;
    if (key == Qt::Key_X)
      format = InputFormat::strike;
    else if (key == Qt::Key_C)
      format = InputFormat::inlineCode;
    else if (isKey(event, Qt::Key_7, Qt::Key_Ampersand))
      format = InputFormat::orderedList;
    else if (isKey(event, Qt::Key_8, Qt::Key_Asterisk))
      format = InputFormat::bulletList;
    else if (isKey(event, Qt::Key_9, Qt::Key_ParenLeft))
      format = InputFormat::quote;
    if (format) {
      toggleFormat(*format);
      return true;
    }
  }
  if (mods == Qt::ControlModifier) {
    if (key == Qt::Key_B || key == Qt::Key_I) {
      toggleFormat(key == Qt::Key_B ? InputFormat::bold : InputFormat::italic);
      return true;
    }
    // Underline has a key but no entry in inputFormatButtons, so it is switched here and not
    // through toggleFormat.
    if (key == Qt::Key_U) {
      QTextCharFormat f;
      f.setFontUnderline(!currentCharFormat().fontUnderline());
      mergeCurrentCharFormat(f);
      return true;
    }
    if (key == Qt::Key_K || key == Qt::Key_0 || (key >= Qt::Key_1 && key <= Qt::Key_6))
      return true;
  }
  // At the deepest level the line stays where it is, but the key is still used up, so the focus
  // does not jump out of the list.
  if (key == Qt::Key_Tab && mods == Qt::NoModifier && textCursor().currentList()) {
    changeListIndent(1);
    return true;
  }
  // Shift+Tab usually arrives as Backtab; Tab with the Shift flag is taken as well.
  if ((key == Qt::Key_Backtab || key == Qt::Key_Tab) && mods == Qt::ShiftModifier &&
      textCursor().currentList()) {
    changeListIndent(-1);
    return true;
  }
  return false;
}

// Handles a key in stages: the jump to the last message, the shortcuts, a cleanup planned after
// Backspace, and then the action from inputKeyAction. Cases that return have used the key up;
// those that break pass it on to QTextEdit.
void MessageInputField::keyPressEvent(QKeyEvent *event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Up && mods == Qt::ControlModifier && onFocusLastMessage) {
    onFocusLastMessage();
    clearFocus();
    return;
  }
  // Tab picks a mention while the list is shown.
  const bool tabForMentions = controller_.tagListVisible && event->key() == Qt::Key_Tab;
  // Without the exception for Tab, picking a mention on a list line would nest the line instead.
  if (event->key() != Qt::Key_Escape && !tabForMentions && (formatShortcut(event) || typedShortcut(event)))
    return;
  if (event->key() == Qt::Key_Backspace && !isFormatActive(InputFormat::orderedList) &&
      !isFormatActive(InputFormat::bulletList) && !isFormatActive(InputFormat::quote) &&
      !isFormatActive(InputFormat::codeBlock)) {
    // Emptied, the input starts plain again: no bold or code left at the
    // caret for the next word.
    QTimer::singleShot(100, this, [this] {
      // The check runs later because at the key press itself the character is not deleted yet. If
      // any text is left, the formats stay.
      if (!toPlainText().trimmed().isEmpty())
        return;
      setCurrentCharFormat(QTextCharFormat());
      Q_EMIT formatsChanged();
    });
  }
  switch (inputKeyAction(event->key(), event->modifiers(), controller_.tagListVisible, isBlank())) {
  case InputKeyAction::send:
    // The key is used up even without a handler, so a send key does not add a line.
    if (onSend)
      onSend();
    return;
  case InputKeyAction::newLine: {
    // A new line on an empty list or quote line ends the list or quote
    // instead, as editors do.
    const QTextCursor c = textCursor();
    // A block's length includes its closing separator, so 1 means an empty line.
    if (!c.hasSelection() && c.block().length() <= 1) {
      // Code blocks are not among these, so Shift+Enter on an empty code line adds another code
      // line.
      for (InputFormat f : {InputFormat::orderedList, InputFormat::bulletList, InputFormat::quote})
        if (isFormatActive(f)) {
          toggleFormat(f);
          return;
        }
    }
    // insertBlock carries on the format of the current line, so the new one stays in the list,
    // quote or code block.
    textCursor().insertBlock();
    return;
  }
  case InputKeyAction::escape:
    // What Escape closed or cancelled leaves the keyboard here, where the
    // user goes on typing.
    if (onEscape && onEscape()) {
      requestFocus();
      return;
    }
    // Nothing was closed or cancelled, so Escape goes on to QTextEdit.
    break;
  case InputKeyAction::tagNext:
    if (onHighlightNextTag)
      onHighlightNextTag();
    return;
  case InputKeyAction::tagPrevious:
    if (onHighlightPreviousTag)
      onHighlightPreviousTag();
    return;
  case InputKeyAction::tagEnter:
    if (onEnterTag)
      onEnterTag();
    return;
  case InputKeyAction::focusLastMessage:
    // This serves the bare Up arrow in a blank field; Ctrl+Up with a handler has already returned
    // above.
    if (onFocusLastMessage) {
      onFocusLastMessage();
      return;
    }
    break;
  case InputKeyAction::none:
    break;
  }
  QTextEdit::keyPressEvent(event);
}

void MessageInputField::requestFocus() {
  setFocus(Qt::OtherFocusReason);
  if (hasFocus())
    return;
  // Not focusable yet (the screen around it still being shown): once more
  // after the next frame, unless the focus has gone somewhere on purpose
  // meanwhile.
  QPointer<QWidget> before = QApplication::focusWidget();
  QPointer<MessageInputField> self(this);
  QTimer::singleShot(0, this, [self, before, hadFocusWidget = !before.isNull()] {
    if (!self || self->hasFocus() || !self->isVisible())
      return;
    // A null pointer can mean that nothing had the focus or that the widget which had it is gone.
    // In the second case both sides of the first test can be null and equal, so hadFocusWidget is
    // needed to tell the two apart and leave the focus alone.
    if (QApplication::focusWidget() != before.data() || (hadFocusWidget && !before))
      return;
    self->setFocus(Qt::OtherFocusReason);
  });
}

bool MessageInputField::event(QEvent *event) {
  // Only the first showing counts; a field that is hidden and shown again does not take the focus
  // by itself.
  if (event->type() == QEvent::Show && !shownOnce_) {
    shownOnce_ = true;
    if (autoFocus)
      requestFocus();
  }
  // Tab moves the focus on, except where the input uses it: nesting list
  // lines and picking a mention.
  if (event->type() == QEvent::KeyPress) {
    // With setTabChangesFocus on, the base class would move the focus before keyPressEvent saw the
    // key, so the key is handed over directly.
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        (textCursor().currentList() || controller_.tagListVisible)) {
      keyPressEvent(key);
      return true;
    }
  }
  return QTextEdit::event(event);
}

// Lists of files are let in here, since the base class decides by what it can show as text.
bool MessageInputField::canInsertFromMimeData(const QMimeData *source) const {
  return source->hasUrls() || QTextEdit::canInsertFromMimeData(source);
}

// QTextEdit brings both pasted and dropped data through here.
void MessageInputField::insertFromMimeData(const QMimeData *source) {
  pasteMimeData(source);
}

// Tries local files, then a picture or other data, then text, and stops at the first that fits.
// While a message is being edited, files are used up without being handed on, so their paths do
// not land in the text.
void MessageInputField::pasteMimeData(const QMimeData *source) {
  const bool editing = controller_.editingMessageId.has_value();
  if (source->hasUrls()) {
    QList<PickedFile> files;
    for (const QUrl &u : source->urls())
      if (u.isLocalFile()) {
        const QFileInfo info(u.toLocalFile());
        if (!info.isFile())
          continue;
        // A new identifier for each paste: the same file pasted twice, or
        // two names within a second, are two uploads.
        files.append({info.filePath(), info.fileName(), info.size(), std::nullopt,
                      QUuid::createUuid().toString(QUuid::WithoutBraces)});
      }
    // Web links and folders leave the list empty. The paste then goes on below, where a link can
    // still come in as text.
    if (!files.isEmpty()) {
      if (!editing && onPasteFiles)
        onPasteFiles(files);
      return;
    }
  }
  // Content without a file: a picture or anything else whose first bytes
  // say what it is. Text is never taken for a file.
  QByteArray bytes;
  // A picture is encoded as PNG whatever form it had on the clipboard. If that yields nothing,
  // bytes stays empty and the text gets its turn.
  if (source->hasImage()) {
    const QImage image = qvariant_cast<QImage>(source->imageData());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  } else {
    // Takes the first format that has data, passing over text, Qt's internal types and names
    // without a slash.
    for (const QString &format : source->formats())
      if (!format.startsWith(QLatin1String("text/")) && format.contains(QLatin1Char('/')) &&
          !format.startsWith(QLatin1String("application/x-qt"))) {
        bytes = source->data(format);
        if (!bytes.isEmpty())
          break;
      }
  }
  if (!bytes.isEmpty()) {
    const QMimeType type = QMimeDatabase().mimeTypeForData(bytes);
    // The type is detected from the bytes, not from the name they were offered under. The default
    // type means unknown, and types derived from plain text are left for the text step below.
    if (type.isValid() && !type.isDefault() && !type.inherits(QStringLiteral("text/plain"))) {
      if (!editing && onPasteFiles) {
        // Clipboard data has no path, so the entry carries the bytes themselves and a made-up name
        // with the suffix of the detected type.
        const QString name = clipboardFileName(now(), type.preferredSuffix());
        onPasteFiles(
            {{QString(), name, bytes.size(), bytes, QUuid::createUuid().toString(QUuid::WithoutBraces)}});
      }
      return;
    }
  }
  // Pasted text keeps its words, not the page's looks.
  if (source->hasText())
    insertPlainText(source->text());
}

namespace {

// Drawn when the symbol font is missing.
QString fallbackLabel(InputFormat format) {
  switch (format) {
  case InputFormat::bold:
    return QStringLiteral("B");
  case InputFormat::italic:
    return QStringLiteral("I");
  case InputFormat::strike:
    return QStringLiteral("S");
  case InputFormat::inlineCode:
    return QStringLiteral("<>");
  case InputFormat::orderedList:
    return QStringLiteral("1.");
  case InputFormat::bulletList:
    return QStringLiteral("\u2022");
  case InputFormat::codeBlock:
    return QStringLiteral("{}");
  case InputFormat::quote:
    return QStringLiteral("\u201C");
  }
  return {};
}

} // namespace

// One toggle of the toolbar: the symbol, a tint while its format is on.
class FormatToggle : public QAbstractButton {
public:
  FormatToggle(const InputFormatButton &spec, QWidget *parent) : QAbstractButton(parent), spec_(spec) {
    setCheckable(true);
    // A click leaves the focus where it is, so the input does not lose it to the button.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(spec.title + QStringLiteral(" (") + spec.keys.toString(QKeySequence::NativeText) +
               QLatin1Char(')'));
    setAccessibleName(spec.title);
    // Brings a repaint when the pointer enters or leaves, which the hover tint in paintEvent
    // depends on.
    setAttribute(Qt::WA_Hover);
  }
  QSize sizeHint() const override { return {26, 24}; }
  // Called at each refresh, so an unchanged state returns before a repaint is asked for.
  void setActiveInk(bool focused) {
    if (focused_ == focused)
      return;
    focused_ = focused;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isChecked() || underMouse()) {
      QColor fill = ThemeContext::onBackground();
      // The tint of an active format is twice as strong as that of the pointer, and it wins when
      // both apply.
      fill.setAlphaF(isChecked() ? 0.14f : 0.07f);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    const QColor ink = focused_ ? ThemeContext::onBackground() : ThemeContext::inverseSurface();
    p.setPen(ink);
    const auto family = iconFontFamily();
    QFont symbols(family.value_or(QString()));
    symbols.setPixelSize(18);
    // An older symbol font may lack a glyph (code blocks): the label then.
    if (family && QFontMetrics(symbols).inFontUcs4(spec_.glyph)) {
      p.setFont(symbols);
      p.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&spec_.glyph, 1));
    } else {
      QFont f = font();
      f.setPixelSize(12);
      // The fallback label wears its own format: a bold B, a slanted I, a struck S.
      f.setBold(spec_.format == InputFormat::bold);
      f.setItalic(spec_.format == InputFormat::italic);
      f.setStrikeOut(spec_.format == InputFormat::strike);
      p.setFont(f);
      p.drawText(rect(), Qt::AlignCenter, fallbackLabel(spec_.format));
    }
  }

private:
  InputFormatButton spec_;
  bool focused_ = false;
};

MessageFormatToolbar::MessageFormatToolbar(MessageInputField *field, QWidget *parent)
    : QWidget(parent), field_(field) {
  setObjectName(QStringLiteral("MessageFormatToolbar"));
  // One row of toggles, never stretched by a taller input box.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (const InputFormatButton &spec : inputFormatButtons()) {
    auto *button = new FormatToggle(spec, this);
    row->addWidget(button);
    buttons_.append({spec.format, button});
    const InputFormat format = spec.format;
    // A click flips the button's check before the field is asked. The formatsChanged at the end of
    // toggleFormat then sets the real state, for example back to off for inline code inside a code
    // block.
    connect(button, &QAbstractButton::clicked, this, [this, format] {
      field_->toggleFormat(format);
      field_->setFocus();
    });
  }
  row->addStretch(1);
  connect(field_, &MessageInputField::formatsChanged, this, &MessageFormatToolbar::refresh);
  // The colour of the symbols depends on whether the field has the focus, so focus changes in the
  // whole application are followed.
  connect(qApp, &QApplication::focusChanged, this, &MessageFormatToolbar::refresh);
  refresh();
}

// Gives null for a format that has no button.
QAbstractButton *MessageFormatToolbar::button(InputFormat format) const {
  for (const auto &[f, b] : buttons_)
    if (f == format)
      return b;
  return nullptr;
}

// setChecked does not emit clicked, so a refresh cannot set off another toggle. The cast holds
// because the constructor puts only FormatToggle objects into buttons_.
void MessageFormatToolbar::refresh() {
  const bool focused = field_->hasFocus();
  for (const auto &[format, b] : buttons_) {
    auto *toggle = static_cast<FormatToggle *>(b);
    toggle->setChecked(field_->isFormatActive(format));
    toggle->setActiveInk(focused);
  }
}

} // namespace zarizo

#include "message_input_field.moc"

#include "moc_message_input_field.cpp"
