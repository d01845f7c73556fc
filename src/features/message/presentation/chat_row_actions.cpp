#include "features/message/presentation/chat_row_actions.h"

#include "config/core/download_bytes.h"
#include "config/core/providers.h"
#include "features/common/api/o_auth_token_adapter.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/utils/toast_service.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/presentation/chat_media_fetch.h"
#include "features/message/presentation/message_audio_widget.h"
#include "features/message/presentation/message_widget.h"
#include "features/preference/application/local_pref_controller.h"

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

QNetworkAccessManager *chatNetwork() {
  static QNetworkAccessManager *network = new QNetworkAccessManager(qApp);
  return network;
}

Credentials workspaceCredentials(const QString &team) {
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      if (const LocalPrefEntity *pref = prefs->current())
        for (const OAuthEntity &account : pref->messengerOAuths.value_or(QList<OAuthEntity>()))
          if (account.teamId() == team)
            return OAuthTokens::credentialsOf(account);
  return Credentials();
}

QCoro::Task<void> downloadChatFile(QString team, QUrl url, QString name) {
  ChatMediaFetcher fetcher(chatNetwork(), workspaceCredentials(team));
  const std::optional<QByteArray> bytes = co_await fetcher.fetch(url, ChatMediaKind::file);
  if (!bytes) {
    Utils::showToast(ToastModel::text(QStringLiteral("The file could not be downloaded")));
    co_return;
  }
  // Built outside the co_await: GCC 12 cannot keep an initializer list there.
  QList<QByteArray> contents;
  contents.append(*bytes);
  QStringList names;
  names.append(name);
  co_await downloadBytes(std::move(contents), std::move(names));
}

} // namespace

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
    const QString name = chatDownloadName(p.name.value_or(QString()));
    auto t = downloadChatFile(team, url, name);
    Q_UNUSED(t);
  };
  row->setAudioPlayerFactory([guard](const MessageFileEntity &file) -> QWidget * {
    if (!guard)
      return nullptr;
    auto *player = new MessageAudioWidget(file, workspaceCredentials(guard->data().channel.teamId()));
    QObject::connect(player, &MessageAudioWidget::downloadRequested, guard.data(),
                     [guard](const MessageFileEntity &f) {
                       if (guard && guard->onDownloadFile)
                         guard->onDownloadFile(f);
                     });
    return player;
  });
  row->onMoveToChannel = [actions](const QString &id) {
    if (actions.onMoveToChannel)
      actions.onMoveToChannel(id);
  };
}

} // namespace zarizo
