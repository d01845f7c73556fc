#include "features/inbox/application/inbox_sample.h"

#include "config/core/asset_bundle.h"
#include "config/core/providers.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/sample/sample_state.h"
#include "features/inbox/domain/inbox_entity.h"
#include "features/mail/application/mail_sample.h"
#include "features/message/application/message_sample_data.h"
#include "features/message/domain/entities/slack_time.h"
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
  // As an account's own search: any case.
  const auto has = [&](const QString &text) { return text.contains(*query, Qt::CaseInsensitive); };
  const auto from = mail.from();
  return has(mail.subject().value_or(QString())) || has(mail.snippet().value_or(QString())) ||
         (from && (has(from->name.value_or(QString())) || has(from->address)));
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
  return !query || text.contains(*query, Qt::CaseInsensitive);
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

namespace {

// The messages of the sample conversations that pass keepMessage.
QList<MessageEntity> sampleMentions(std::optional<QDate> day, const std::optional<QString> &query) {
  QList<MessageEntity> out;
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
            out << message;
        } catch (const std::exception &) {
        }
      }
    }
  }
  return out;
}

// For each sample inbox row, by row id: how many calendar days the sample
// shifts moved its message, from the day its file dates it on to the day the
// inbox shows it. The mail and chat shifts follow the moment they were
// fixed, so this is not the same for every row, nor for every launch. The
// files are written in UTC days (a message's words and its slot's date
// alike); the shown day is the local one.
QHash<QString, qint64> daysMovedByRow() {
  QHash<QString, qint64> out;
  const auto daysBetween = [](const QDateTime &written, const QDateTime &shown) {
    return written.toUTC().date().daysTo(shown.toLocalTime().date());
  };
  const MailDateShift shown = MailDateShift::current();
  const MailDateShift asWritten;
  for (const MailFetchResultEntity &page : sampleMailPages(QStringLiteral("INBOX")))
    for (const MailEntity &row : page.messages)
      for (const MailEntity &mail : row.threads().value_or(QList<MailEntity>{row})) {
        const std::optional<QDateTime> written = mail.date(asWritten), at = mail.date(shown);
        if (written && at)
          out.insert(inbox_ids::mailRowId(mail.type(), mail.hostEmail(), mail.id().value_or(QString())),
                     daysBetween(*written, *at));
      }
  for (const MessageEntity &message : sampleMentions(std::nullopt, std::nullopt)) {
    const SlackMessageEntity &p = message.payload();
    try {
      const std::optional<QDateTime> at = message.createdAt();
      if (!p.ts || !at)
        continue;
      const QDateTime written = QDateTime::fromMSecsSinceEpoch(slackTsToMillis(*p.ts), Qt::LocalTime);
      out.insert(inbox_ids::messageRowId(p.team.value_or(QString()), p.channel.value_or(QString()), *p.ts),
                 daysBetween(written, *at));
    } catch (const std::exception &) {
    }
  }
  return out;
}

} // namespace

QCoro::Task<Result<MessageFetchResultEntity>> chats(std::optional<QDate> day, std::optional<QString> query) {
  MessageFetchResultEntity out;
  out.hasMore = false;
  out.messages = sampleMentions(day, query);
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
  // A slot is written beside its message, on the sample's own days, as the
  // message's words name it ("tomorrow at 10": the next day, 10:00). It moves
  // with its message by whole days and keeps its hour, so that it stays the
  // time the words name from the day the message is shown, at whatever hour
  // the shifts were fixed. A slot of no sample message moves with the tasks.
  const qint64 shift = dateOffset().count();
  const QHash<QString, qint64> daysMoved = daysMovedByRow();
  for (const Json &item : file) {
    try {
      InboxSuggestionEntity s = InboxSuggestionEntity::fromJson(OrderedJson::parse(item.dump()));
      if (s.target_date && !s.is_asap.value_or(false)) {
        const auto moved = daysMoved.constFind(s.id);
        if (moved == daysMoved.cend()) {
          s.target_date = s.target_date->addMSecs(shift);
        } else {
          const QDateTime written = s.target_date->toLocalTime();
          s.target_date = QDateTime(written.date().addDays(*moved), written.time());
        }
      }
      out.push_back(std::move(s));
    } catch (const std::exception &) {
    }
  }
  co_return out;
}

} // namespace zarizo::inbox_sample
