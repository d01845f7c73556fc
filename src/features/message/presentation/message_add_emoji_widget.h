#pragma once

#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_entity.h"
#include "features/message/presentation/emoji_picker_model.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace zarizo {

// The scrolling grid of sections. Only the rows in view are painted, so
// the full catalogue opens as fast as a short list.
class EmojiSectionList : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit EmojiSectionList(QWidget *parent = nullptr);
  void setCategories(QList<EmojiCategory> categories);
  const QList<EmojiCategory> &categories() const { return categories_; }
  // Puts the section at the top; empty sections take no space.
  void scrollToSection(int index);
  // The first section with rows in view.
  int firstVisibleSection() const;
  std::function<void(const EmojiCell &)> onPick;

Q_SIGNALS:
  void firstVisibleChanged(int index);

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseReleaseEvent(QMouseEvent *) override;

private:
  void relayout();
  int gridLeft() const;
  QList<EmojiCategory> categories_;
  QList<int> tops_; // each section's top in content coordinates
  int contentHeight_ = 0;
  int lastFirst_ = -1;
};

// The reaction picker of a message: category bar, search field and the
// sections. Picking closes it and reacts, unless the member already did.
class MessageAddEmojiWidget : public QWidget {
  Q_OBJECT
public:
  MessageAddEmojiWidget(MessageChannelEntity channel, MessageEntity message,
                        QList<MessageEmojiEntity> customEmojis, QStringList frequentlyUsedIds,
                        QWidget *parent = nullptr);

  void setSearchText(const QString &text);
  int currentCategory() const { return currentCategory_; }
  EmojiSectionList *list() const { return list_; }
  bool isUserReacted(const QString &name) const;

  // Called with the reaction name when a new reaction should be added.
  std::function<void(const QString &)> onAddReaction;
  std::function<void()> onClose;

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;

private:
  void pick(const EmojiCell &cell);
  QRect categoryRect(int index) const;

  MessageChannelEntity channel_;
  MessageEntity message_;
  QList<MessageEmojiEntity> customEmojis_;
  QList<EmojiCategory> categories_;
  QLineEdit *search_ = nullptr;
  EmojiSectionList *list_ = nullptr;
  int currentCategory_ = 0;
};

} // namespace zarizo
