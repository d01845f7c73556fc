#include "features/inbox/presentation/inbox_list_layout.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using S = TimeSectionOfDay;

InboxEntity rowWith(bool unread, bool deleted) {
  InboxEntity row;
  row.id = QStringLiteral("r%1%2").arg(unread).arg(deleted);
  LinkedMailEntity m;
  m.messageId = row.id;
  m.labelIds = unread ? QStringList{QStringLiteral("INBOX"), QStringLiteral("UNREAD")} : QStringList{"INBOX"};
  row.linkedMail = m;
  row.config = InboxConfigEntity{row.id, QStringLiteral("u"), QDateTime::currentDateTimeUtc()};
  row.config->isDeleted = deleted;
  return row;
}

InboxGroups groupsIn(std::vector<S> sections) {
  InboxGroups g;
  for (S s : sections)
    g.push_back({s, {InboxSeparatorGroup{QDateTime(), {{rowWith(false, false)}}}}});
  return g;
}

QStringList labels(const std::vector<S> &sections) {
  QStringList out;
  for (S s : sections)
    out << inbox_layout::sectionLabel(s);
  return out;
}

TEST(InboxHeaders, PlacementOverTheDay) {
  struct Case {
    const char *name;
    std::vector<S> withRows;
    bool isToday;
    int hour;
    std::map<size_t, QStringList> before;
    QStringList empty;
    QStringList trailing;
  };
  const QString night = QString::fromUtf8("\U0001F303 Night"),
                sunset = QString::fromUtf8("\U0001F307 Sunset"),
                afternoon = QString::fromUtf8("\u2615\uFE0F Afternoon"),
                noon = QString::fromUtf8("\U0001F31E Noon"),
                morning = QString::fromUtf8("\u2600\uFE0F Morning"),
                sunrise = QString::fromUtf8("\U0001F305 Sunrise"), dawn = QString::fromUtf8("\u2728 Dawn"),
                midnight = QString::fromUtf8("\U0001F319 Midnight");
  const std::vector<Case> cases = {
      {"empty past day",
       {},
       false,
       0,
       {},
       {night, sunset, afternoon, noon, morning, sunrise, dawn, midnight},
       {}},
      {"empty today at 10", {}, true, 10, {}, {morning, sunrise, dawn, midnight}, {}},
      {"night and morning, past day",
       {S::night, S::morning},
       false,
       0,
       {{0, {night}}, {1, {sunset, afternoon, noon, morning}}},
       {},
       {sunrise, dawn, midnight}},
      {"noon today at 13", {S::noon}, true, 13, {{0, {noon}}}, {}, {morning, sunrise, dawn, midnight}},
      {"dawn today at 4: earlier sections only", {S::dawn}, true, 4, {{0, {dawn}}}, {}, {midnight}},
  };
  for (const Case &c : cases) {
    const inbox_layout::HeaderPlan plan =
        inbox_layout::planHeaders(groupsIn(c.withRows), false, c.isToday, c.hour);
    std::map<size_t, QStringList> before;
    for (const auto &[index, list] : plan.before)
      before[index] = labels(list);
    EXPECT_EQ(before, c.before) << c.name;
    EXPECT_EQ(labels(plan.emptyDay), c.empty) << c.name;
    EXPECT_EQ(labels(plan.trailing), c.trailing) << c.name;
  }
}

TEST(InboxHeaders, SearchHasNoneAndRangesReadInTwelveHours) {
  const inbox_layout::HeaderPlan search = inbox_layout::planHeaders(groupsIn({}), true, false, 0);
  EXPECT_TRUE(search.emptyDay.empty());
  EXPECT_TRUE(inbox_layout::planHeaders(groupsIn({S::noon}), true, false, 0).before.empty());
  EXPECT_EQ(inbox_layout::sectionRange(S::night), QStringLiteral("9 PM - 12 AM"));
  EXPECT_EQ(inbox_layout::sectionRange(S::midnight), QStringLiteral("12 AM - 3 AM"));
  EXPECT_EQ(inbox_layout::sectionRange(S::noon), QStringLiteral("12 PM - 3 PM"));
  EXPECT_EQ(inbox_layout::aiSectionLabel(), QString::fromUtf8("\u26A1\uFE0E AI Suggestions"));
}

