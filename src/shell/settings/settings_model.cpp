/*
 * Turns stored preferences, the current tab and the zone database into the plain values the
 * settings pages show. Most functions depend on their arguments alone and return a new value. The
 * time-zone rows are the exception: they sit in one process-wide cache behind one mutex, filled by
 * timezoneItemsInForceAt, which warmTimezoneItems and fetchTimezoneItems run on a pool thread.
 * keptTimezoneItems only looks into that cache, and clearTimezoneItemsCache empties it.
 * timezoneItemFor prepares the search text of each row, which filterTimezones scans later.
 */
#include "shell/settings/settings_model.h"

#include "features/common/utils/format_utils.h"
#include "features/preference/domain/local_pref_entity.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace zarizo {

namespace PreferenceScreenTypeX {

QString name(PreferenceScreenType type) {
  // Without a default case, a compiler that checks enum switches can report a page added here
  // without a name. The empty string at the end is left for values outside the enum.
  switch (type) {
  case PreferenceScreenType::general:
    return QStringLiteral("general");
  case PreferenceScreenType::integration:
    return QStringLiteral("integration");
  case PreferenceScreenType::notification:
    return QStringLiteral("notification");
  case PreferenceScreenType::home:
    return QStringLiteral("home");
  case PreferenceScreenType::mail:
    return QStringLiteral("mail");
  case PreferenceScreenType::chat:
    return QStringLiteral("chat");
  case PreferenceScreenType::calendar:
    return QStringLiteral("calendar");
  case PreferenceScreenType::feedback:
    return QStringLiteral("feedback");
  case PreferenceScreenType::privacy:
    return QStringLiteral("privacy");
  case PreferenceScreenType::terms:
    return QStringLiteral("terms");
  case PreferenceScreenType::saved:
    return QStringLiteral("saved");
  }
  return QString();
}

QString textForm(PreferenceScreenType type) {
  return QStringLiteral("PreferenceScreenType.") + name(type);
}

QString getTitle(PreferenceScreenType type, const QString &moneyString) {
  switch (type) {
  case PreferenceScreenType::general:
    return QStringLiteral("General");
  case PreferenceScreenType::integration:
    return QStringLiteral("Integrations");
  case PreferenceScreenType::notification:
    return QStringLiteral("Notifications");
  case PreferenceScreenType::home:
    return QStringLiteral("Home");
  case PreferenceScreenType::mail:
    return QStringLiteral("Mail");
  case PreferenceScreenType::chat:
    return QStringLiteral("Chat");
  case PreferenceScreenType::calendar:
    return QStringLiteral("Calendar");
  case PreferenceScreenType::feedback:
    return QStringLiteral("Join community");
  case PreferenceScreenType::privacy:
    return QStringLiteral("Privacy Policy");
  case PreferenceScreenType::terms:
    return QStringLiteral("Terms of Service");
  case PreferenceScreenType::saved:
    // An empty money string reads as zero, so the title is "Saved $0" and never a bare dollar
    // sign.
    return QStringLiteral("Saved $") + (moneyString.isEmpty() ? QStringLiteral("0") : moneyString);
  }
  return QString();
}

// The values are decimal code points in Unicode's private use area (57344 to 63743), so they mean
// nothing when drawn in an ordinary text font.
std::optional<char32_t> icon(PreferenceScreenType type) {
  switch (type) {
  case PreferenceScreenType::general:
    return 59563;
  case PreferenceScreenType::integration:
    return 59498;
  case PreferenceScreenType::notification:
    return 59528;
  case PreferenceScreenType::home:
    return 59475;
  case PreferenceScreenType::mail:
    return 59481;
  case PreferenceScreenType::chat:
    return 59419;
  case PreferenceScreenType::calendar:
    return 59406;
  case PreferenceScreenType::feedback:
    return std::nullopt;
  case PreferenceScreenType::privacy:
    return 59496;
  case PreferenceScreenType::terms:
    return 59494;
  case PreferenceScreenType::saved:
    return 59599;
  }
  return std::nullopt;
}

bool isTertiary(PreferenceScreenType type) {
  return type == PreferenceScreenType::saved;
}

} // namespace PreferenceScreenTypeX

