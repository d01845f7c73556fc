#pragma once

#include "features/auth/domain/mail_signature_entity.h"
#include "features/auth/domain/user_entity_types.h"
#include "features/common/task_domain/task_reminder_option_type.h"
#include "platform/json/json.h"
#include "platform/json/record_fields.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarizo {

// One quick link of the side bar: "title", "link" and "favicon", each of which
// may be null.
using QuickLink = QMap<QString, std::optional<QString>>;

// The signed-in user's profile and the settings that follow the user from
// device to device; its JSON form is the backend's "users" row. Every field
// but `id` is optional and a null field is never written. Maps compare by
// content, whatever their key order; lists by content and order.
struct UserEntity {
  // The id of the signed-out placeholder user.
  static constexpr const char *fakeUserId = "fake";

  QString id;
  std::optional<QString> name;
  std::optional<QString> email;
  std::optional<QString> avatarUrl;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  std::optional<int> badge;
  std::optional<QMap<QString, QString>> mailColors;
  std::optional<QList<MailSignatureEntity>> mailSignatures;
  std::optional<QMap<QString, int>> defaultSignatures;
  std::optional<QMap<QString, MailInboxFilterType>> mailInboxFilterTypes;
  std::optional<QMap<QString, QStringList>> mailInboxFilterLabelIds;
  std::optional<QMap<QString, MessageInboxFilterType>> messageDmInboxFilterTypes;
  std::optional<QMap<QString, MessageInboxFilterType>> messageChannelInboxFilterTypes;
  std::optional<QString> taskColorHex;
  std::optional<int> taskDefaultDurationInMinutes;
  std::optional<InboxCalendarActionType> inboxCalendarDoubleClickActionType;
  std::optional<InboxCalendarActionType> inboxCalendarDragActionType;
  std::optional<InboxCalendarActionType> inboxFloatingButtonActionType;
  std::optional<TaskReminderOptionType> defaultTaskReminderType;
  std::optional<TaskReminderOptionType> defaultAllDayTaskReminderType;
  std::optional<CompletedTaskOptionType> completedTaskOptionType;
  std::optional<int> homeCalendarWeekViewStartWeekday;
  std::optional<QString> homeCalendarDefaultCalendarId;
  std::optional<int> homeCalendarDefaultDurationInMinutes;
  std::optional<bool> showUnreadChannelsOnly;
  std::optional<bool> showUnreadDmsOnly;
  std::optional<SortChannelType> sortChannelType;
  std::optional<QStringList> excludedChannelIds;
  std::optional<MailPrefSwipeActionType> mailSwipeRightActionType;
  std::optional<MailPrefSwipeActionType> mailSwipeLeftActionType;
  std::optional<MailContentThemeType> mailContentThemeType;
  std::optional<int> firstDayOfWeek;
  std::optional<int> weekViewStartWeekday;
  std::optional<int> defaultDurationInMinutes;
  std::optional<QString> defaultCalendarId;
  std::optional<QMap<QString, QString>> lastGmailHistoryIds;
  std::optional<UpdateChannel> updateChannel;
  std::optional<bool> taskCompletionSound;
  std::optional<bool> mobileAppOpened;
  std::optional<bool> desktopAppOpened;
  std::optional<QList<QuickLink>> quickLinks;
  std::optional<bool> includeConferenceLinkOnHomeTab;
  std::optional<bool> includeConferenceLinkOnCalendarTab;
  std::optional<QList<UserTutorialType>> userTutorialDoneList;

  // copyWith arguments: a Patch left alone keeps the field, `= std::nullopt`
  // clears it. The id cannot be cleared: a null id keeps the current one.
  struct Changes {
    std::optional<QString> id;
    Patch<QString> name;
    Patch<QString> email;
    Patch<QString> avatarUrl;
    Patch<QDateTime> createdAt;
    Patch<QDateTime> updatedAt;
    Patch<int> badge;
    Patch<QMap<QString, QString>> mailColors;
    Patch<QList<MailSignatureEntity>> mailSignatures;
    Patch<QMap<QString, int>> defaultSignatures;
    Patch<QMap<QString, MailInboxFilterType>> mailInboxFilterTypes;
    Patch<QMap<QString, QStringList>> mailInboxFilterLabelIds;
    Patch<QMap<QString, MessageInboxFilterType>> messageDmInboxFilterTypes;
    Patch<QMap<QString, MessageInboxFilterType>> messageChannelInboxFilterTypes;
    Patch<QString> taskColorHex;
    Patch<int> taskDefaultDurationInMinutes;
    Patch<InboxCalendarActionType> inboxCalendarDoubleClickActionType;
    Patch<InboxCalendarActionType> inboxCalendarDragActionType;
    Patch<InboxCalendarActionType> inboxFloatingButtonActionType;
    Patch<TaskReminderOptionType> defaultTaskReminderType;
    Patch<TaskReminderOptionType> defaultAllDayTaskReminderType;
    Patch<CompletedTaskOptionType> completedTaskOptionType;
    Patch<int> homeCalendarWeekViewStartWeekday;
    Patch<QString> homeCalendarDefaultCalendarId;
    Patch<int> homeCalendarDefaultDurationInMinutes;
    Patch<bool> showUnreadChannelsOnly;
    Patch<bool> showUnreadDmsOnly;
    Patch<SortChannelType> sortChannelType;
    Patch<QStringList> excludedChannelIds;
    Patch<MailPrefSwipeActionType> mailSwipeRightActionType;
    Patch<MailPrefSwipeActionType> mailSwipeLeftActionType;
    Patch<MailContentThemeType> mailContentThemeType;
    Patch<int> firstDayOfWeek;
    Patch<int> weekViewStartWeekday;
    Patch<int> defaultDurationInMinutes;
    Patch<QString> defaultCalendarId;
    Patch<QMap<QString, QString>> lastGmailHistoryIds;
    Patch<UpdateChannel> updateChannel;
    Patch<bool> taskCompletionSound;
    Patch<bool> mobileAppOpened;
    Patch<bool> desktopAppOpened;
    Patch<QList<QuickLink>> quickLinks;
    Patch<bool> includeConferenceLinkOnHomeTab;
    Patch<bool> includeConferenceLinkOnCalendarTab;
    Patch<QList<UserTutorialType>> userTutorialDoneList;
  };
  UserEntity copyWith(const Changes &changes) const;

