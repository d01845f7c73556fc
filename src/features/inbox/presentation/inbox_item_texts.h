#pragma once

#include "features/inbox/domain/inbox_entity.h"

#include <QColor>
#include <QDateTime>
#include <QString>

// The texts an inbox row and the inbox app bar show, as plain functions of
// the row and of "now" so that they read the same in tests and on screen.
namespace zarizo::inbox_texts {

// The relative date: the short time today ("Today" with forceDate),
// "Yesterday", "Tomorrow", the weekday within the next week, "Mar 5", or
// "Mar 5, 2024" in another year. Days are calendar days.
QString dateString(const QDateTime &t, const QDateTime &now, bool forceDate = false);

// The app bar's day word: "Today", "Yest.", "Tomorrow" or "Mar 5", and the
// weekday in capitals.
QString dayWord(const QDate &date, const QDate &today);
QString weekday(const QDate &date);

// "h:mm a" (search rows: the relative date) of the group's last and first
// moments, one text when they read the same.
QString timeRange(const QDateTime &last, const QDateTime &first, bool isSearch, const QDateTime &now);

// The date tag of a suggestion: "ASAP", a date-only day, or the day, the
// time ("3 PM" on the hour) and "30 min slot".
QString dateTag(const InboxSuggestionEntity &suggestion, const QDateTime &now);

// The reason's excerpt inside the description: up to 30 characters either
// side of it ("..." marks a cut). Empty excerpt: not found, show the plain
// description.
struct Excerpt {
  QString before;
  QString excerpt;
  QString after;
};
Excerpt reasonExcerpt(const QString &description, const std::optional<QString> &reasonedBody);

// A length as "1d 1h 5m" (parts that are zero are left out).
QString lengthText(qint64 minutes);

// The title with line-break runs collapsed, and the author of a channel
// message ahead of it ("Bob  " in bold on screen).
QString titleText(const InboxEntity &row);
QString authorPrefix(const InboxEntity &row);

// The slot a triage tag's create popup starts with. The reason tag falls
// back to the next quarter hour for an "as soon as possible" suggestion and
// to today's midnight otherwise; a date-only slot is all-day and ends where
// it starts; else it lasts the suggested minutes, the user's default, or 60.
struct Slot {
  QDateTime start;
  QDateTime end;
  bool isAllDay = false;
};
Slot suggestedSlot(const InboxSuggestionEntity &suggestion, bool fromDateTag, const QDateTime &now,
                   std::optional<int> userDefaultMinutes);

// A linked task's time chip: "Mar 5, 2:00 PM, 1h 30m" ("Mar 5" all-day, the
// year ahead in another year; the length only when it has any part).
QString linkedTaskTimeText(const QDateTime &start, const QDateTime &end, bool isAllDay, const QDateTime &now);

QString reasonTitle(const InboxSuggestionEntity *suggestion);
QColor reasonColor(const InboxSuggestionEntity *suggestion);

} // namespace zarizo::inbox_texts
