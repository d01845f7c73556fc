#pragma once

#include "features/common/utils/picked_file.h"
#include "features/message/domain/entities/message_state_entities.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QKeySequence>
#include <QTextEdit>

#include <functional>
#include <optional>

namespace zarizo {

// The content of one chat input besides its document: the message being
// edited, whether the mention search is on, and the mentions picked into
// the text (tried before namesakes when the message is converted).
struct CustomTagController {
  std::optional<QString> editingMessageId;
  bool tagListVisible = false;
  QList<MessageMemberEntity> members;
  QList<MessageGroupEntity> groups;
  QList<MessageChannelEntity> channels;

  void remember(const MessageTagEntity &tag);
  void clear() { *this = CustomTagController(); }
};

enum class InputKeyAction {
  none, // the editor handles it
  send,
  newLine,
  escape,
  tagNext,
  tagPrevious,
  tagEnter,
  focusLastMessage,
};

// What a key press in the chat input does. The mention list, while shown,
// takes the arrows and Enter; Up in an empty input moves to the newest
// message; Shift+Enter breaks the line.
InputKeyAction inputKeyAction(int key, Qt::KeyboardModifiers modifiers, bool tagListVisible, bool textEmpty);

// The eight formats the input's toolbar toggles, in the toolbar's order.
enum class InputFormat { bold, italic, strike, inlineCode, orderedList, bulletList, codeBlock, quote };

struct InputFormatButton {
  InputFormat format;
  QString title;
  QKeySequence keys;
  char32_t glyph; // of the Material Symbols font
};
const QList<InputFormatButton> &inputFormatButtons();

// The name of a pasted file that came without one: "Clipboard_", the
// local date and time, the extension of its type.
QString clipboardFileName(const QDateTime &at, const QString &suffix);

// The editor's document as the HTML the outgoing conversion reads (through
// the delta model): lines, lists, quotes, code and formatted runs, mention
// chips as their text.
QString inputDocumentHtml(const QTextDocument &document);
// A draft or a message to edit as the editor's document, chips as objects.
void setInputDocumentHtml(QTextDocument &document, const QString &html);

// The chat input: rich text with the toolbar's formats and their
// shortcuts, markdown-like shortcuts typed as text ("1. ", "- ", "> ",
// backquotes), Enter to send, and the mention keys.
class MessageInputField : public QTextEdit {
  Q_OBJECT
public:
  explicit MessageInputField(QWidget *parent = nullptr);

  CustomTagController &controller() { return controller_; }
  QString html() const { return inputDocumentHtml(*document()); }
  bool isBlank() const;
  // The text with each chip as its characters (U+200B, "@", name, U+200B).
  QString plainText() const;
  // Chip labels ("@name") of the signed-in user, drawn in the primary colour.
  const QStringList &ownMentionLabels() const { return ownMentionLabels_; }
  void setOwnMentionLabels(QStringList labels) { ownMentionLabels_ = std::move(labels); }
  // A new content (a draft, a message to edit, a failed send put back),
  // the caret at start or at the end.
  void setData(const QString &html, std::optional<QString> editingMessageId, bool caretAtEnd = false);
  void clearAll();
  // Replaces from the last "@" before the caret to the caret with text.
  void replaceQueryWith(const QString &text);
  // The caret's rectangle in this widget's coordinates (places the popup).
  QRect caretRectangle() const { return cursorRect(); }

  static constexpr int maxHeight = 280;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Takes the focus by itself the first time it shows (the chat tab's
  // inputs; elsewhere the user clicks into it).
  bool autoFocus = false;
  // Takes the focus now or, while the screen around it is still being
  // shown, after the next frame (unless the focus went elsewhere meanwhile).
  void requestFocus();

  std::function<void()> onSend;
  std::function<bool()> onEscape;
  std::function<void()> onHighlightNextTag;
  std::function<void()> onHighlightPreviousTag;
  std::function<void()> onEnterTag;
  std::function<void()> onFocusLastMessage;
  // Files pasted from the clipboard (files on disk, or pictures and other
  // content recognised by its first bytes); not while editing a message.
  std::function<void(const QList<PickedFile> &)> onPasteFiles;
  // What a paste of that content does (Ctrl+V and the context menu).
  void pasteMimeData(const QMimeData *source);

  // The formatting at the caret or over the selection, and its toggles
  // (the toolbar's buttons, their shortcuts and the typed shortcuts).
  bool isFormatActive(InputFormat format) const;
  void toggleFormat(InputFormat format);
  // The clock of pasted files' names (tests).
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

Q_SIGNALS:
  // The formatting at the caret may have changed.
  void formatsChanged();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  bool event(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  bool canInsertFromMimeData(const QMimeData *source) const override;
  void insertFromMimeData(const QMimeData *source) override;

private:
  bool typedShortcut(QKeyEvent *event);
  bool formatShortcut(QKeyEvent *event);
  void changeListIndent(int by);
  void setBlockKind(InputFormat format, bool on);
  int contentHeight() const;
  void fitToContent();
  CustomTagController controller_;
  QStringList ownMentionLabels_;
  bool shownOnce_ = false;
};

} // namespace zarizo

namespace zarizo {

// The row of format toggles above the input: each shows whether its format
// is on at the caret and gives the focus back to the editor when pressed.
class MessageFormatToolbar : public QWidget {
  Q_OBJECT
public:
  explicit MessageFormatToolbar(MessageInputField *field, QWidget *parent = nullptr);
  QAbstractButton *button(InputFormat format) const;

private:
  void refresh();
  MessageInputField *field_;
  QList<QPair<InputFormat, QAbstractButton *>> buttons_;
};

} // namespace zarizo