namespace {
// A list that was never stored and a stored but empty list count the same.
bool hasAccounts(const std::optional<QList<OAuthEntity>> &list) {
  return list && !list->isEmpty();
}
} // namespace

// The order of the pushes is the order on screen, and it also decides each page's index. With
// calendar accounts only, Calendar follows Home directly at index 4.
std::vector<PreferenceScreenType> listedPreferenceTypes(const LocalPrefEntity *pref) {
  std::vector<PreferenceScreenType> out = {PreferenceScreenType::general, PreferenceScreenType::integration,
                                           PreferenceScreenType::notification, PreferenceScreenType::home};
  if (pref && hasAccounts(pref->mailOAuths))
    out.push_back(PreferenceScreenType::mail);
  if (pref && hasAccounts(pref->messengerOAuths))
    out.push_back(PreferenceScreenType::chat);
  if (pref && hasAccounts(pref->calendarOAuths))
    out.push_back(PreferenceScreenType::calendar);
  return out;
}

// The result may be a page that is not listed: the messages tab gives Chat even with no messenger
// account. preferenceInitialIndex then falls back to 0, so the two belong together.
PreferenceScreenType preferenceStartType(std::optional<PreferenceScreenType> initial, TabType tab) {
  if (initial)
    return *initial;
  switch (tab) {
  case TabType::messages:
    return PreferenceScreenType::chat;
  case TabType::mail:
    return PreferenceScreenType::mail;
  case TabType::calendar:
    return PreferenceScreenType::calendar;
  case TabType::task:
    return PreferenceScreenType::general;
  default:
    return PreferenceScreenType::home;
  }
}

// An empty list also gives 0, which is no valid index there; a caller that can pass one must check
// the size first.
int preferenceInitialIndex(PreferenceScreenType start, const std::vector<PreferenceScreenType> &listed) {
  const auto it = std::find(listed.begin(), listed.end(), start);
  return it == listed.end() ? 0 : int(it - listed.begin());
}

std::vector<PreferenceEntryKeys> preferenceEntryKeys(int count, std::optional<int> selected) {
  static const QChar digits[] = {u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'0'};
  // A negative count is raised to 0 here, since the vector's size is unsigned and would otherwise
  // become huge.
  std::vector<PreferenceEntryKeys> out(std::max(count, 0));
  for (int i = 0; i < count && i < 10; ++i)
    out[i].digit = digits[i];
  if (count <= 0 || !selected || *selected < 0 || *selected >= count)
    return out;
  const int last = count - 1;
  const int s = *selected;
  // The arrows wrap at both ends. With four entries and the first selected, Up belongs to entry 3
  // and Down to entry 1; with the last selected, Up belongs to entry 2 and Down to entry 0.
  const int up = s == 0 ? last : s - 1;
  const int down = s == last ? 0 : s + 1;
  // In a list of one, both neighbours are the selected entry itself, so it gets its digit but no
  // arrow.
  if (count == 1)
    return out;
  out[up].up = true;
  // An entry that is both (a list of two) answers only Up.
  if (down != up)
    out[down].down = true;
  return out;
}

QString preferenceMoneyString(double savedHours, const LocalPrefEntity *pref) {
  // A record without a wage and a missing record differ: 2.5 hours give 125 in the first case and
  // 0 in the second.
  const double wage = pref ? pref->hourlyWage.value_or(50) : 0;
  return Utils::numberFormatter(savedHours * wage);
}

namespace {
// The rank is only a sort key. A tab without a case of its own shares rank 0 with home, and the
// stable sort keeps such tabs in the order they had.
int tabRank(TabType tab) {
  switch (tab) {
  case TabType::home:
    return 0;
  case TabType::inbox:
    return 1;
  case TabType::task:
    return 2;
  case TabType::mail:
    return 3;
  case TabType::messages:
    return 4;
  case TabType::calendar:
    return 5;
  default:
    return 0;
  }
}
} // namespace

