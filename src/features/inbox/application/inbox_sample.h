#pragma once

#include "features/inbox/domain/inbox_suggestion_entity.h"
#include "features/mail/domain/mail_datasource.h"
#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_member_entity.h"
#include "features/message/domain/entities/state/message_fetch_result_entity.h"
#include "platform/result/result.h"

#include <QCoro/QCoroTask>
#include <QDate>

#include <optional>
#include <vector>

// The inbox shown while nobody is signed in: the sample mailboxes and chat
// workspaces in the shapes the real sources answer with, and the sample
// triage. Nothing here writes anywhere.
namespace zarizo::inbox_sample {

// Workspace id -> its sample conversations.
QMap<QString, QList<MessageChannelEntity>> channels();
// The members of both sample workspaces.
QList<MessageMemberEntity> members();

// At once: the samples are on this machine, and a pause standing for a
// network read only left the home inbox blank for a second at every start.
// The inbox mails of both sample accounts, kept by day (the calendar day of the shifted
// date) or, without a day, by the query in subject, preview or sender.
QCoro::Task<Result<MailPageMap>> mails(std::optional<QDate> day, std::optional<QString> query);
// Likewise the chat messages that mention the workspace's sample user.
QCoro::Task<Result<MessageFetchResultEntity>> chats(std::optional<QDate> day, std::optional<QString> query);
// "assets/mock/suggestions.json". Each target date moves with the message it
// belongs to by whole days, keeping its time of day: it stays the day and
// hour the message's words name from the day the message is shown.
QCoro::Task<std::vector<InboxSuggestionEntity>> suggestions();

// The rules on their own.
bool keepMail(const MailEntity &mail, std::optional<QDate> day, const std::optional<QString> &query);
bool keepMessage(const MessageEntity &message, const QString &meId, std::optional<QDate> day,
                 const std::optional<QString> &query);

} // namespace zarizo::inbox_sample