  // Strict reader: a missing or non-text "id", a value of the wrong JSON
  // type, an unparsable date or a text that is no wire name of its enum
  // throws JsonFormatError. Undeclared keys are skipped.
  static UserEntity fromJson(const Json &json);
  // Keys in declaration order; null fields are left out.
  Json toJson() const;
  // "UserEntity(id: ..., name: ..., ...)", for logs.
  QString toString() const;

  bool operator==(const UserEntity &) const = default;

  bool isSignedIn() const { return id != QLatin1String(fakeUserId); }

  // Getters that give the readers' default in place of null.
  QMap<QString, QString> userMailColors() const { return mailColors.value_or(QMap<QString, QString>()); }
  QList<MailSignatureEntity> userMailSignatures() const {
    return mailSignatures.value_or(QList<MailSignatureEntity>());
  }
  QMap<QString, int> userDefaultSignatures() const {
    return defaultSignatures.value_or(QMap<QString, int>());
  }
  QMap<QString, MailInboxFilterType> userMailInboxFilterTypes() const {
    return mailInboxFilterTypes.value_or(QMap<QString, MailInboxFilterType>());
  }
  QMap<QString, QStringList> userMilInboxFilterLabelIds() const {
    return mailInboxFilterLabelIds.value_or(QMap<QString, QStringList>());
  }
  QMap<QString, MessageInboxFilterType> userMessageDmInboxFilterTypes() const {
    return messageDmInboxFilterTypes.value_or(QMap<QString, MessageInboxFilterType>());
  }
  QMap<QString, MessageInboxFilterType> userMessageChannelInboxFilterTypes() const {
    return messageChannelInboxFilterTypes.value_or(QMap<QString, MessageInboxFilterType>());
  }
  QStringList userExcludedChannelIds() const { return excludedChannelIds.value_or(QStringList()); }
  QList<UserTutorialType> tutorialDoneList() const {
    return userTutorialDoneList.value_or(QList<UserTutorialType>());
  }
  // "#f44336" (material red) when unset.
  QString userTaskColorHex() const;
  // nullopt when unset or empty.
  std::optional<QString> userDefaultCalendarId() const;
  std::optional<QString> userHomeCalendarDefaultCalendarId() const;

  bool timeSavedTutorialDone() const { return hasTutorial(UserTutorialType::timeSaved); }
  bool timeSavedShareTutorialDone() const { return hasTutorial(UserTutorialType::timeSavedShare); }
  bool desktopInboxDragTutorialDone() const { return hasTutorial(UserTutorialType::desktopInboxDrag); }
  bool desktopInboxFilterTutorialDone() const { return hasTutorial(UserTutorialType::desktopInboxFilter); }
  bool desktopGcalPermissionTutorialDone() const {
    return hasTutorial(UserTutorialType::desktopGcalPermission);
  }
  bool mobileGcalPermissionTutorialDone() const {
    return hasTutorial(UserTutorialType::mobileGcalPermission);
  }
  bool desktopGmailPermissionTutorialDone() const {
    return hasTutorial(UserTutorialType::desktopGmailPermission);
  }

  // Days with the account, counting today: 366 for the placeholder, 1 without
  // createdAt, else whole days since createdAt (by the process clock) plus 1.
  int userTotalDays() const;

private:
  bool hasTutorial(UserTutorialType type) const {
    return userTutorialDoneList && userTutorialDoneList->contains(type);
  }
};

// The signed-in test on a bare user id.
namespace StringX {
inline bool isSignedIn(const QString &userId) {
  return userId != QLatin1String(UserEntity::fakeUserId);
}
} // namespace StringX

} // namespace zarizo
