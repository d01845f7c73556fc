#pragma once

#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_entity.h"
#include "features/message/presentation/emoji_picker_model.h"

#include "components/controls/virtual_list/virtual_list_view.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace zarizo {

// The scrolling list of sections, one row of the virtual list per section:
// only the sections near the viewport are built, and a built section
// paints only the cells in view, so the full catalogue opens as fast as a
// short list. Empty sections take no space.
class EmojiSectionList : public VirtualListView {
  Q_OBJECT
public:
  explicit EmojiSectionList(QWidget *parent = nullptr);
  // Shows the sections from the top.
  void setCategories(QList<EmojiCategory> categories);
  const QList<EmojiCategory> &categories() const { return categories_; }
  // Brings the section to the top over ms (at once for 0).
  void scrollToSection(int index, int ms = 0);
  // The first non-empty section with cells in view (the first non-empty
  // one before the list is laid out).
  int firstVisibleSection() const;
  // A workspace emoji's picture once it is there; the first call starts
  // loading it. Null while loading and for one that failed.
  QImage picture(const QString &address);
  std::function<void(const EmojiCell &)> onPick;

Q_SIGNALS:
  void firstVisibleChanged(int index);

private:
  void reportFirstVisible();

  QList<EmojiCategory> categories_;
  QHash<QString, QImage> pictures_;
  QSet<QString> asked_;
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
  void showEvent(QShowEvent *event) override;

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