// Hiding takes out every copy of the tab and leaves the rest in the order found. Showing sorts the
// whole list by rank: home, messages plus mail becomes home, mail, messages (0, 3, 4).
QList<TabType> toggledDesktopTabs(const QList<TabType> &current, TabType tab, bool *removed) {
  QList<TabType> out = current;
  const bool present = out.contains(tab);
  if (present) {
    out.removeAll(tab);
  } else {
    out.append(tab);
    std::stable_sort(out.begin(), out.end(), [](TabType a, TabType b) { return tabRank(a) < tabRank(b); });
  }
  if (removed)
    *removed = present;
  return out;
}

// Tabs outside the four cases give an empty name, so a caller must test for that before sending an
// event. The messages tab is reported as "tab_chat".
QString desktopTabEventName(TabType tab, bool shownAgain) {
  QString base;
  switch (tab) {
  case TabType::messages:
    base = QStringLiteral("tab_chat");
    break;
  case TabType::mail:
    base = QStringLiteral("tab_mail");
    break;
  case TabType::calendar:
    base = QStringLiteral("tab_calendar");
    break;
  case TabType::task:
    base = QStringLiteral("tab_task");
    break;
  default:
    return QString();
  }
  return base + (shownAgain ? QStringLiteral("_on") : QStringLiteral("_off"));
}

QString accountLine(const QString &email, const std::optional<QString> &provider) {
  if (!provider || provider->isEmpty())
    return email;
  // Only the first letter stays upper case, however the provider is stored: "GOOGLE" and "google"
  // both become "Google".
  const QString name = provider->left(1).toUpper() + provider->mid(1).toLower();
  return email + QStringLiteral(" (") + name + QLatin1Char(')');
}

// The tolerance absorbs rounding in a factor that was stored and read back. It is far smaller than
// the 0.1 between two steps, so at most one index can match.
std::optional<int> textSizeIndex(double factor) {
  for (int i = 0; i < int(std::size(kTextSizeFactors)); ++i)
    if (std::abs(kTextSizeFactors[i] - factor) < 1e-9)
      return i;
  return std::nullopt;
}

// Works in whole minutes: 20700 s is 345 minutes, so 5 hours with 45 left, giving "GMT+5:45". For
// -12600 s the hours are -3 and the rest is |-210 + 180| = 30, giving "GMT-3:30".
QString gmtLabelFor(int offsetSeconds) {
  const int minutes = offsetSeconds / 60; // truncated toward zero
  const int hours = minutes / 60;
  const int rest = std::abs(minutes - 60 * hours);
  QString label = QStringLiteral("GMT");
  if (hours >= 0)
    label += QLatin1Char('+');
  // A zone between -1 h and 0 h has hours 0 and shows its minus sign on the minutes.
  if (hours == 0 && minutes < 0)
    label = QStringLiteral("GMT-");
  // A negative hour brings its own minus sign, which is why only hours from 0 up had a sign added
  // before.
  label += QString::number(hours);
  label += rest == 0 ? QStringLiteral(":00") : QStringLiteral(":%1").arg(rest, 2, 10, QLatin1Char('0'));
  return label;
}

// The city is the part after the last slash, the region the part before the first:
// "America/Argentina/Buenos_Aires" gives "Buenos Aires" and "America". The middle part can still
// be found through the zone name. A name without a slash is used unchanged and leaves the region
// empty.
TimezoneItem timezoneItemFor(const QString &zoneName, int offsetSeconds) {
  TimezoneItem item;
  item.zoneName = zoneName;
  const int slash = zoneName.indexOf(QLatin1Char('/'));
  if (slash < 0) {
    item.city = zoneName;
  } else {
    item.city = zoneName.section(QLatin1Char('/'), -1).replace(QLatin1Char('_'), QLatin1Char(' '));
    item.region = zoneName.left(slash);
  }
  item.gmtLabel = gmtLabelFor(offsetSeconds);
  // Cut to minutes in the same way as the label, so rows sorted by this number also stand in the
  // order of their labels.
  item.offsetMinutes = offsetSeconds / 60;
  // Lower-cased once, so a keystroke compares without making strings.
  item.searchText =
      (item.city + u'\n' + item.region + u'\n' + item.gmtLabel + u'\n' + item.zoneName).toLower();
  return item;
}

