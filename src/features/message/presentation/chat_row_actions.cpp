#include "features/message/presentation/chat_row_actions.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "config/core/download_bytes.h"
#include "config/core/providers.h"
#include "features/calendar/presentation/widgets/task_editor_dates.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/utils/toast_service.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/presentation/chat_media_fetch.h"
#include "features/message/presentation/message_audio_widget.h"
#include "features/message/presentation/message_media_viewers.h"
#include "features/message/presentation/message_widget.h"
#include "features/preference/api/o_auth_token_adapter.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/async/clock.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace zarizo {

namespace {

MessageAction::ExistingLists listsOf(ProviderContainer &c, bool inThread) {
  if (!inThread)
    return MessageAction::existingIn(c);
  return [&c](TabType tab) { return c.readIfExists(messageReplyListControllerProvider(tab)); };
}

QCoro::Task<void> downloadChatFile(QString team, QUrl url, QString name, std::optional<QString> extension) {
  co_await proxyDownload(std::move(extension), std::move(name), chatWorkspaceCredentials(team),
                         std::move(url));
}

std::optional<QDateTime> createdAtOf(const MessageEntity &m) {
  try {
    return m.createdAt();
  } catch (...) {
    return std::nullopt;
  }
}

// Under the bar's create-task button, inside the window.
void openCreateTaskPopup(MessageWidget *row, TabType tab) {
  MessageActionOptions *bar = row->actionBar();
  QWidget *anchor = bar ? static_cast<QWidget *>(bar) : row;
  const QRect button =
      bar ? bar->actionRect(MessageBarAction::createTask) : QRect(row->width() - 40, 0, 0, 0);
  const QPoint below = anchor->mapTo(anchor->window(), button.bottomLeft() + QPoint(0, 4));
  const MessageChannelListEnv env = MessageChannelListEnv::withDefaults({}, currentContainer());
  ContextMenuRequest request;
  request.child = new InboxSimpleTaskCreateWidget(
      messageTaskParams(row->data(), tab, Clock::instance().now(), env.user().taskDefaultDurationInMinutes));
  request.context = row;
  request.position = QPointF(below);
  request.borderRadius = 6;
  request.width = 300;
  request.hideShadow = true;
  request.backgroundColor = QColor(Qt::transparent);
  request.barrierDismissible = true;
  QPointer<ContextMenu> menu = ContextMenuZone::showContextMenu(std::move(request));
  if (menu)
    row->holdPopup(menu.data(), QStringLiteral("task"), [menu] {
      if (menu)
        menu->dismiss();
    });
}

} // namespace

LinkedMessageEntity messageTaskLink(const MessageRowData &row, const QDateTime &now) {
  const MessageEntity &m = row.message;
  const auto &p = m.payload();
  const MessageChannelEntity &channel = row.channel;
  const auto &slack = channel.slackChannel();
  const QString user = p.user.value_or(QString());
  const auto sender = getMemberFromUserId(row.context.members, user);
  LinkedMessageEntity link;
  link.teamId = channel.teamId();
  link.channelId = slack ? slack->id.value_or(QString()) : QString();
  link.userId = user;
  link.messageId = p.ts.value_or(QString());
  link.threadId = p.threadTs.value_or(QString());
  link.userName = sender ? sender->displayName().value_or(QString()) : QString();
  link.channelName = channel.customName().value_or(QString());
  link.type = MessageEntityType::slack;
  link.date = createdAtOf(m).value_or(now);
  link.link = p.link;
  link.pageToken = m.pageToken();
  link.isDm = slack ? slack->isIm.value_or(false) : false;
  link.isGroupDm = slack ? slack->isMpim.value_or(false) : false;
  link.isChannel = channel.isChannel();
  link.isUserTagged = m.isUserTagged(row.context.groups, row.context.members, channel.meId());
  link.isMe = !user.isEmpty() && user == channel.meId();
  return link;
}

