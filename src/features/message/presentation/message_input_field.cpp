#include "features/message/presentation/message_input_field.h"

#include "components/controls/network_image/network_image_loader.h"
#include "config/theme/theme_context.h"
#include "features/message/presentation/message_input_delta.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextObjectInterface>

#include <QKeyEvent>
#include <QResizeEvent>

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <cmath>

namespace zarizo {

void CustomTagController::remember(const MessageTagEntity &tag) {
  if (tag.member && !members.contains(*tag.member))
    members.append(*tag.member);
  if (tag.group && !groups.contains(*tag.group))
    groups.append(*tag.group);
  if (tag.type == MessageTagEntityType::channel && tag.channel && !channels.contains(*tag.channel))
    channels.append(*tag.channel);
}

InputKeyAction inputKeyAction(int key, Qt::KeyboardModifiers modifiers, bool tagListVisible, bool textEmpty) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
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
  if (enter)
    return mods & Qt::ShiftModifier ? InputKeyAction::newLine
           : mods == Qt::NoModifier ? InputKeyAction::send
                                    : InputKeyAction::none;
  if (key == Qt::Key_Up && mods == Qt::NoModifier && textEmpty)
    return InputKeyAction::focusLastMessage;
  return InputKeyAction::none;
}

namespace {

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

  QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override {
    const QFontMetricsF fm(font(format));
    return {fm.horizontalAdvance(chipLabel(format)) + 2 * kPad, fm.height()};
  }

  void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                  const QTextFormat &format) override {
    const QString label = chipLabel(format);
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

  QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &) override { return box; }

  void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                  const QTextFormat &format) override {
    const QString src = format.toImageFormat().name();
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
    const QSizeF own = QSizeF(it->size()) / it->devicePixelRatio();
    const QSizeF fitted = own.scaled(rect.size(), Qt::KeepAspectRatio);
    painter->drawImage(QRectF(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), *it);
  }

private:
  void load(const QString &src) {
    images_.insert(src, QImage());
    QPointer<InputImageObject> self(this);
    const QSize decode =
        NetworkImageLoader::decodeSize(box.width(), box.height(), field_->devicePixelRatioF());
    auto task = [](QPointer<InputImageObject> self, QString src, QSize decode) -> QCoro::Task<void> {
      const ImageLoadResult result =
          co_await NetworkImageLoader::instance().load(src, decode, ImageFit::contain, ImageCredentials());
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

QString inputDocumentHtml(const QTextDocument &document) {
  return deltaToHtml(deltaFromDocument(document));
}

void setInputDocumentHtml(QTextDocument &document, const QString &html) {
  deltaToDocument(htmlToDelta(html), document);
}

MessageInputField::MessageInputField(QWidget *parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("MessageInputField"));
  setAcceptRichText(true);
  setFrameShape(QFrame::NoFrame);
  setPlaceholderText(QStringLiteral("Type a message"));
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
  document()->setDefaultFont(font());
  document()->documentLayout()->registerHandler(kInputChipObject, new InputChipObject(this));
  document()->documentLayout()->registerHandler(QTextFormat::ImageObject, new InputImageObject(this));
  connect(document(), &QTextDocument::contentsChanged, this, [this] { fitToContent(); });
  fitToContent();
}

QString MessageInputField::plainText() const {
  QString text = deltaFromDocument(*document()).toPlainText();
  text.chop(1); // the document's closing line break
  return text;
}

void MessageInputField::paintEvent(QPaintEvent *event) {
  QTextEdit::paintEvent(event);
  // The bar beside quoted lines, which the document cannot draw itself.
  QPainter p(viewport());
  const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  QAbstractTextDocumentLayout *layout = document()->documentLayout();
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    if (b.blockFormat().property(QTextFormat::BlockQuoteLevel).toInt() > 0) {
      const QRectF r = layout->blockBoundingRect(b).translated(offset);
      p.fillRect(QRectF(r.left() + 2, r.top(), 4, r.height()), QColor(0xcc, 0xcc, 0xcc));
    }
}

bool MessageInputField::isBlank() const {
  return toPlainText().trimmed().isEmpty();
}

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
}

void MessageInputField::replaceQueryWith(const QString &text) {
  QTextCursor c = textCursor();
  const int caret = c.position();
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
  const int oneLine = fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) + 2;
  return std::clamp(int(std::ceil(document()->size().height())) + 2, oneLine, maxHeight) + chrome;
}

void MessageInputField::fitToContent() {
  // Grows with its text up to a limit, then scrolls.
  const int h = contentHeight();
  setVerticalScrollBarPolicy(h >= maxHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setFixedHeight(h);
}

void MessageInputField::resizeEvent(QResizeEvent *event) {
  QTextEdit::resizeEvent(event);
  fitToContent();
}

QSize MessageInputField::sizeHint() const {
  return {300, contentHeight()};
}

QSize MessageInputField::minimumSizeHint() const {
  return {100, contentHeight()};
}

void MessageInputField::toggleFormat(int key) {
  QTextCharFormat f;
  const QTextCharFormat now = currentCharFormat();
  switch (key) {
  case Qt::Key_B:
    f.setFontWeight(now.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
    break;
  case Qt::Key_I:
    f.setFontItalic(!now.fontItalic());
    break;
  case Qt::Key_U:
    f.setFontUnderline(!now.fontUnderline());
    break;
  case Qt::Key_X:
    f.setFontStrikeOut(!now.fontStrikeOut());
    break;
  default:
    return;
  }
  mergeCurrentCharFormat(f);
}

void MessageInputField::keyPressEvent(QKeyEvent *event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::ControlModifier &&
      (event->key() == Qt::Key_B || event->key() == Qt::Key_I || event->key() == Qt::Key_U)) {
    toggleFormat(event->key());
    return;
  }
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_X) {
    toggleFormat(Qt::Key_X);
    return;
  }
  switch (inputKeyAction(event->key(), event->modifiers(), controller_.tagListVisible, isBlank())) {
  case InputKeyAction::send:
    if (onSend)
      onSend();
    return;
  case InputKeyAction::newLine:
    textCursor().insertBlock();
    return;
  case InputKeyAction::escape:
    if (onEscape && onEscape())
      return;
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

bool MessageInputField::canInsertFromMimeData(const QMimeData *source) const {
  return source->hasUrls() || QTextEdit::canInsertFromMimeData(source);
}

void MessageInputField::insertFromMimeData(const QMimeData *source) {
  if (source->hasUrls() && onPasteFiles) {
    QList<QUrl> files;
    for (const QUrl &u : source->urls())
      if (u.isLocalFile())
        files.append(u);
    if (!files.isEmpty()) {
      onPasteFiles(files);
      return;
    }
  }
  // Pasted text keeps its words, not the page's looks.
  if (source->hasText())
    insertPlainText(source->text());
}

} // namespace zarizo

#include "message_input_field.moc"