namespace {

// Every zone's row at now; with until, also the earliest instant after now
// at which any zone's offset changes (none when no zone changes again).
std::vector<TimezoneItem> timezoneItemsAt(const QDateTime &now, std::optional<QDateTime> *until) {
  std::vector<TimezoneItem> out;
  const QList<QByteArray> ids = QTimeZone::availableTimeZoneIds();
  out.reserve(ids.size());
  for (const QByteArray &id : ids) {
    const QString name = QString::fromLatin1(id);
    const QTimeZone zone(id);
    // A zone that cannot be loaded keeps its row, at offset 0. Neither it nor UTC takes part in
    // the search for the next change.
    const bool fixed = name == QLatin1String("UTC") || !zone.isValid();
    out.push_back(timezoneItemFor(name, fixed ? 0 : zone.offsetFromUtc(now)));
    if (until && !fixed && zone.hasTransitions()) {
      const QDateTime next = zone.nextTransition(now).atUtc;
      if (next.isValid() && next > now && (!*until || next < **until))
        *until = next;
    }
  }
  // Cities compare by character code, not by the rules of the user's language. Rows equal in
  // offset and city may come in either order.
  std::sort(out.begin(), out.end(), [](const TimezoneItem &a, const TimezoneItem &b) {
    if (a.offsetMinutes != b.offsetMinutes)
      return a.offsetMinutes < b.offsetMinutes;
    return a.city < b.city;
  });
  return out;
}

// The rows hold from from up to, but not including, until. Null items mean that nothing is kept,
// whatever the two times say.
struct TimezoneCache {
  QDateTime from;
  QDateTime until;
  std::shared_ptr<const std::vector<TimezoneItem>> items;
};

// Callers must hold timezoneCacheMutex for as long as they use the reference; only the creation of
// the static is thread-safe by itself.
TimezoneCache &timezoneCache() {
  static TimezoneCache cache;
  return cache;
}

// The cache is filled on a worker too (see warmTimezoneItems); a reader that
// comes while it is being filled waits for it instead of reading twice.
std::mutex &timezoneCacheMutex() {
  static std::mutex m;
  return m;
}

} // namespace

std::vector<TimezoneItem> buildTimezoneItems(const QDateTime &now) {
  return timezoneItemsAt(now, nullptr);
}

// The lock stays held through the build, so this can block for as long as reading all zones takes.
// The returned pointer shares ownership: rows already handed out stay valid and unchanged when the
// cache is replaced or cleared.
std::shared_ptr<const std::vector<TimezoneItem>> timezoneItemsInForceAt(const QDateTime &now) {
  const std::lock_guard<std::mutex> lock(timezoneCacheMutex());
  TimezoneCache &cache = timezoneCache();
  if (cache.items && now >= cache.from && now < cache.until)
    return cache.items;
  // Reading a zone's offset parses its rules again each time, and hundreds
  // of zones make a picker open noticeably late. The rows hold until the
  // first offset change of any zone, and a day at most, so a picker opened
  // after a change never shows the old offsets.
  std::optional<QDateTime> change;
  auto items = std::make_shared<const std::vector<TimezoneItem>>(timezoneItemsAt(now, &change));
  const QDateTime dayLater = now.addDays(1);
  // With a change due in 6 hours the rows expire then; with the next one 40 days off they expire
  // after one day.
  cache = TimezoneCache{now, change && *change < dayLater ? *change : dayLater, std::move(items)};
  return cache.items;
}

// The inner scope gives the mutex back before the work is queued, because the worker locks it too.
// Two early calls may both queue a worker; the later one finds the rows kept, if its time lies in
// their span, and builds nothing.
void warmTimezoneItems(const QDateTime &now) {
  {
    const std::lock_guard<std::mutex> lock(timezoneCacheMutex());
    const TimezoneCache &cache = timezoneCache();
    if (cache.items && now >= cache.from && now < cache.until)
      return;
  }
  QThreadPool::globalInstance()->start([now] { (void)timezoneItemsInForceAt(now); });
}

