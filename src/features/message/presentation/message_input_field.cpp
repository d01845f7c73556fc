#include "features/message/presentation/message_input_field.h"

#include "config/theme/theme_context.h"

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

QString wrapRun(QString text, const QTextCharFormat &f) {
  if (f.fontFixedPitch() || f.fontFamilies().toStringList().contains(QStringLiteral("monospace")))
    text = QStringLiteral("<code>") + text + QStringLiteral("</code>");
  if (f.fontStrikeOut())
    text = QStringLiteral("<s>") + text + QStringLiteral("</s>");
  if (f.fontUnderline())
    text = QStringLiteral("<u>") + text + QStringLiteral("</u>");
  if (f.fontItalic())
    text = QStringLiteral("<em>") + text + QStringLiteral("</em>");
  if (f.fontWeight() >= QFont::Bold)
    text = QStringLiteral("<strong>") + text + QStringLiteral("</strong>");
  return text;
}

} // namespace

QString inputDocumentHtml(const QTextDocument &document) {
  QString out;
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
    QString para;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid())
        continue;
      QString text = frag.text().toHtmlEscaped();
      text.replace(QChar::LineSeparator, QStringLiteral("<br>"));
      para += wrapRun(text, frag.charFormat());
    }
    out += QStringLiteral("<p>") + (para.isEmpty() ? QStringLiteral("<br/>") : para) + QStringLiteral("</p>");
  }
  return out;
}

void setInputDocumentHtml(QTextDocument &document, const QString &html) {
  // Qt's own reader keeps the runs' formats and the paragraphs.
  document.setHtml(html);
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
  connect(document(), &QTextDocument::contentsChanged, this, [this] { fitToContent(); });
  fitToContent();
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
  const qsizetype chipEnd = text.lastIndexOf(QChar(0x200B)) + 1;
  QTextCharFormat chip = normal;
  QColor fill = ThemeContext::primary();
  fill.setAlphaF(0.16f);
  chip.setForeground(ThemeContext::primary());
  chip.setBackground(fill);
  chip.setFontWeight(QFont::DemiBold);
  c.insertText(text.left(chipEnd), chip);
  c.insertText(text.mid(chipEnd), normal);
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
