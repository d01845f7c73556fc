#pragma once

// What the settings window decides without any widget: which pages it lists
// and opens first, the keys of its list, the money string, and the choices
// of the General page and the time-zone picker.

#include "config/core/tab_type.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace zarizo {

struct LocalPrefEntity;

enum class PreferenceScreenType {
  general,
  integration,
  notification,
  home,
  mail,
  chat,
  calendar,
  feedback,
  privacy,
  terms,
  saved,
};

namespace PreferenceScreenTypeX {
// "general", "integration", ...: the id of the page's list entry.
QString name(PreferenceScreenType type);
// "PreferenceScreenType.general".
QString textForm(PreferenceScreenType type);
// The page's title; the money string goes into "Saved $...".
QString getTitle(PreferenceScreenType type, const QString &moneyString = QString());
// The icon-font glyph of the page; none for the community entry, which
// shows the Slack logo.
std::optional<char32_t> icon(PreferenceScreenType type);
// Whether the page is drawn in the theme's tertiary colour (else outline variant).
bool isTertiary(PreferenceScreenType type);
} // namespace PreferenceScreenTypeX

// The pages the window lists, in order: General, Integrations,
// Notifications, Home, then Mail, Chat and Calendar while such an account is
// connected. No record counts as no accounts.
std::vector<PreferenceScreenType> listedPreferenceTypes(const LocalPrefEntity *pref);

// The page the window opens on: the one asked for, else by the current tab.
PreferenceScreenType preferenceStartType(std::optional<PreferenceScreenType> initial, TabType tab);
// Its index in the listed pages; 0 (General) when it is not listed.
int preferenceInitialIndex(PreferenceScreenType start, const std::vector<PreferenceScreenType> &listed);

// The keys of one list entry: Ctrl and the digit of its position (1..9, 0
// for the tenth), and the arrow that moves to it from the selected entry.
struct PreferenceEntryKeys {
  std::optional<QChar> digit;
  bool up = false;
  bool down = false;
};
std::vector<PreferenceEntryKeys> preferenceEntryKeys(int count, std::optional<int> selected);

// The money saved as the window's "Saved $" title shows it: hours x the
// hourly wage (50 when none is stored, 0 without a record).
QString preferenceMoneyString(double savedHours, const LocalPrefEntity *pref);

// The General page's tab choices.
inline constexpr TabType kCustomizableTabs[] = {TabType::task, TabType::mail, TabType::messages,
                                                TabType::calendar};
// The tab order after the user flips tab: a hidden tab comes back at its
// fixed place (home, inbox, task, mail, messages, calendar), a shown one
// goes. removed tells which happened.
QList<TabType> toggledDesktopTabs(const QList<TabType> &current, TabType tab, bool *removed = nullptr);
// The usage event of flipping tab: "tab_mail_on", "tab_chat_off", ...
QString desktopTabEventName(TabType tab, bool shownAgain);

// "ann@example.com (Google)".
QString accountLine(const QString &email, const std::optional<QString> &provider);

inline constexpr double kTextSizeFactors[] = {0.8, 0.9, 1.0, 1.1, 1.2};
// The text-size button that shows the stored factor; none for any other factor.
std::optional<int> textSizeIndex(double factor);

// One row of the time-zone picker.
struct TimezoneItem {
  QString zoneName;
  QString city;
  QString region;
  QString gmtLabel;
  int offsetMinutes = 0;
  // The four texts above, lower-cased, one per line.
  QString searchText;
  bool operator==(const TimezoneItem &) const = default;
};
// "GMT+9:00", "GMT-3:30", "GMT+5:45", "GMT+0:00".
QString gmtLabelFor(int offsetSeconds);
TimezoneItem timezoneItemFor(const QString &zoneName, int offsetSeconds);
// Every zone of the database at that instant, by offset, then by city.
std::vector<TimezoneItem> buildTimezoneItems(const QDateTime &now);
// The same rows, kept for the process while every zone's offset stays what
// it was at the last build (a day at most): the pickers of one session share
// them.
std::shared_ptr<const std::vector<TimezoneItem>> timezoneItemsInForceAt(const QDateTime &now);
// Fills those rows on a worker thread when they are not kept for now, so
// that the picker of a page that offers one opens without reading the
// database on the UI thread.
void warmTimezoneItems(const QDateTime &now);
// The kept rows for now, without waiting: none while they are not kept or a
// worker is still building them.
std::shared_ptr<const std::vector<TimezoneItem>> keptTimezoneItems(const QDateTime &now);
// Hands the rows for now to done on the UI thread, built on a worker when
// they are not kept; never once context is gone.
void fetchTimezoneItems(const QDateTime &now, QObject *context,
                        std::function<void(std::shared_ptr<const std::vector<TimezoneItem>>)> done);
// Drops the kept rows (the next picker reads the database again).
void clearTimezoneItemsCache();
// The rows whose city, region, label or zone name contains the query
// (case-insensitive); all rows for an empty query.
std::vector<TimezoneItem> filterTimezones(const std::vector<TimezoneItem> &all, const QString &query);

} // namespace zarizo

namespace zarizo {

struct MailSignatureEntity;

// "Signature 1" for number 0.
QString signatureTitle(int number);
// The largest number plus one, or 0 for no signatures.
int nextSignatureNumber(const QList<MailSignatureEntity> &signatures);
// The account's default when it names an existing signature.
std::optional<int> defaultSignatureOf(const QMap<QString, int> &defaults, const QString &email,
                                      const QList<MailSignatureEntity> &signatures);

// The hidden channel list after hiding ids (appended, no id twice) or
// showing them again (removed, the rest in order).
QStringList excludedAfterHiding(const QStringList &current, const QStringList &ids);
QStringList excludedAfterShowing(const QStringList &current, const QStringList &ids);
// "All" or "Unread only".
QString unreadOnlyTitle(bool unreadOnly);

} // namespace zarizo
