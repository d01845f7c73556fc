#pragma once

#include "features/inbox/presentation/inbox_list_model.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// Where the list's section headers and its footer go, as plain functions of
// the grouped rows and of "now", so the list reads the same in tests.
namespace zarizo::inbox_layout {

// "🌙 Midnight" and the rest: an emoji, a blank, the word.
QString sectionLabel(TimeSectionOfDay section);
QString aiSectionLabel();
// The section's hours as "9 PM - 12 AM".
QString sectionRange(TimeSectionOfDay section);
int sectionStartHour(TimeSectionOfDay section);

struct HeaderPlan {
  // Per index into the grouped sections: the headers drawn before that
  // section's first row, top to bottom.
  std::map<size_t, std::vector<TimeSectionOfDay>> before;
  // A day without rows: its headers (night down to midnight).
  std::vector<TimeSectionOfDay> emptyDay;
  // After the footer: the empty sections earlier than the earliest shown.
  std::vector<TimeSectionOfDay> trailing;
};
// currentHour: the local hour now, only looked at when isToday. No headers
// in search mode.
HeaderPlan planHeaders(const InboxGroups &grouped, bool isSearch, bool isToday, int currentHour);

// What closes the list after the last row.
struct Footer {
  enum Kind { none, emptyText, loadMore } kind = none;
  QString text;        // the empty-day text
  QString loadedUntil; // empty: "load more" alone
};
struct FooterInputs {
  bool hasRows = false;
  bool isChangingDate = false;
  std::optional<bool> lastLoadSucceeded;
  bool isSearch = false;
  QString searchQuery;
  bool isSearchDone = false;
  bool isToday = false;
  bool ableToLoadMore = false;
  // The oldest separator date, when there is one.
  std::optional<QDateTime> oldestSeparator;
};
Footer footerOf(const FooterInputs &in, const QDateTime &now);

// "Mar 5 1:05 PM", with the year ahead of it in another year than now's.
QString loadedUntilDate(const QDateTime &at, const QDateTime &now);

// A row's context menu over its target rows: "Read"/"Unread" and
// "Delete"/"Move back to inbox", with their glyphs; only a delete of some
// row still in the inbox is destructive.
struct MenuEntries {
  bool anyUnread = false;
  bool anyNotDeleted = false;
  QString readTitle;
  char32_t readGlyph = 0;
  QString deleteTitle;
  char32_t deleteGlyph = 0;
  bool deleteDestructive = false;
};
MenuEntries contextMenuEntries(const std::vector<InboxEntity> &targets,
                               const std::function<std::optional<bool>(const QString &)> &hasUnreadChannel);

// The "Sort & Filter" menu: two headers, three sorts, five filters.
struct SortOrFilterEntry {
  enum Kind { heading, sorting, filtering } kind = heading;
  QString title;
  InboxSuggestionSortType sortValue = InboxSuggestionSortType::date;
  InboxSuggestionFilterType filterValue = InboxSuggestionFilterType::all;
};
const std::vector<SortOrFilterEntry> &sortOrFilterEntries();
// "Action Required or higher" -> "action_required_or_higher".
QString snakeCase(const QString &title);
QString sortName(InboxSuggestionSortType sort);

} // namespace zarizo::inbox_layout
