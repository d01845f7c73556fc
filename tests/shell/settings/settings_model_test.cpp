#include "features/auth/domain/mail_signature_entity.h"
#include "features/mail/domain/mail_label_entity.h"
#include "features/preference/domain/local_pref_entity.h"
#include "platform/web/html_sanitizer.h"
#include "shell/settings/integration_screen.h"
#include "shell/settings/notification_pref_model.h"
#include "shell/settings/settings_model.h"
#include "shell/settings/user_pref_rows.h"
#include "support/print_qstring.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

OAuthEntity account(const QString &email, bool reauth = false) {
  OAuthEntity a;
  a.email = email;
  a.needReAuth = reauth;
  return a;
}

TEST(SettingsWindowModel, ListsPagesByConnectedAccounts) {
  using T = PreferenceScreenType;
  EXPECT_EQ(listedPreferenceTypes(nullptr),
            (std::vector<T>{T::general, T::integration, T::notification, T::home}));
  LocalPrefEntity pref;
  pref.calendarOAuths = QList<OAuthEntity>{account(QStringLiteral("a@x"))};
  pref.mailOAuths = QList<OAuthEntity>{};
  EXPECT_EQ(listedPreferenceTypes(&pref),
            (std::vector<T>{T::general, T::integration, T::notification, T::home, T::calendar}));
  pref.mailOAuths = QList<OAuthEntity>{account(QStringLiteral("a@x"))};
  pref.messengerOAuths = QList<OAuthEntity>{account(QStringLiteral("a@x"))};
  EXPECT_EQ(listedPreferenceTypes(&pref), (std::vector<T>{T::general, T::integration, T::notification,
                                                          T::home, T::mail, T::chat, T::calendar}));
}

TEST(SettingsWindowModel, FirstPageFollowsTheTabAndFallsBackToGeneral) {
  using T = PreferenceScreenType;
  const std::vector<T> none = listedPreferenceTypes(nullptr);
  struct Case {
    std::optional<T> initial;
    TabType tab;
    T start;
    int index;
  } cases[] = {
      {std::nullopt, TabType::messages, T::chat, 0}, // no chat account: General
      {std::nullopt, TabType::task, T::general, 0},  {std::nullopt, TabType::inbox, T::home, 3},
      {std::nullopt, TabType::home, T::home, 3},     {T::integration, TabType::mail, T::integration, 1},
  };
  for (const Case &c : cases) {
    const T start = preferenceStartType(c.initial, c.tab);
    EXPECT_EQ(start, c.start) << TabTypeX::name(c.tab).toStdString();
    EXPECT_EQ(preferenceInitialIndex(start, none), c.index) << TabTypeX::name(c.tab).toStdString();
  }
}

TEST(SettingsWindowModel, DigitsAndWrappingArrows) {
  // Seven entries, General selected: Up goes to the last, Down to the second.
  std::vector<PreferenceEntryKeys> keys = preferenceEntryKeys(7, 0);
  ASSERT_EQ(keys.size(), 7u);
  EXPECT_EQ(keys[0].digit, QChar(u'1'));
  EXPECT_EQ(keys[6].digit, QChar(u'7'));
  EXPECT_TRUE(keys[6].up);
  EXPECT_TRUE(keys[1].down);
  for (int i = 2; i < 6; ++i)
    EXPECT_FALSE(keys[i].up || keys[i].down) << i;
  // Two entries: the other one is both, and answers only Up.
  keys = preferenceEntryKeys(2, 0);
  EXPECT_TRUE(keys[1].up);
  EXPECT_FALSE(keys[1].down);
  // No selection: no arrows.
  for (const PreferenceEntryKeys &k : preferenceEntryKeys(4, std::nullopt))
    EXPECT_FALSE(k.up || k.down);
}

