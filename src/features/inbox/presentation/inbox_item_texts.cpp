/*
 * Builds the date, time, title and reason texts of inbox rows, and the time slot a suggestion
 * proposes. The functions keep no state besides compiled patterns, and those that depend on the
 * present take it as an argument. dateString is the shared base for search ranges and suggestion
 * tags, and lengthText supplies the duration part of a linked task's text. Optional fields that
 * are missing fall back to a default or an empty text.
 */
#include "features/inbox/presentation/inbox_item_texts.h"

#include "config/theme/value_extensions.h"
#include "features/common/utils/date_format.h"

#include <QLocale>

#include <QRegularExpression>

namespace zarizo::inbox_texts {

// Both moments are reduced to local dates first, so 23:59 and 00:01 count as different days. The
// order of the checks matters: the neighbouring days come before the year test, so on January 1
// the day before still reads "Yesterday".
QString dateString(const QDateTime &t, const QDateTime &now, bool forceDate) {
  const QDate day = t.toLocalTime().date();
  const QDate today = now.toLocalTime().date();
  if (day == today)
    return forceDate ? QStringLiteral("Today") : Utils::formatDateSkeleton(t, QStringLiteral("jm"));
  if (day == today.addDays(-1))
    return QStringLiteral("Yesterday");
  if (day == today.addDays(1))
    return QStringLiteral("Tomorrow");
  // Covers two to six days ahead. On Wednesday, March 5, the 11th reads "Tue", but the 12th falls
  // through to "Mar 12", since "Wed" could be taken for today.
  if (day > today && day < today.addDays(7))
    return Utils::formatDatePattern(t, QStringLiteral("E"));
  if (day.year() == today.year())
    return Utils::formatDateSkeleton(t, QStringLiteral("MMMd"));
  return Utils::formatDateSkeleton(t, QStringLiteral("yMMMd"));
}

QString dayWord(const QDate &date, const QDate &today) {
  if (date == today)
    return QStringLiteral("Today");
  if (date == today.addDays(-1))
    return QStringLiteral("Yest.");
  if (date == today.addDays(1))
    return QStringLiteral("Tomorrow");
  return Utils::formatDateSkeleton(date.startOfDay(), QStringLiteral("MMMd"));
}

QString weekday(const QDate &date) {
  return Utils::formatDatePattern(date.startOfDay(), QStringLiteral("E")).toUpper();
}

QString timeRange(const QDateTime &last, const QDateTime &first, bool isSearch, const QDateTime &now) {
  const auto text = [&](const QDateTime &t) {
    return isSearch ? dateString(t, now)
                    : Utils::formatDatePattern(t.toLocalTime(), QStringLiteral("h:mm a"));
  };
  // The later moment comes first, as in "3:05 PM – 1:10 PM". The comparison is on the texts, so
  // two moments within the same minute show as one.
  const QString a = text(last), b = text(first);
  return a == b ? a : a + QStringLiteral(" \u2013 ") + b;
}

QString dateTag(const InboxSuggestionEntity &s, const QDateTime &now) {
  // ASAP hides any target date the suggestion also has.
  if (s.is_asap.value_or(false))
    return QStringLiteral("ASAP");
  if (!s.target_date)
    return QString();
  // forceDate makes a target today read "Today" instead of a bare time, which would otherwise
  // appear twice: 15:30 gives "Today, 3:30 PM".
  const QString day = dateString(*s.target_date, now, true);
  if (s.is_date_only.value_or(false))
    return day;
  const QDateTime t = s.target_date->toLocalTime();
  QString out =
      day + QStringLiteral(", ") +
      Utils::formatDatePattern(t, t.time().minute() == 0 ? QStringLiteral("h a") : QStringLiteral("h:mm a"));
  if (s.duration)
    out += QStringLiteral(", %1 min slot").arg(*s.duration);
  return out;
}

Excerpt reasonExcerpt(const QString &description, const std::optional<QString> &reasonedBody) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  QString body = reasonedBody.value_or(QString());
  // The search below is exact, so the body's gaps must match the description's: each run of
  // whitespace becomes two spaces here.
  body.replace(spaces, QStringLiteral("  "));
  body = body.trimmed();
  // An empty body would be found at position 0, so it is treated as not found.
  const int first = body.isEmpty() ? -1 : description.indexOf(body);
  if (first < 0)
    return {};
  const int last = description.lastIndexOf(body);
  QString before = description.left(first);
  QString after = description.mid(last + body.size());
  // Each side keeps the 30 characters next to the excerpt: 45 characters ahead of it become "..."
  // and the last 30.
  if (before.size() > 30)
    before = QStringLiteral("...") + before.right(30);
  if (after.size() > 30)
    after = after.left(30) + QStringLiteral("...");
  return {before, body, after};
}