// Null means either no rows for this time or a mutex that could not be taken at once, even if
// another reader held it only briefly. It does not prove that the rows are missing.
std::shared_ptr<const std::vector<TimezoneItem>> keptTimezoneItems(const QDateTime &now) {
  // A worker filling the rows holds the lock while it reads the database.
  std::unique_lock<std::mutex> lock(timezoneCacheMutex(), std::try_to_lock);
  if (!lock.owns_lock())
    return nullptr;
  const TimezoneCache &cache = timezoneCache();
  return cache.items && now >= cache.from && now < cache.until ? cache.items : nullptr;
}

// done runs from the event loop, never inside this call, even when the rows are already kept. The
// context is tested just before done runs, so it should live on the application's thread, where it
// cannot be destroyed between the two. Copies of done are made and destroyed on the worker, so its
// captures must allow that.
void fetchTimezoneItems(const QDateTime &now, QObject *context,
                        std::function<void(std::shared_ptr<const std::vector<TimezoneItem>>)> done) {
  QPointer<QObject> target(context);
  QThreadPool::globalInstance()->start([now, target, done = std::move(done)] {
    auto items = timezoneItemsInForceAt(now);
    // Delivered through the application, which outlives any context.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, done, items = std::move(items)] {
          if (target)
            done(items);
        },
        Qt::QueuedConnection);
  });
}

// Waits for a build in progress and then drops its result as well.
void clearTimezoneItemsCache() {
  const std::lock_guard<std::mutex> lock(timezoneCacheMutex());
  timezoneCache() = TimezoneCache{};
}

// The query is matched as one piece, spaces included, and the rows keep their order. "gmt+5" finds
// both "GMT+5:00" and "GMT+5:45".
std::vector<TimezoneItem> filterTimezones(const std::vector<TimezoneItem> &all, const QString &query) {
  const QString q = query.toLower();
  if (q.isEmpty())
    return all;
  std::vector<TimezoneItem> out;
  // The fields are parted by line breaks, which no query holds, so a match
  // never runs from one field into the next.
  for (const TimezoneItem &item : all)
    if (item.searchText.contains(q))
      out.push_back(item);
  return out;
}

} // namespace zarizo

#include "features/auth/domain/mail_signature_entity.h"

namespace zarizo {

QString signatureTitle(int number) {
  return QStringLiteral("Signature %1").arg(number + 1);
}

// Gaps are not filled: numbers 0 and 4 give 5. Once 4 is deleted the next is 1, so a number can be
// used again after the highest goes.
int nextSignatureNumber(const QList<MailSignatureEntity> &signatures) {
  int next = 0;
  for (const MailSignatureEntity &s : signatures)
    next = std::max(next, s.number + 1);
  return next;
}

// A stored default can outlive its signature. If the map says 3 and only 0 and 1 exist, the result
// is none, just as for an account with no entry.
std::optional<int> defaultSignatureOf(const QMap<QString, int> &defaults, const QString &email,
                                      const QList<MailSignatureEntity> &signatures) {
  const auto it = defaults.constFind(email);
  if (it == defaults.constEnd())
    return std::nullopt;
  for (const MailSignatureEntity &s : signatures)
    if (s.number == it.value())
      return s.number;
  return std::nullopt;
}

// The first occurrence sets the place: a, b with b, c added gives a, b, c. Repeats already in the
// current list are dropped too.
QStringList excludedAfterHiding(const QStringList &current, const QStringList &ids) {
  QStringList out;
  for (const QString &id : current + ids)
    if (!out.contains(id))
      out.append(id);
  return out;
}

// Ids that are not hidden are ignored.
QStringList excludedAfterShowing(const QStringList &current, const QStringList &ids) {
  QStringList out;
  for (const QString &id : current)
    if (!ids.contains(id))
      out.append(id);
  return out;
}

QString unreadOnlyTitle(bool unreadOnly) {
  return unreadOnly ? QStringLiteral("Unread only") : QStringLiteral("All");
}

} // namespace zarizo