InboxSimpleTaskCreateParams messageTaskParams(const MessageRowData &row, TabType tab, const QDateTime &now,
                                              std::optional<int> defaultDurationMinutes) {
  InboxSimpleTaskCreateParams params;
  params.isEvent = false;
  params.isAllDay = true;
  params.startDate = TaskEditorDates::nextQuarter(now);
  params.endDate = params.startDate.addSecs(60 * qint64(defaultDurationMinutes.value_or(60)));
  params.tab = tab;
  params.calendarTaskEditSourceType = CalendarTaskEditSourceType::message;
  params.title = row.message.toSnippet(row.channel, row.context);
  params.linkedMessage = messageTaskLink(row, now);
  return params;
}

Credentials chatWorkspaceCredentials(const QString &team) {
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      if (const LocalPrefEntity *pref = prefs->current())
        for (const OAuthEntity &account : pref->messengerOAuths.value_or(QList<OAuthEntity>()))
          if (account.teamId() == team)
            return OAuthTokens::credentialsOf(account);
  return Credentials();
}

void wireMessageWidget(MessageWidget *row, const ChatRowActions &actions) {
  QPointer<MessageWidget> guard(row);
  row->onToggleReaction = [guard, actions](const QString &name, bool remove) {
    ProviderContainer *c = currentContainer();
    if (!guard || !c)
      return;
    const MessageEntity message = guard->data().message;
    const QString me = guard->data().channel.meId();
    auto lists = listsOf(*c, actions.inThread);
    auto t = remove ? MessageAction::removeReaction(lists, name, message, actions.tab, me)
                    : MessageAction::addReaction(lists, name, message, actions.tab, me);
    Q_UNUSED(t);
  };
  // The action bar has asked already (its menu entry and Ctrl+D).
  row->onDelete = [guard, actions] {
    ProviderContainer *c = currentContainer();
    if (!guard || !c)
      return;
    auto t = MessageAction::deleteMessage(listsOf(*c, actions.inThread), guard->data().message, actions.tab);
    Q_UNUSED(t);
  };
  row->onEdit = [guard, actions] {
    if (guard && actions.onEdit)
      actions.onEdit(guard->data().message);
  };
  row->onOpenThread = [guard, actions] {
    if (guard && actions.onOpenThread)
      actions.onOpenThread(guard->data().message);
  };
  row->onDownloadFile = [guard](const MessageFileEntity &file) {
    if (!guard)
      return;
    const QString team = guard->data().channel.teamId();
    const auto &p = file.payload();
    const QUrl url(p.urlPrivateDownload.value_or(p.urlPrivate.value_or(QString())));
    auto t = downloadChatFile(team, url, p.name.value_or(QString()), file.filetype());
    Q_UNUSED(t);
  };
  row->setAudioPlayerFactory([guard](const MessageFileEntity &file) -> QWidget * {
    if (!guard)
      return nullptr;
    auto *player = new MessageAudioWidget(file, chatWorkspaceCredentials(guard->data().channel.teamId()));
    QObject::connect(player, &MessageAudioWidget::downloadRequested, guard.data(),
                     [guard](const MessageFileEntity &f) {
                       if (guard && guard->onDownloadFile)
                         guard->onDownloadFile(f);
                     });
    return player;
  });
  row->mediaCredentials = [guard]() -> Credentials {
    return guard ? chatWorkspaceCredentials(guard->data().channel.teamId()) : Credentials();
  };
  row->onOpenMedia = [guard, actions](const MessageFileEntity &file,
                                      const QList<MessageFileEntity> &gallery) {
    if (!guard)
      return;
    const Credentials credentials = chatWorkspaceCredentials(guard->data().channel.teamId());
    if (file.isVideo())
      openMessageVideoViewer(file, credentials, actions.tab);
    else
      openMessageImageViewer(file, gallery, true, QString(), QSize(), credentials, actions.tab);
  };
  row->onCreateTask = [guard, actions] {
    if (guard)
      openCreateTaskPopup(guard.data(), actions.tab);
  };
  row->onMoveToChannel = [actions](const QString &id) {
    if (actions.onMoveToChannel)
      actions.onMoveToChannel(id);
  };
}

} // namespace zarizo