Slot suggestedSlot(const InboxSuggestionEntity &s, bool fromDateTag, const QDateTime &now,
                   std::optional<int> userDefaultMinutes) {
  Slot slot;
  slot.isAllDay = s.is_date_only.value_or(false);
  // A target date wins. Only the reason tag rounds an ASAP suggestion up, for example from 10:07
  // to 10:15; the date tag without a target date starts at today's midnight.
  if (s.target_date)
    slot.start = s.target_date->toLocalTime();
  else if (!fromDateTag && s.is_asap.value_or(false))
    slot.start = DateTimeX::roundUp(now.toLocalTime(), 15 * 60 * 1000);
  else
    slot.start = now.toLocalTime().date().startOfDay();
  // Returns before the duration is looked at, so a suggested length has no effect on an all-day
  // slot.
  if (slot.isAllDay) {
    slot.end = slot.start;
    return slot;
  }
  const int minutes = s.duration.value_or(userDefaultMinutes.value_or(60));
  slot.end = slot.start.addSecs(qint64(minutes) * 60);
  return slot;
}

QString linkedTaskTimeText(const QDateTime &start, const QDateTime &end, bool isAllDay,
                           const QDateTime &now) {
  const QLocale english(QLocale::English);
  const QDateTime s = start.toLocalTime();
  const bool sameYear = s.date().year() == now.toLocalTime().date().year();
  const QString pattern =
      sameYear ? (isAllDay ? QStringLiteral("MMM d") : QStringLiteral("MMM d, h:mm AP"))
               : (isAllDay ? QStringLiteral("yyyy MMM d") : QStringLiteral("yyyy MMM d, h:mm AP"));
  QString text = english.toString(s, pattern);
  // Whole minutes, with leftover seconds dropped: 14:00 to 15:30 is 5400 seconds, so 90 minutes
  // and "1h 30m". An all-day task that starts and ends at the same moment has no length and shows
  // the date alone.
  const QString length = lengthText(start.secsTo(end) / 60);
  if (!length.isEmpty())
    text += QStringLiteral(", ") + length;
  return text;
}

// 1505 minutes give 1505 / 1440 = 1 day, 25 % 24 = 1 hour and 1505 % 60 = 5 minutes. Zero gives an
// empty text, which callers can test for.
QString lengthText(qint64 minutes) {
  QStringList parts;
  if (const qint64 d = minutes / (24 * 60))
    parts << QStringLiteral("%1d").arg(d);
  if (const qint64 h = (minutes / 60) % 24)
    parts << QStringLiteral("%1h").arg(h);
  if (const qint64 m = minutes % 60)
    parts << QStringLiteral("%1m").arg(m);
  return parts.join(QLatin1Char(' '));
}

QString titleText(const InboxEntity &row) {
  // Also takes in blanks before each break, so lines holding only spaces or tabs vanish too; the
  // indent of the next text line stays.
  static const QRegularExpression breaks(QStringLiteral("([ \\t]*\\n)+"));
  QString t = row.title;
  t.replace(breaks, QStringLiteral("\n"));
  return t;
}

QString authorPrefix(const InboxEntity &row) {
  // A message whose isDm is missing counts as a channel message and gets its author.
  if (!row.linkedMessage || row.linkedMessage->isDm.value_or(false))
    return QString();
  return row.linkedMessage->userName + QStringLiteral("  ");
}

QString reasonTitle(const InboxSuggestionEntity *s) {
  return s ? inboxSuggestionReasonTitle(s->reason) : QString();
}

QColor reasonColor(const InboxSuggestionEntity *s) {
  if (!s)
    return Qt::transparent;
  switch (s->reason) {
  case InboxSuggestionReason::urgent:
    return QColor(0xE5, 0x48, 0x4D);
  case InboxSuggestionReason::important:
    return QColor(0xF5, 0x9E, 0x0B);
  case InboxSuggestionReason::action_required:
    return QColor(0x3B, 0x82, 0xF6);
  case InboxSuggestionReason::need_review:
    return QColor(0x8B, 0x5C, 0xF6);
  case InboxSuggestionReason::none:
    break;
  }
  // Reached for the reason none; like a missing suggestion, it has no visible colour.
  return Qt::transparent;
}

} // namespace zarizo::inbox_texts
