#include "features/task/presentation/screens/task_quick_view.h"

#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/popup_dialog.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/presentation/mail_detail_screen.h"
#include "features/mail/presentation/mail_viewport_slots.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/presentation/message_list_screen.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace zarizo::TaskQuickView {

namespace {

ViewMaker &viewMaker() {
  static ViewMaker maker;
  return maker;
}

// A popup window of the linked size beside anchor holding the view make
// gives; the view's close callback closes it.
QWidget *openBeside(QWidget *anchor, const std::function<QWidget *(std::function<void()> close)> &make) {
  if (!anchor)
    return nullptr;
  auto *popup = new QFrame(anchor->window(), Qt::Popup);
  popup->setObjectName(QStringLiteral("taskQuickView"));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setFrameShape(QFrame::NoFrame);
  popup->setAutoFillBackground(true);
  QPalette pal = popup->palette();
  pal.setColor(QPalette::Window, ThemeContext::background());
  popup->setPalette(pal);
  QPointer<QFrame> guard(popup);
  // Later: the view may be the one whose button asked.
  const auto close = [guard] {
    if (guard)
      QMetaObject::invokeMethod(
          guard,
          [guard] {
            if (guard)
              guard->close();
          },
          Qt::QueuedConnection);
  };
  QWidget *view = viewMaker() ? viewMaker()(close) : make(close);
  auto *column = new QVBoxLayout(popup);
  column->setContentsMargins(0, 0, 0, 0);
  if (view)
    column->addWidget(view);
  QSize size = Utils::linkedPopupSize();
  // Without a main context to measure (a pane shown on its own) the
  // window's height stands in.
  if (size.height() <= 0)
    size.setHeight(std::max(200, anchor->window()->height() - 64));
  popup->setFixedSize(size);
  const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(at.topLeft(), size);
  popup->setGeometry(placeBeside(at, size, area));
  popup->show();
  return popup;
}

} // namespace

QRect placeBeside(const QRect &anchor, const QSize &size, const QRect &screen) {
  int x = anchor.right() + 1;
  if (x + size.width() > screen.right() + 1)
    x = anchor.left() - size.width();
  x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
  const int y =
      std::clamp(anchor.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
  return QRect(QPoint(x, y), size);
}

void setViewMakerForTests(ViewMaker maker) {
  viewMaker() = std::move(maker);
}

QWidget *openMail(const LinkedMailEntity &mail, QWidget *anchor) {
  if (ProviderContainer *c = currentContainer()) {
    auto selection = c->read(mailSelectedProvider);
    MailSelectedMap map = selection->value();
    MailSelectedEntity entry;
    entry.labelId = QStringLiteral("INBOX");
    entry.threadId = mail.threadId;
    entry.hostEmail = mail.hostMail;
    entry.type = mail.type;
    map[TabType::task] = entry;
    selection->setValue(std::move(map));
  }
  ValueNotifier<bool> &shown = MailViewportSlots::visible(TabType::task);
  shown.setValue(false);
  QWidget *popup = openBeside(anchor, [mail](std::function<void()> close) -> QWidget * {
    MailDetailScreen::Inputs in;
    in.tabType = TabType::task;
    in.anchorMailId = mail.messageId;
    in.linkedMail = mail;
    in.dark = ThemeContext::isDarkMode();
    in.onClose = std::move(close);
    return new MailDetailScreen(std::move(in), MailDetailScreen::servicesOf(TabType::task));
  });
  if (!popup)
    return nullptr;
  shown.setValue(true);
  QObject::connect(popup, &QObject::destroyed,
                   [] { MailViewportSlots::visible(TabType::task).setValue(false); });
  return popup;
}

std::optional<MessageChannelEntity> channelOf(const LinkedMessageEntity &message) {
  for (const MessageChannelEntity &c : allChatChannels())
    if (c.slackChannel() && c.id() == message.channelId)
      return c;
  return std::nullopt;
}

QWidget *openMessage(const LinkedMessageEntity &message, QWidget *anchor) {
  const std::optional<MessageChannelEntity> channel = channelOf(message);
  if (channel)
    if (ProviderContainer *c = currentContainer()) {
      MessageSelectedEntity entry{*channel, message.threadId, message.messageId};
      c->read(messageSelectedProvider)->select(TabType::task, entry);
    }
  return openBeside(anchor, [channel, message](std::function<void()> close) -> QWidget * {
    MessageListScreenOptions o;
    o.tab = TabType::task;
    if (channel)
      o.channel = *channel;
    o.onClose = std::move(close);
    // Opens at the linked message (its thread for a reply), with the bar of
    // a conversation shown outside the chat tab.
    o.host.linkedMessage = message;
    return new MessageListScreen(std::move(o));
  });
}

} // namespace zarizo::TaskQuickView
