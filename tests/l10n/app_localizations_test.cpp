#include "l10n/app_localizations.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace zarizo;

namespace {

struct TextCase {
  const char *name;
  std::function<QString(const AppLocalizations &)> build;
  QString expected;
};

class Localizations : public ::testing::TestWithParam<TextCase> {};

TEST_P(Localizations, JoinsArgumentsInto) {
  const TextCase &c = GetParam();
  EXPECT_EQ(c.build(zarizo::tr()), c.expected) << c.name;
}

const TextCase kTexts[] = {
    {"day_before", [](const AppLocalizations &t) { return t.day_before_at(1, QStringLiteral("9:00 AM")); },
     QStringLiteral("1 day before at 9:00 AM")},
    {"week_before", [](const AppLocalizations &t) { return t.week_before_at(1, QStringLiteral("9:00 AM")); },
     QStringLiteral("1 week before at 9:00 AM")},
    {"reminder_hours", [](const AppLocalizations &t) { return t.reminder_hours(3); },
     QStringLiteral("3 hours")},
    {"reminder_minutes", [](const AppLocalizations &t) { return t.reminder_minutes(10); },
     QStringLiteral("10 minutes")},
    {"trash_zero", [](const AppLocalizations &t) { return t.mail_toast_trashs(0); },
     QStringLiteral("0 mails moved to trash")},
    {"trash_no_grouping", [](const AppLocalizations &t) { return t.mail_toast_trashs(12345); },
     QStringLiteral("12345 mails moved to trash")},
    {"oauth_description",
     [](const AppLocalizations &t) {
       return t.oauth_disconnected_description(QStringLiteral("a@b.c"), QStringLiteral("Google"));
     },
     QStringLiteral("Lost access to Google account (a@b.c). Reconnect to continue syncing.")},
    {"oauth_title",
     [](const AppLocalizations &t) { return t.oauth_disconnected_title(QStringLiteral("Slack")); },
     QStringLiteral("Slack account disconnected")},
    {"reply_to", [](const AppLocalizations &t) { return t.mail_reply_to(QStringLiteral("Ann")); },
     QStringLiteral("Reply to Ann")},
    {"next_days", [](const AppLocalizations &t) { return t.tooltip_next_n_day(QStringLiteral("3")); },
     QStringLiteral("Next 3 days")},
    {"share_text",
     [](const AppLocalizations &t) {
       return t.time_saved_total_share_text(QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("80"));
     },
     QString::fromUtf8("🙌 Only 7 days with Zarizo and I’ve already saved 2 hours and $80! Give it a try!")},
    {"helped_total",
     [](const AppLocalizations &t) {
       return t.time_saved_zarizo_helped_you_save_total(QStringLiteral("12"));
     },
     QString::fromUtf8("Congrats 🎉🎉 $12 saved so far.")},
    {"focus_last", [](const AppLocalizations &t) { return t.chat_focus_last_message(QStringLiteral("Tab")); },
     QStringLiteral("(Press Tab to focus the last message)")},
    {"reminder_body", [](const AppLocalizations &t) { return t.calendar_pref_event_reminder_body(); },
     QString::fromUtf8(
         "To update your preferences, access “Settings for my calendars” → “Event notifications” as "
         "you would in ")},
};
INSTANTIATE_TEST_SUITE_P(English, Localizations, ::testing::ValuesIn(kTexts),
                         [](const auto &info) { return std::string(info.param.name); });

// Ordinals are written the way English writes them (21st, not 21th).
TEST(Localizations, NumberWritesEnglishOrdinals) {
  const struct {
    int n;
    const char *expected;
  } cases[] = {{1, "1st"},   {2, "2nd"},     {3, "3rd"},     {4, "4th"},   {11, "11th"},
               {12, "12th"}, {13, "13th"},   {21, "21st"},   {22, "22nd"}, {23, "23rd"},
               {31, "31st"}, {101, "101st"}, {111, "111th"}, {0, "0th"}};
  for (const auto &c : cases)
    EXPECT_EQ(zarizo::tr().number(c.n), QString::fromLatin1(c.expected)) << c.n;
}

TEST(Localizations, OnlyEnglishIsSupported) {
  EXPECT_TRUE(isSupportedLocale(QLocale(QStringLiteral("en_US"))));
  EXPECT_TRUE(isSupportedLocale(QLocale(QStringLiteral("en_GB"))));
  EXPECT_FALSE(isSupportedLocale(QLocale(QStringLiteral("de_DE"))));
  EXPECT_NE(AppLocalizations::of(QLocale(QStringLiteral("en"))), nullptr);
  EXPECT_EQ(AppLocalizations::of(QLocale(QStringLiteral("fr"))), nullptr);
  EXPECT_NE(lookupAppLocalizations(QLocale(QStringLiteral("en_US"))), nullptr);
  try {
    lookupAppLocalizations(QLocale(QStringLiteral("fr_FR")));
    FAIL() << "a French lookup must fail";
  } catch (const std::invalid_argument &error) {
    EXPECT_NE(std::string(error.what()).find("fr_FR"), std::string::npos);
  }
}

} // namespace