TEST(InboxFooter, States) {
  const QDateTime now(QDate(2026, 3, 2), QTime(13, 0), Qt::LocalTime);
  const QDateTime thisYear(QDate(2026, 3, 1), QTime(13, 5), Qt::LocalTime);
  const QDateTime lastYear(QDate(2025, 12, 30), QTime(9, 5), Qt::LocalTime);
  struct Case {
    const char *name;
    inbox_layout::FooterInputs in;
    inbox_layout::Footer::Kind kind;
    QString text;
    QString until;
  };
  using F = inbox_layout::Footer;
  const auto in = [](bool rows, std::optional<bool> ok, bool search, QString q, bool done, bool today,
                     bool more, std::optional<QDateTime> sep, bool changing = false) {
    inbox_layout::FooterInputs f;
    f.hasRows = rows;
    f.lastLoadSucceeded = ok;
    f.isSearch = search;
    f.searchQuery = q;
    f.isSearchDone = done;
    f.isToday = today;
    f.ableToLoadMore = more;
    f.oldestSeparator = sep;
    f.isChangingDate = changing;
    return f;
  };
  const std::vector<Case> cases = {
      {"empty past day",
       in(false, true, false, {}, false, false, false, {}),
       F::emptyText,
       QStringLiteral("No issues for this day."),
       {}},
      {"empty today",
       in(false, true, false, {}, false, true, true, {}),
       F::emptyText,
       QStringLiteral("You're all set!"),
       {}},
      {"search done",
       in(false, true, true, QStringLiteral("x"), true, false, false, {}),
       F::emptyText,
       QStringLiteral("No search results"),
       {}},
      {"search not done",
       in(false, true, true, QStringLiteral("x"), false, false, false, {}),
       F::none,
       {},
       {}},
      {"failed load", in(false, false, false, {}, false, false, false, {}), F::none, {}, {}},
      {"changing date", in(false, true, false, {}, false, false, false, {}, true), F::none, {}, {}},
      {"nothing more", in(true, true, false, {}, false, false, false, thisYear), F::none, {}, {}},
      {"more, this year",
       in(true, true, false, {}, false, false, true, thisYear),
       F::loadMore,
       {},
       QStringLiteral("loaded until Mar 1 1:05 PM")},
      {"more, last year",
       in(true, true, false, {}, false, false, true, lastYear),
       F::loadMore,
       {},
       QStringLiteral("loaded until 2025 Dec 30 9:05 AM")},
      {"more, no separator", in(true, true, false, {}, false, false, true, {}), F::loadMore, {}, {}},
  };
  for (const Case &c : cases) {
    const F f = inbox_layout::footerOf(c.in, now);
    EXPECT_EQ(f.kind, c.kind) << c.name;
    EXPECT_EQ(f.text, c.text) << c.name;
    EXPECT_EQ(f.loadedUntil, c.until) << c.name;
  }
}

TEST(InboxContextMenu, EntriesFollowTheTargets) {
  struct Case {
    std::vector<InboxEntity> targets;
    QString read;
    QString remove;
    bool destructive;
  };
  const std::vector<Case> cases = {
      {{rowWith(false, false)}, QStringLiteral("Unread"), QStringLiteral("Delete"), true},
      {{rowWith(false, false), rowWith(true, false)}, QStringLiteral("Read"), QStringLiteral("Delete"), true},
      {{rowWith(false, true), rowWith(false, false)},
       QStringLiteral("Unread"),
       QStringLiteral("Delete"),
       true},
      {{rowWith(false, true), rowWith(true, true)},
       QStringLiteral("Read"),
       QStringLiteral("Move back to inbox"),
       false},
  };
  for (const Case &c : cases) {
    const auto m = inbox_layout::contextMenuEntries(c.targets, {});
    EXPECT_EQ(m.readTitle, c.read);
    EXPECT_EQ(m.readGlyph, c.read == QStringLiteral("Read") ? 59565u : 59462u);
    EXPECT_EQ(m.deleteTitle, c.remove);
    EXPECT_EQ(m.deleteGlyph, c.destructive ? 59594u : 59500u);
    EXPECT_EQ(m.deleteDestructive, c.destructive);
  }
}

TEST(InboxSortFilterMenu, EntriesAndEventNames) {
  const auto &entries = inbox_layout::sortOrFilterEntries();
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries[0].title, QStringLiteral("Sorting"));
  EXPECT_EQ(entries[4].title, QStringLiteral("Filter"));
  EXPECT_EQ(entries[3].sortValue, InboxSuggestionSortType::due);
  EXPECT_EQ(entries[8].filterValue, InboxSuggestionFilterType::actionRequired);
  EXPECT_EQ(inbox_layout::snakeCase(entries[8].title), QStringLiteral("action_required_or_higher"));
  EXPECT_EQ(inbox_layout::sortName(InboxSuggestionSortType::importance), QStringLiteral("importance"));
}

} // namespace
} // namespace zarizo
