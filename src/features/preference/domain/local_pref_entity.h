#pragma once

#include "config/core/tab_type.h"
#include "features/preference/domain/local_pref_types.h"
#include "features/preference/domain/o_auth_entity.h"
#include "platform/json/json.h"
#include "platform/json/record_fields.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarizo {

// One quick link of the side bar: "title", "link" and "favicon", each of which
// may be null.
using QuickLink = QMap<QString, std::optional<QString>>;

// The per-device preferences, stored as one JSON text under the cache key
// "pref". Every field is optional; an unset field is left out of the JSON
// and its readers apply their default (the pref accessors below, or at the
// place of use). Lists compare by content and order, maps by content.
struct LocalPrefEntity {
  // Every field has an initializer so that designated initializers
  // ({.hourlyWage = 60}) name only what they set.
  std::optional<ThemeMode> themeMode = {};
  std::optional<int> calendarTypeIndex = {};
  std::optional<double> initialCalendarScale = {};
  std::optional<double> devicePixelRatio = {};
  std::optional<QStringList> lastUsedCalendarIds = {};
  std::optional<QList<OAuthEntity>> calendarOAuths = {};
  std::optional<QList<OAuthEntity>> mailOAuths = {};
  std::optional<QList<OAuthEntity>> messengerOAuths = {};
  std::optional<QStringList> excludedCalendarIds = {};
  std::optional<QStringList> frequentlyUsedEmojiIds = {};
  std::optional<bool> isMessageIntegrationTutorialCompleted = {};
  std::optional<QMap<QString, QString>> notificationPayload = {};
  std::optional<double> mailSidebarWidth = {};
  std::optional<double> mailListWidth = {};
  std::optional<double> messageChannelWidth = {};
  std::optional<double> messageReplyWidth = {};
  std::optional<TabBarDisplayType> tabBarDisplayType = {};
  std::optional<double> inboxListWidth = {};
  std::optional<int> inboxCalendarTypeIndex = {};
  std::optional<QStringList> inboxExcludedCalendarIds = {};
  std::optional<double> inboxInitialCalendarScale = {};
  std::optional<bool> showTasksOnHomeTab = {};
  std::optional<QStringList> hiddenTaskColorsOnHomeTab = {};
  std::optional<InboxLastCreateEventType> inboxLastCreateEventType = {};
  std::optional<bool> showTaskNotification = {};
  std::optional<QMap<QString, bool>> showCalendarNotifications = {};
  std::optional<QMap<QString, MailNotificationFilterType>> mailNotificationFilterTypes = {};
  std::optional<QMap<QString, QStringList>> mailNotificationFilterLabelIds = {};
  std::optional<QMap<QString, MessagNotificationFilterType>> messageDmNotificationFilterTypes = {};
  std::optional<QMap<QString, MessagNotificationFilterType>> messageChannelNotificationFilterTypes = {};
  std::optional<bool> allDayPanelExpanded = {};
  std::optional<QList<TabType>> desktopTabValuesV2 = {};
  std::optional<QList<TabType>> mobileTabValuesV2 = {};
  std::optional<double> taskSidebarWidth = {};
  std::optional<double> taskDetailWidth = {};
  std::optional<double> hourlyWage = {};
  std::optional<double> totalSavedTime = {};
  std::optional<QMap<QString, std::optional<QString>>> googleConnectionSyncToken = {};
  std::optional<QList<QuickLink>> quickLinks = {};
  std::optional<bool> hideUnreadIndicator = {};
  std::optional<InboxSuggestionSortType> inboxSuggestionSortType = {};
  std::optional<InboxSuggestionFilterType> inboxSuggestionFilterType = {};
  std::optional<bool> createTaskFromMailTutorialDone = {};
  std::optional<TimeSavedViewType> lastTimeSavedViewType = {};
  std::optional<QString> lastOpenedChatChannelId = {};
  std::optional<bool> oAuthDisconnectedIgnored = {};
  std::optional<double> textScaler = {};
  std::optional<QString> defaultTimezone = {};
  std::optional<QString> secondaryTimezone = {};
  std::optional<QString> homeDefaultTimezone = {};
  std::optional<QString> homeSecondaryTimezone = {};

