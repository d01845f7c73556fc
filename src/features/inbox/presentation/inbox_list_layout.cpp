/*
 * Plans the inbox list around its rows: section headers, footer, context menu and the sort and
 * filter menu. The day is cut into eight sections of three hours, numbered from midnight, and the
 * labels, hours and header plan all rest on that numbering. planHeaders turns grouped rows into
 * header positions, while footerOf decides separately how the list ends. Results are plain values
 * computed from the arguments, apart from the fixed menu entries, which are built once.
 */
#include "features/inbox/presentation/inbox_list_layout.h"

#include "l10n/app_localizations.h"

#include <QLocale>

#include <array>

namespace zarizo::inbox_layout {

namespace {

constexpr int kSections = 8;

// Relies on the enum running from 0 at midnight to 7 at night in clock order; the index is not
// checked.
TimeSectionOfDay sectionAt(int index) {
  return static_cast<TimeSectionOfDay>(index);
}

QString hourText(int hour) {
  // Hour 24 is the next midnight; the pattern only reads the hour.
  return QLocale(QLocale::English).toString(QTime(hour % 24, 0), QStringLiteral("h AP"));
}

} // namespace

// The labels are indexed by the enum value, so their order must follow the enum's.
QString sectionLabel(TimeSectionOfDay section) {
  static const std::array<const char *, kSections> labels = {"\U0001F319 Midnight", "\u2728 Dawn",
                                                             "\U0001F305 Sunrise",  "\u2600\uFE0F Morning",
                                                             "\U0001F31E Noon",     "\u2615\uFE0F Afternoon",
                                                             "\U0001F307 Sunset",   "\U0001F303 Night"};
  return QString::fromUtf8(labels[size_t(section)]);
}

QString aiSectionLabel() {
  return QString::fromUtf8("\u26A1\uFE0E AI Suggestions");
}

int sectionStartHour(TimeSectionOfDay section) {
  return int(section) * 3;
}

// Night is section 7: it starts at 21 and ends at hour 24, which hourText wraps to "12 AM".
QString sectionRange(TimeSectionOfDay section) {
  const int start = sectionStartHour(section);
  return hourText(start) + QStringLiteral(" - ") + hourText(start + 3);
}

HeaderPlan planHeaders(const InboxGroups &grouped, bool isSearch, bool isToday, int currentHour) {
  HeaderPlan plan;
  if (isSearch)
    return plan;
  std::vector<size_t> shown; // indices of sections with rows, in display order
  // A section can be present with only empty groups; it counts as having no rows and gets a header
  // only as part of a gap.
  for (size_t i = 0; i < grouped.size(); ++i) {
    bool any = false;
    for (const InboxSeparatorGroup &sep : grouped[i].separators)
      for (const auto &group : sep.groups)
        any = any || !group.empty();
    if (any)
      shown.push_back(i);
  }
  // Sections run from late to early. For today, those that have not begun are left out: at 10
  // o'clock the list is Morning, Sunrise, Dawn, Midnight.
  if (shown.empty()) {
    for (int s = kSections - 1; s >= 0; --s)
      if (!isToday || sectionStartHour(sectionAt(s)) <= currentHour)
        plan.emptyDay.push_back(sectionAt(s));
    return plan;
  }
  std::optional<int> previous;
  // Expects the sections from latest to earliest. Each one brings the headers of the empty
  // sections skipped since the previous one, then its own. With rows in Sunset (6) and Morning
  // (3), Sunset gets its own header, and Morning gets Afternoon, Noon, Morning. Nothing is added
  // for sections later than the first shown.
  for (size_t index : shown) {
    const int own = int(grouped[index].section);
    std::vector<TimeSectionOfDay> headers;
    if (previous)
      for (int s = *previous - 1; s > own; --s)
        headers.push_back(sectionAt(s));
    headers.push_back(sectionAt(own));
    plan.before[index] = std::move(headers);
    previous = own;
  }
  // previous is set by now, since an empty shown has already returned. In the example above,
  // Sunrise, Dawn and Midnight follow here on a past day.
  for (int s = *previous - 1; s >= 0; --s)
    if (!isToday || sectionStartHour(sectionAt(s)) < currentHour)
      plan.trailing.push_back(sectionAt(s));
  return plan;
}

QString loadedUntilDate(const QDateTime &at, const QDateTime &now) {
  const QDateTime local = at.toLocalTime();
  const QString pattern = local.date().year() == now.toLocalTime().date().year()
                              ? QStringLiteral("MMM d h:mm AP")
                              : QStringLiteral("yyyy MMM d h:mm AP");
  return QLocale(QLocale::English).toString(local, pattern);
}

Footer footerOf(const FooterInputs &in, const QDateTime &now) {
  Footer f;
  // The empty text needs a load known to have succeeded; a failed load or one with no result yet
  // does not claim the day is empty. A search must also have a query and be done. This case comes
  // before loadMore, so an empty list shows the text even if more could be loaded.
  if (!in.hasRows && !in.isChangingDate && in.lastLoadSucceeded == std::optional<bool>(true) &&
      (!in.isSearch || (!in.searchQuery.isEmpty() && in.isSearchDone))) {
    f.kind = Footer::emptyText;
    f.text = in.isSearch  ? QStringLiteral("No search results")
             : in.isToday ? QStringLiteral("You're all set!")
                          : QStringLiteral("No issues for this day.");
    return f;
  }
  if (!in.ableToLoadMore)
    return f;
  f.kind = Footer::loadMore;
  // Without a separator there is no date to name, so loadedUntil stays empty.
  if (in.oldestSeparator)
    f.loadedUntil = tr().message_loaded_until(loadedUntilDate(*in.oldestSeparator, now));
  return f;
}

// One matching row decides for the whole selection: a mix of read and unread offers "Read", and a
// mix of deleted and kept offers "Delete". A row without a config counts as not deleted. With no
// targets the entries are "Unread" and "Move back to inbox".
MenuEntries contextMenuEntries(const std::vector<InboxEntity> &targets,
                               const std::function<std::optional<bool>(const QString &)> &hasUnreadChannel) {
  MenuEntries m;
  for (const InboxEntity &row : targets) {
    m.anyUnread = m.anyUnread || row.getIsUnread(hasUnreadChannel);
    m.anyNotDeleted = m.anyNotDeleted || !(row.config && row.config->isDeleted.value_or(false));
  }
  m.readTitle = m.anyUnread ? QStringLiteral("Read") : QStringLiteral("Unread");
  m.readGlyph = m.anyUnread ? 59565 : 59462;
  m.deleteTitle = m.anyNotDeleted ? QStringLiteral("Delete") : QStringLiteral("Move back to inbox");
  m.deleteGlyph = m.anyNotDeleted ? 59594 : 59500;
  m.deleteDestructive = m.anyNotDeleted;
  return m;
}

const std::vector<SortOrFilterEntry> &sortOrFilterEntries() {
  using E = SortOrFilterEntry;
  using S = InboxSuggestionSortType;
  using F = InboxSuggestionFilterType;
  // kind tells which value counts. The S::date in the filter entries only fills the position
  // before the filter and must not be applied as a sort.
  static const std::vector<E> entries = {
      {E::heading, QStringLiteral("Sorting")},
      {E::sorting, QStringLiteral("Sort by recent"), S::date},
      {E::sorting, QStringLiteral("Sort by importance"), S::importance},
      {E::sorting, QStringLiteral("Sort by due"), S::due},
      {E::heading, QStringLiteral("Filter")},
      {E::filtering, QStringLiteral("Show all"), S::date, F::all},
      {E::filtering, QStringLiteral("Urgent only"), S::date, F::urgent},
      {E::filtering, QStringLiteral("Important or higher"), S::date, F::important},
      {E::filtering, QStringLiteral("Action Required or higher"), S::date, F::actionRequired},
      {E::filtering, QStringLiteral("Hide all"), S::date, F::none},
  };
  return entries;
}

QString snakeCase(const QString &title) {
  // simplified() trims the ends and reduces each gap to one blank, so each gap gives exactly one
  // underscore.
  return title.simplified().toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
}

QString sortName(InboxSuggestionSortType sort) {
  switch (sort) {
  case InboxSuggestionSortType::date:
    return QStringLiteral("date");
  case InboxSuggestionSortType::importance:
    return QStringLiteral("importance");
  case InboxSuggestionSortType::due:
    return QStringLiteral("due");
  }
  // Reached only for a value outside the listed sorts, which gets an empty name.
  return QString();
}

} // namespace zarizo::inbox_layout