TEST(SettingsWindowModel, MoneyStringAndTitles) {
  LocalPrefEntity pref;
  EXPECT_EQ(preferenceMoneyString(3, &pref), QStringLiteral("150")); // 50 an hour by default
  pref.hourlyWage = 80;
  EXPECT_EQ(preferenceMoneyString(25, &pref), QStringLiteral("2.0K"));
  EXPECT_EQ(preferenceMoneyString(25, nullptr), QStringLiteral("0"));
  EXPECT_EQ(PreferenceScreenTypeX::getTitle(PreferenceScreenType::saved, QString()),
            QStringLiteral("Saved $0"));
  EXPECT_EQ(PreferenceScreenTypeX::textForm(PreferenceScreenType::integration),
            QStringLiteral("PreferenceScreenType.integration"));
}

TEST(GeneralPageModel, TabsComeBackAtTheirPlace) {
  const QList<TabType> all = {TabType::home, TabType::task, TabType::mail, TabType::messages,
                              TabType::calendar};
  bool removed = false;
  const QList<TabType> hidden = toggledDesktopTabs(all, TabType::mail, &removed);
  EXPECT_TRUE(removed);
  EXPECT_EQ(hidden, (QList<TabType>{TabType::home, TabType::task, TabType::messages, TabType::calendar}));
  EXPECT_EQ(toggledDesktopTabs(hidden, TabType::mail, &removed), all);
  EXPECT_FALSE(removed);
  EXPECT_EQ(desktopTabEventName(TabType::messages, true), QStringLiteral("tab_chat_on"));
  EXPECT_EQ(desktopTabEventName(TabType::calendar, false), QStringLiteral("tab_calendar_off"));
  EXPECT_EQ(accountLine(QStringLiteral("ann@example.com"), QStringLiteral("google")),
            QStringLiteral("ann@example.com (Google)"));
  EXPECT_EQ(textSizeIndex(1.1), 3);
  EXPECT_FALSE(textSizeIndex(1.05));
}

TEST(TimezonePickerModel, LabelsRowsAndSearch) {
  struct Case {
    int seconds;
    const char *label;
  } labels[] = {{9 * 3600, "GMT+9:00"},
                {-(3 * 3600 + 1800), "GMT-3:30"},
                {5 * 3600 + 2700, "GMT+5:45"},
                {0, "GMT+0:00"},
                {-1800, "GMT-0:30"}};
  for (const Case &c : labels)
    EXPECT_EQ(gmtLabelFor(c.seconds), QString::fromLatin1(c.label)) << c.seconds;

  const TimezoneItem utc = timezoneItemFor(QStringLiteral("UTC"), 0);
  EXPECT_EQ(utc.city, QStringLiteral("UTC"));
  EXPECT_TRUE(utc.region.isEmpty());
  const TimezoneItem ny = timezoneItemFor(QStringLiteral("America/New_York"), -5 * 3600);
  EXPECT_EQ(ny.city, QStringLiteral("New York"));
  EXPECT_EQ(ny.region, QStringLiteral("America"));
  EXPECT_EQ(ny.offsetMinutes, -300);

  const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0), QTimeZone::utc());
  const std::vector<TimezoneItem> all = buildTimezoneItems(winter);
  ASSERT_GT(all.size(), 300u);
  for (std::size_t i = 1; i < all.size(); ++i) {
    ASSERT_LE(all[i - 1].offsetMinutes, all[i].offsetMinutes);
    if (all[i - 1].offsetMinutes == all[i].offsetMinutes) {
      ASSERT_LE(all[i - 1].city, all[i].city);
    }
  }
  const auto nine = filterTimezones(all, QStringLiteral("gmt+9"));
  ASSERT_FALSE(nine.empty());
  bool tokyo = false, adelaide = false;
  for (const TimezoneItem &z : nine) {
    EXPECT_TRUE(z.gmtLabel.startsWith(QStringLiteral("GMT+9"))) << z.zoneName.toStdString();
    tokyo = tokyo || z.zoneName == QLatin1String("Asia/Tokyo");
    adelaide = adelaide || z.zoneName == QLatin1String("Australia/Darwin"); // +9:30
  }
  EXPECT_TRUE(tokyo);
  EXPECT_TRUE(adelaide);
  const auto york = filterTimezones(all, QStringLiteral("new york"));
  ASSERT_FALSE(york.empty());
  EXPECT_EQ(york.front().zoneName, QStringLiteral("America/New_York"));
  for (const TimezoneItem &z : filterTimezones(all, QStringLiteral("europe")))
    EXPECT_TRUE(z.zoneName.toLower().contains(QStringLiteral("europe")));
  EXPECT_TRUE(filterTimezones(all, QStringLiteral("no such place")).empty());
}