  // copyWith arguments: a Patch left alone keeps the field, `= std::nullopt`
  // clears it, a value replaces it.
  struct Changes {
    Patch<ThemeMode> themeMode;
    Patch<int> calendarTypeIndex;
    Patch<double> initialCalendarScale;
    Patch<double> devicePixelRatio;
    Patch<QStringList> lastUsedCalendarIds;
    Patch<QList<OAuthEntity>> calendarOAuths;
    Patch<QList<OAuthEntity>> mailOAuths;
    Patch<QList<OAuthEntity>> messengerOAuths;
    Patch<QStringList> excludedCalendarIds;
    Patch<QStringList> frequentlyUsedEmojiIds;
    Patch<bool> isMessageIntegrationTutorialCompleted;
    Patch<QMap<QString, QString>> notificationPayload;
    Patch<double> mailSidebarWidth;
    Patch<double> mailListWidth;
    Patch<double> messageChannelWidth;
    Patch<double> messageReplyWidth;
    Patch<TabBarDisplayType> tabBarDisplayType;
    Patch<double> inboxListWidth;
    Patch<int> inboxCalendarTypeIndex;
    Patch<QStringList> inboxExcludedCalendarIds;
    Patch<double> inboxInitialCalendarScale;
    Patch<bool> showTasksOnHomeTab;
    Patch<QStringList> hiddenTaskColorsOnHomeTab;
    Patch<InboxLastCreateEventType> inboxLastCreateEventType;
    Patch<bool> showTaskNotification;
    Patch<QMap<QString, bool>> showCalendarNotifications;
    Patch<QMap<QString, MailNotificationFilterType>> mailNotificationFilterTypes;
    Patch<QMap<QString, QStringList>> mailNotificationFilterLabelIds;
    Patch<QMap<QString, MessagNotificationFilterType>> messageDmNotificationFilterTypes;
    Patch<QMap<QString, MessagNotificationFilterType>> messageChannelNotificationFilterTypes;
    Patch<bool> allDayPanelExpanded;
    Patch<QList<TabType>> desktopTabValuesV2;
    Patch<QList<TabType>> mobileTabValuesV2;
    Patch<double> taskSidebarWidth;
    Patch<double> taskDetailWidth;
    Patch<double> hourlyWage;
    Patch<double> totalSavedTime;
    Patch<QMap<QString, std::optional<QString>>> googleConnectionSyncToken;
    Patch<QList<QuickLink>> quickLinks;
    Patch<bool> hideUnreadIndicator;
    Patch<InboxSuggestionSortType> inboxSuggestionSortType;
    Patch<InboxSuggestionFilterType> inboxSuggestionFilterType;
    Patch<bool> createTaskFromMailTutorialDone;
    Patch<TimeSavedViewType> lastTimeSavedViewType;
    Patch<QString> lastOpenedChatChannelId;
    Patch<bool> oAuthDisconnectedIgnored;
    Patch<double> textScaler;
    Patch<QString> defaultTimezone;
    Patch<QString> secondaryTimezone;
    Patch<QString> homeDefaultTimezone;
    Patch<QString> homeSecondaryTimezone;
  };
  LocalPrefEntity copyWith(const Changes &changes) const;
  // Every field that `given` sets replaces this record's; unset ones keep it.
  // Collections are replaced whole, never merged element by element.
  LocalPrefEntity mergedWith(const LocalPrefEntity &given) const;

  // Strict reader: a value of the wrong JSON type, a null inside a list or
  // a map that may not hold one, or a text that is no value name of its enum
  // throws JsonFormatError; undeclared keys are skipped.
  static LocalPrefEntity fromJson(const Json &json);
  // Keys in declaration order; unset fields are left out.
  Json toJson() const;
  // "LocalPrefEntity(themeMode: ..., ...)"; connected accounts appear with
  // their credentials masked.
  QString toString() const;

  bool operator==(const LocalPrefEntity &) const = default;

  // Accessors that never give null.
  int prefCalendarTypeIndex() const { return calendarTypeIndex.value_or(6); }
  int prefInboxCalendarTypeIndex() const { return inboxCalendarTypeIndex.value_or(6); }
  QList<TabType> prefDesktopTabValuesV2() const;
  QList<TabType> prefMobileTabValuesV2() const;
  QStringList prefExcludedCalendarIds() const { return excludedCalendarIds.value_or(QStringList()); }
  QStringList prefInboxExcludedCalendarIds() const {
    return inboxExcludedCalendarIds.value_or(QStringList());
  }
  QStringList prefLastUsedCalendarIds() const { return lastUsedCalendarIds.value_or(QStringList()); }
  QStringList prefFrequentlyUsedEmojiIds() const { return frequentlyUsedEmojiIds.value_or(QStringList()); }
  QMap<QString, bool> prefShowCalendarNotifications() const {
    return showCalendarNotifications.value_or(QMap<QString, bool>());
  }
  QMap<QString, MailNotificationFilterType> prefMailNotificationFilterTypes() const {
    return mailNotificationFilterTypes.value_or(QMap<QString, MailNotificationFilterType>());
  }
  QMap<QString, QStringList> prefMailNotificationFilterLabelIds() const {
    return mailNotificationFilterLabelIds.value_or(QMap<QString, QStringList>());
  }
  QMap<QString, MessagNotificationFilterType> prefMessageDmNotificationFilterTypes() const {
    return messageDmNotificationFilterTypes.value_or(QMap<QString, MessagNotificationFilterType>());
  }
  QMap<QString, MessagNotificationFilterType> prefMessageChannelNotificationFilterTypes() const {
    return messageChannelNotificationFilterTypes.value_or(QMap<QString, MessagNotificationFilterType>());
  }
};

} // namespace zarizo
