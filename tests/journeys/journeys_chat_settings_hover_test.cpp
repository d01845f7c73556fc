// A new user, signed out on the sample conversations, opens the settings
// over the chat and moves the pointer meanwhile: what the pointer rests on
// once the settings close is what the message list shows as hovered.
#include "journey_world.h"

#include "features/message/presentation/message_action_options.h"
#include "features/message/presentation/message_add_emoji_widget.h"
#include "features/message/presentation/message_widget.h"

#include <QCursor>

#include <optional>

namespace zarizo::test {
namespace {

class ChatSettingsHoverJourney : public Journey {
protected:
  MessageActionOptions *shownBar() const {
    const QList<MessageActionOptions *> bars = shown<MessageActionOptions>();
    return bars.size() == 1 ? bars.front() : nullptr;
  }
  static QString tsOf(const MessageWidget *row) {
    return row->data().message.payload().ts.value_or(QString());
  }
  // The shown message row whose centre lies inside `area` (window
  // coordinates), other than `besides`.
  MessageWidget *rowInside(const QRect &area, const MessageWidget *besides) const {
    for (MessageWidget *row : shown<MessageWidget>())
      if (row != besides && !tsOf(row).isEmpty() && area.contains(centreOf(row)))
        return row;
    return nullptr;
  }
  QRect settingsArea() const {
    QWidget *close = byName(QStringLiteral("preferenceClose"));
    if (!close)
      return {};
    QWidget *screen = close;
    while (screen->parentWidget() && screen->parentWidget() != window_.get() &&
           screen->parentWidget()->width() < window_->width())
      screen = screen->parentWidget();
    return QRect(screen->mapTo(window_.get(), QPoint()), screen->size());
  }
};

// The pointer on a message shows its bar; the settings open over it with
// Ctrl+, and the pointer moves onto another message under them. Once Escape
// closes the settings, the message under the pointer is the one with the
// bar, as if the pointer had just come onto it.
TEST_F(ChatSettingsHoverJourney, ChatTheBarFollowsThePointerThatMovedWhileTheSettingsWereOpen) {
  openTab(TabType::messages);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();
  // The next conversation, which has messages.
  key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# general")); })) << describe();
  ASSERT_TRUE(waitFor([&] { return shown<MessageWidget>().size() > 3; })) << describe();
  settle(300);
  MessageWidget *first = shown<MessageWidget>().front();
  hover(first);
  ASSERT_TRUE(waitFor([&] { return shownBar() != nullptr; })) << describe();
  const QString firstTs = tsOf(first);
  ASSERT_EQ(MessageRowSelection::instance().selectedMessageId(), firstTs);

  key(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) != nullptr; })) << describe();
  settle(300);
  const QRect settings = settingsArea();
  QPointer<MessageWidget> other = rowInside(settings, first);
  ASSERT_NE(other, nullptr) << "no message under the settings\n" << describe();
  const QString otherTs = tsOf(other);
  ASSERT_NE(otherTs, firstTs);
  // Under the settings the message list sees nothing of the pointer.
  pointer_ = centreOf(other);
  QTest::mouseMove(handle(), pointer_ + QPoint(0, -3));
  settle(100);
  QTest::mouseMove(handle(), pointer_);
  settle(200);
  EXPECT_EQ(MessageRowSelection::instance().selectedMessageId(), firstTs);

  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) == nullptr; })) << describe();
  settle(300);
  screenshot(QStringLiteral("chat-bar-after-settings"));
  // The row the pointer rests on (made afresh if the list rebuilt it).
  other = nullptr;
  for (QWidget *at = underPointer(); at && !other; at = at->parentWidget())
    other = qobject_cast<MessageWidget *>(at);
  ASSERT_TRUE(other && tsOf(other) == otherTs) << describe();
  EXPECT_TRUE(waitFor([&] { return MessageRowSelection::instance().selectedMessageId() == otherTs; }))
      << "the bar stayed on the message the pointer left";
  MessageActionOptions *bar = shownBar();
  ASSERT_NE(bar, nullptr) << describe();
  // The bar sits on the row under the pointer, above its top right corner.
  const QRect barRect(bar->mapTo(window_.get(), QPoint()), bar->size());
  const QRect rowRect(other->mapTo(window_.get(), QPoint()), other->size());
  EXPECT_TRUE(barRect.bottom() >= rowRect.top() && barRect.top() <= rowRect.top()) << describe();
}

