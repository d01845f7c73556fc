#include "features/inbox/application/inbox_sample.h"

#include "config/core/asset_bundle.h"
#include "config/core/providers.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/sample/sample_state.h"
#include "features/mail/application/mail_sample.h"
#include "features/message/application/message_sample_data.h"
#include "platform/async/clock.h"
#include "platform/json/json.h"

namespace zarizo::inbox_sample {

namespace {

// The sample user of each workspace: the chat's own member table names them.
QString meOf(const QString &teamId) {
  if (teamId == QLatin1String(SampleWorkspace::firstId))
    return QStringLiteral("U0ZME");
  if (teamId == QLatin1String(SampleWorkspace::secondId))
    return QStringLiteral("U0VME");
  return QString();
}

} // namespace

QMap<QString, QList<MessageChannelEntity>> channels() {
  return message_sample::sampleChannels();
}

QList<MessageMemberEntity> members() {
  // One set of people across every tab: the chat's.
  return message_sample::sampleMembers();
}

bool keepMail(const MailEntity &mail, std::optional<QDate> day, const std::optional<QString> &query) {
  if (!mail.labelIds().value_or(QStringList()).contains(QStringLiteral("INBOX")))
    return false;
  if (day)
    return mail.date().value_or(Clock::instance().now()).date() == *day;
  if (!query)
    return true;
  const auto from = mail.from();
  return mail.subject().value_or(QString()).contains(*query) ||
         mail.snippet().value_or(QString()).contains(*query) ||
         (from && (from->name.value_or(QString()).contains(*query) || from->address.contains(*query)));
}

bool keepMessage(const MessageEntity &message, const QString &meId, std::optional<QDate> day,
                 const std::optional<QString> &query) {
  const QString text = message.text().value_or(QString());
  if (meId.isEmpty() || !text.contains(QStringLiteral("<@") + meId + QLatin1Char('>')))
    return false;
  if (day) {
    std::optional<QDateTime> at;
    try {
      at = message.createdAt();
    } catch (...) {
    }
    return at.value_or(Clock::instance().now()).date() == *day;
  }
  return !query || text.contains(*query);
}

QCoro::Task<Result<MailPageMap>> mails(std::optional<QDate> day, std::optional<QString> query) {
  MailPageMap out;
  // As the run left the sample mailbox: mail archived or trashed in the
  // mail tab has left the inbox here too.
  ProviderContainer *container = currentContainer();
  const std::shared_ptr<SampleMailEdits> edits =
      container ? container->read(sampleMailEditsProvider) : nullptr;
  const MailPageMap pages = sampleMailPages(QStringLiteral("INBOX"), edits.get());
  for (auto it = pages.begin(); it != pages.end(); ++it) {
    MailFetchResultEntity page;
    for (const MailEntity &m : it.value().messages)
      if (keepMail(m, day, query))
        page.messages << m;
    page.hasMore = false;
    out.insert(it.key(), page);
  }
  co_return out;
}

QCoro::Task<Result<MessageFetchResultEntity>> chats(std::optional<QDate> day, std::optional<QString> query) {
  MessageFetchResultEntity out;
  out.hasMore = false;
  const auto all = channels();
  for (auto it = all.begin(); it != all.end(); ++it) {
    const QString team = it.key();
    const QString me = meOf(team);
    for (const MessageChannelEntity &channel : it.value()) {
      Json file;
      try {
        file = json::parse(AssetBundle::instance().loadBytes(message_sample::pagePath(team, channel.id())));
      } catch (const std::exception &) {
        continue; // a conversation without a sample page
      }
      if (!file.contains("messages") || !file["messages"].is_array())
        continue;
      for (const Json &m : file["messages"]) {
        try {
          SlackMessageEntity payload = SlackMessageEntity::fromJson(m);
          payload.channel = channel.id();
          payload.team = team;
          MessageEntity message(std::move(payload));
          if (keepMessage(message, me, day, query))
            out.messages << message;
        } catch (const std::exception &) {
        }
      }
    }
  }
  co_return out;
}

QCoro::Task<std::vector<InboxSuggestionEntity>> suggestions() {
  std::vector<InboxSuggestionEntity> out;
  Json file;
  try {
    file = json::parse(AssetBundle::instance().loadBytes(QStringLiteral("assets/mock/suggestions.json")));
  } catch (const std::exception &) {
    co_return out;
  }
  if (!file.is_array())
    co_return out;
  const qint64 shift = dateOffset().count();
  for (const Json &item : file) {
    try {
      InboxSuggestionEntity s = InboxSuggestionEntity::fromJson(OrderedJson::parse(item.dump()));
      if (s.target_date && !s.is_asap.value_or(false))
        s.target_date = s.target_date->addMSecs(shift);
      out.push_back(std::move(s));
    } catch (const std::exception &) {
    }
  }
  co_return out;
}

} // namespace zarizo::inbox_sample