int offsetOf(const std::vector<TimezoneItem> &items, const char *zone) {
  for (const TimezoneItem &item : items)
    if (item.zoneName == QLatin1String(zone))
      return item.offsetMinutes;
  ADD_FAILURE() << zone << " not listed";
  return 0;
}

TEST(TimezonePickerModel, KeptRowsLastUntilAZoneChangesItsOffset) {
  clearTimezoneItemsCache();
  // New York leaves standard time at 07:00 UTC on 8 March 2026.
  const auto at = [](int h, int m) { return QDateTime(QDate(2026, 3, 8), QTime(h, m), QTimeZone::utc()); };
  const auto before = timezoneItemsInForceAt(at(5, 10));
  ASSERT_TRUE(before);
  EXPECT_EQ(offsetOf(*before, "America/New_York"), -300);
  EXPECT_EQ(timezoneItemsInForceAt(at(5, 20)), before); // nothing changed in between: the same rows
  const auto after = timezoneItemsInForceAt(at(7, 10));
  EXPECT_NE(after, before);
  EXPECT_EQ(offsetOf(*after, "America/New_York"), -240);
  EXPECT_EQ(*after, buildTimezoneItems(at(7, 10)));
  // An earlier instant than the kept rows hold for reads again.
  EXPECT_EQ(offsetOf(*timezoneItemsInForceAt(at(5, 10)), "America/New_York"), -300);
  clearTimezoneItemsCache();
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

CalendarEntity calendar(const QString &id, const QString &email, std::optional<bool> modifiable) {
  CalendarEntity c;
  c.id = id;
  c.email = email;
  c.name = id;
  c.modifiable = modifiable;
  return c;
}

TEST(UserPrefRows, DefaultCalendarChoicesAndFace) {
  CalendarListMap lists;
  lists.insert(QStringLiteral("a@x"),
               {calendar(QStringLiteral("work"), QStringLiteral("a@x"), true),
                calendar(QStringLiteral("holidays"), QStringLiteral("a@x"), false),
                calendar(QStringLiteral("work"), QStringLiteral("a@x"), std::nullopt)});
  lists.insert(QStringLiteral("b@x"),
               {calendar(QStringLiteral("work"), QStringLiteral("b@x"), std::nullopt)});
  const std::vector<CalendarEntity> offered = defaultCalendarChoices(lists);
  // Read-only calendars are not offered; the same id in two accounts is two choices.
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(CalendarEntityX::uniqueId(offered[0]), QStringLiteral("worka@x"));
  EXPECT_EQ(CalendarEntityX::uniqueId(offered[1]), QStringLiteral("workb@x"));
  // A stored read-only default still shows on the face; a gone one or "" shows nothing.
  EXPECT_TRUE(findCalendar(lists, QStringLiteral("holidaysa@x")));
  EXPECT_FALSE(findCalendar(lists, QStringLiteral("gonec@x")));
  EXPECT_FALSE(findCalendar(lists, QString()));
  EXPECT_EQ(firstDayTitle(7), QStringLiteral("Sunday"));
  EXPECT_EQ(firstDayTitle(3), QString());
  EXPECT_EQ(weekStartTitle(0), QStringLiteral("Today"));
  EXPECT_EQ(weekStartTitle(1), QStringLiteral("Monday"));
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

TEST(NotificationPageModel, ChatDescriptions) {
  using F = MessagNotificationFilterType;
  struct Case {
    F dm, channel;
    const char *text;
  } cases[] = {
      {F::none, F::none, "None"},
      {F::mentions, F::mentions, "Mentions"},
      {F::none, F::all, "Channels"},
      {F::all, F::mentions, "Direct messages, Mentions from channels"}, // the defaults
      {F::mentions, F::none, "Mentions from direct messages"},
      {F::all, F::all, "Direct messages, Channels"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(chatNotificationDescription(c.dm, c.channel), QString::fromLatin1(c.text)) << c.text;
}

TEST(NotificationPageModel, MailLabelsTogglesAndPositions) {
  EXPECT_EQ(mailNotificationSummary(MailNotificationFilterType::withSpecificLables, {}, {}),
            QStringLiteral("With labels []"));
  EXPECT_EQ(mailNotificationSummary(MailNotificationFilterType::all, {}, {}), QStringLiteral("All mails"));
  EXPECT_EQ(mailFilterOptions(false),
            (std::vector<MailNotificationFilterType>{MailNotificationFilterType::none,
                                                     MailNotificationFilterType::all}));
  // Unticking and ticking again moves the id to the end.
  QStringList ids = toggledLabelIds({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a"));
  EXPECT_EQ(ids, QStringList{QStringLiteral("b")});
  EXPECT_EQ(toggledLabelIds(ids, QStringLiteral("a")),
            (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

  OAuthEntity one, two, other;
  one.email = QStringLiteral("one@x");
  two.email = QStringLiteral("two@x");
  other.email = QStringLiteral("other@x");
  EXPECT_EQ(accountPosition({one, two}, two, false), QStringLiteral("2"));
  EXPECT_EQ(accountPosition({one, two}, other, false), QStringLiteral("0"));
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

TEST(MailAndChatPageModel, SignatureNumbersAndHiddenChannels) {
  QList<MailSignatureEntity> list;
  EXPECT_EQ(nextSignatureNumber(list), 0);
  EXPECT_EQ(signatureTitle(0), QStringLiteral("Signature 1"));
  list = {{0, QString()}, {2, QString()}};
  // A freed number comes back only when it was the largest.
  EXPECT_EQ(nextSignatureNumber(list), 3);
  const QMap<QString, int> defaults = {{QStringLiteral("a@x"), 1}, {QStringLiteral("b@x"), 2}};
  EXPECT_FALSE(defaultSignatureOf(defaults, QStringLiteral("a@x"), list)); // 1 was deleted
  EXPECT_EQ(defaultSignatureOf(defaults, QStringLiteral("b@x"), list), 2);

  const QStringList hidden =
      excludedAfterHiding({QStringLiteral("C1")}, {QStringLiteral("C2"), QStringLiteral("C1")});
  EXPECT_EQ(hidden, (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
  EXPECT_EQ(excludedAfterShowing(hidden, {QStringLiteral("C1")}), QStringList{QStringLiteral("C2")});
  EXPECT_EQ(unreadOnlyTitle(true), QStringLiteral("Unread only"));
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

TEST(IntegrationPage, NewMailAccountsTakeTheFirstFreePaletteColour) {
  QMap<QString, QString> colors;
  EXPECT_EQ(IntegrationScreen::nextMailColor(colors), QStringLiteral("#f44336"));
  colors.insert(QStringLiteral("a@x"), QStringLiteral("#f44336"));
  EXPECT_EQ(IntegrationScreen::nextMailColor(colors), QStringLiteral("#ff9800"));
  const char *all[] = {"#f44336", "#ff9800", "#8bc34a", "#009688", "#3f51b5", "#9c27b0",
                       "#ff5722", "#ffeb3b", "#4caf50", "#03a9f4", "#673ab7", "#795548"};
  for (const char *hex : all)
    colors.insert(QString::fromLatin1(hex) + QStringLiteral("@x"), QString::fromLatin1(hex));
  EXPECT_EQ(IntegrationScreen::nextMailColor(colors), QStringLiteral("#f44336"));
}

TEST(IntegrationPage, FetchedSignaturesAreSanitisedDeduplicatedAndNumbered) {
  const QString clean = HtmlSanitizer::sanitize(QStringLiteral("<p>Ann</p>"));
  struct Case {
    const char *name;
    QList<MailSignatureEntity> saved;
    QStringList fetched;
    QList<MailSignatureEntity> expected;
  } cases[] = {
      {"the first is numbered 0", {}, {QStringLiteral("<p>Ann</p>")}, {{0, clean}}},
      {"a known text is skipped, a new one goes above the highest",
       {{0, QStringLiteral("A")}, {3, QStringLiteral("B")}},
       {QStringLiteral("B"), QStringLiteral("C")},
       {{0, QStringLiteral("A")}, {3, QStringLiteral("B")}, {4, QStringLiteral("C")}}},
      {"a text fetched twice is added once",
       {},
       {QStringLiteral("D"), QStringLiteral("D")},
       {{0, QStringLiteral("D")}}},
      {"a script goes before the comparison",
       {{1, clean}},
       {QStringLiteral("<p>Ann</p><script>steal()</script>")},
       {{1, clean}}},
  };
  for (const Case &c : cases) {
    const QList<MailSignatureEntity> got = IntegrationScreen::withFetchedSignatures(c.saved, c.fetched);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (qsizetype i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].number, c.expected[i].number) << c.name;
      EXPECT_EQ(got[i].signature, c.expected[i].signature) << c.name;
      EXPECT_FALSE(got[i].signature.contains(QStringLiteral("script"))) << c.name;
    }
  }
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

TEST(CalendarListPref, OrderTogglesAndAccountChoices) {
  auto cal = [](const char *id, const char *name, std::optional<bool> owned, std::optional<bool> modifiable) {
    CalendarEntity c;
    c.id = QString::fromLatin1(id);
    c.name = QString::fromLatin1(name);
    c.email = QStringLiteral("a@x");
    c.owned = owned;
    c.modifiable = modifiable;
    return c;
  };
  // The primary calendar first even when its name sorts later.
  const QList<CalendarEntity> ordered = calendarsInListOrder(
      QStringLiteral("a@x"), {cal("b", "Birthdays", false, false), cal("w", "Work", true, true),
                              cal("a@x", "Zed", true, true), cal("s", "Shared", false, true)});
  QStringList names;
  for (const CalendarEntity &c : ordered)
    names << c.name;
  EXPECT_EQ(names, (QStringList{QStringLiteral("Zed"), QStringLiteral("Work"), QStringLiteral("Shared"),
                                QStringLiteral("Birthdays")}));

  // Hiding the last visible colour hides tasks; showing one again shows them.
  const QStringList all = {QStringLiteral("#f44336"), QStringLiteral("#4caf50")};
  auto [hidden, show] = toggledTaskColor({QStringLiteral("#f44336")}, QStringLiteral("#4caf50"), all);
  EXPECT_EQ(hidden, all);
  EXPECT_FALSE(show);
  std::tie(hidden, show) = toggledTaskColor(hidden, QStringLiteral("#f44336"), all);
  EXPECT_EQ(hidden, QStringList{QStringLiteral("#4caf50")});
  EXPECT_TRUE(show);

  // "Deselect all" with one calendar hidden already lists each id once.
  const QList<CalendarEntity> account = {cal("w", "Work", true, true), cal("s", "Shared", false, true)};
  const QStringList none = withAccountHidden({QStringLiteral("wa@x")}, account);
  EXPECT_EQ(none, (QStringList{QStringLiteral("wa@x"), QStringLiteral("sa@x")}));
  EXPECT_EQ(toggledCalendar(none, QStringLiteral("sa@x")), QStringList{QStringLiteral("wa@x")});
  EXPECT_TRUE(withAccountShown(none, account).isEmpty());
  EXPECT_EQ(taskColorLabel(QStringLiteral("#ff5722")), QStringLiteral("Deep orange"));
}

} // namespace
} // namespace zarizo::test