// A reaction picked with the mouse from the bar's picker: the picker goes
// from under a pointer that rests on another message, and that message
// takes the selection and the bar at once, as if the pointer had just come
// onto it.
TEST_F(ChatSettingsHoverJourney, ChatTheRowUnderTheStillPointerTakesTheBarWhenThePickerCloses) {
  openTab(TabType::messages);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# design")); })) << describe();
  for (int i = 0; i < 3; ++i)
    key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(waitFor([&] { return showsText(QStringLiteral("# product")); })) << describe();
  MessageWidget *leo = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (MessageWidget *row : shown<MessageWidget>())
      if (row->data().message.payload().text.value_or(QString()).contains(QStringLiteral("Customer calls")))
        leo = row;
    return leo != nullptr;
  })) << describe();
  settle(300);
  hover(leo);
  ASSERT_TRUE(waitFor([&] { return shownBar() != nullptr; })) << describe();
  const QString leoTs = tsOf(leo);
  ASSERT_EQ(MessageRowSelection::instance().selectedMessageId(), leoTs);
  MessageActionOptions *bar = shownBar();
  click(bar->mapTo(window_.get(), bar->actionRect(MessageBarAction::reaction).center()));
  MessageAddEmojiWidget *picker = nullptr;
  ASSERT_TRUE(waitFor([&] {
    picker = window_->findChild<MessageAddEmojiWidget *>();
    return picker && picker->isVisible();
  })) << describe();
  QWindow *pickerWindow = picker->window()->windowHandle();
  // A cell of the picker's grid that lies over another message.
  QWidget *section = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (int i = 0; i < picker->list()->rowCount() && !section; ++i)
      if (QWidget *r = picker->list()->rowWidget(i); r && r->isVisible() && r->height() > 40)
        section = r;
    return section != nullptr;
  }));
  settle(200);
  const int gridLeft = std::max(0, (section->width() - (9 * 32 + 8 * 6)) / 2);
  QWidget *shownPart = picker->list()->viewport();
  std::optional<QPoint> cell;
  MessageWidget *beneath = nullptr;
  for (int y = section->height() - 16; y > 40 && !cell; y -= 38)
    for (int col = 0; col < 9 && !cell; ++col) {
      const QPoint local(gridLeft + 16 + col * 38, y);
      const QPoint global = section->mapToGlobal(local);
      if (!shownPart->rect().contains(shownPart->mapFromGlobal(global)))
        continue;
      for (MessageWidget *m : shown<MessageWidget>())
        if (m != leo && m->rect().contains(m->mapFromGlobal(global)) &&
            m->visibleRegion().contains(m->mapFromGlobal(global))) {
          cell = local;
          beneath = m;
          break;
        }
    }
  ASSERT_NE(beneath, nullptr) << "no cell of the picker lies over another message\n" << describe();
  const QString beneathTs = tsOf(beneath);
  pointer_ = window_->mapFromGlobal(section->mapToGlobal(*cell));
  // The display's own pointer goes there too: what lies under it once the
  // picker's window is gone is what the window system reports as entered.
  QCursor::setPos(section->mapToGlobal(*cell));
  settle(100);
  QTest::mouseClick(pickerWindow, Qt::LeftButton, {}, section->mapTo(picker->window(), *cell));
  ASSERT_TRUE(waitFor([&] { return window_->findChild<MessageAddEmojiWidget *>() == nullptr; }))
      << describe();
  EXPECT_TRUE(waitFor([&] { return MessageRowSelection::instance().selectedMessageId() == beneathTs; }))
      << "the bar stayed on the message the picker was opened for";
  settle(300);
  screenshot(QStringLiteral("chat-bar-after-picker"));
  bar = shownBar();
  ASSERT_NE(bar, nullptr) << describe();
  MessageWidget *row = nullptr;
  for (MessageWidget *m : shown<MessageWidget>())
    if (tsOf(m) == beneathTs)
      row = m;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->actionBar(), bar);
}

} // namespace
} // namespace zarizo::test
