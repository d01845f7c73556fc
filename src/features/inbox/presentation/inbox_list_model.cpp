/*
 * Builds the inbox list a user sees and tracks which rows are selected or opened as keys, taps and
 * filters act on it. Rows come from the controller through services_, and getInboxes filters and
 * groups them into grouped_; rebuildOrder then flattens that, with suggestions in front, into
 * navigation_, which the arrow keys walk. Opening a row records it in opened_, marks it read and,
 * after a debounce, puts a detail widget into a notifier shared by the whole program. Changes to a
 * row's state go to the controller first, and a regroup follows. Delayed work checks alive_ before
 * it touches the model.
 */
#include "features/inbox/presentation/inbox_list_model.h"

#include "features/common/shell_hooks/main_screen_reactions.h"

#include "platform/async/throttle.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <QHash>
#include <algorithm>
#include <array>
#include <map>

namespace zarizo {

QString inboxFilterTypeName(InboxFilterType type) {
  switch (type) {
  case InboxFilterType::all:
    return QStringLiteral("Show all");
  case InboxFilterType::unread:
    return QStringLiteral("Unread");
  case InboxFilterType::chat:
    return QStringLiteral("Chat");
  case InboxFilterType::mail:
    return QStringLiteral("Mail");
  case InboxFilterType::deleted:
    return QStringLiteral("Deleted");
  }
  return QString();
}

QString timeSectionOfDayName(TimeSectionOfDay section) {
  static const char *names[] = {"midnight", "dawn",      "sunrise", "morning",
                                "noon",     "afternoon", "sunset",  "night"};
  // The table order must match the enum's numeric order, and the index is not checked here, so a
  // value outside 0 to 7 would read past the array.
  return QString::fromLatin1(names[static_cast<int>(section)]);
}

TimeSectionOfDay timeSectionOf(const QDateTime &at) {
  // A day is cut into eight sections of three hours by integer division: 14:30 gives 14 / 3 = 4,
  // noon, and 23:59 gives 7, night. getInboxes builds its section bounds on the same three-hour
  // grid, so the two must change together.
  return static_cast<TimeSectionOfDay>(std::clamp(at.toLocalTime().time().hour() / 3, 0, 7));
}

// One notifier for the whole program, created on first use. The QPointer turns null by itself when
// the widget is destroyed, so readers test it for null before use.
ValueNotifier<QPointer<QWidget>> &inboxSelectedItemWidget() {
  static ValueNotifier<QPointer<QWidget>> n;
  return n;
}

namespace {

const QString kDebounceTag = QStringLiteral("inbox_item_clicked");

// A row without a config, or with the flag unset, counts as not deleted.
bool isDeleted(const InboxEntity &row) {
  return row.config && row.config->isDeleted.value_or(false);
}

// A lower rank sorts earlier in rebuildOrder. A row without a suggestion shares rank 4 with one
// whose reason is none.
int reasonRank(const InboxEntity &row) {
  if (!row.suggestion)
    return 4;
  switch (row.suggestion->reason) {
  case InboxSuggestionReason::urgent:
    return 0;
  case InboxSuggestionReason::important:
    return 1;
  case InboxSuggestionReason::action_required:
    return 2;
  case InboxSuggestionReason::need_review:
    return 3;
  case InboxSuggestionReason::none:
    return 4;
  }
  return 4;
}

// The filters are thresholds rather than exact matches: important also lets urgent through, and
// actionRequired lets through everything but need_review. A reason of none is refused before the
// filter is looked at, so even the all filter does not pass it.
bool reasonPasses(InboxSuggestionReason reason, InboxSuggestionFilterType filter) {
  if (reason == InboxSuggestionReason::none)
    return false;
  switch (filter) {
  case InboxSuggestionFilterType::none:
    return false;
  case InboxSuggestionFilterType::all:
    return true;
  case InboxSuggestionFilterType::urgent:
    return reason == InboxSuggestionReason::urgent;
  case InboxSuggestionFilterType::important:
    return reason == InboxSuggestionReason::urgent || reason == InboxSuggestionReason::important;
  case InboxSuggestionFilterType::actionRequired:
    return reason != InboxSuggestionReason::need_review;
  }
  return false;
}

QDateTime dueOf(const InboxEntity &row) {
  // Stands in for a missing target date, so that rows without one sort after dated rows when the
  // earliest date comes first.
  static const QDateTime far(QDate(3000, 1, 1), QTime(0, 0));
  return row.suggestion && row.suggestion->target_date ? *row.suggestion->target_date : far;
}

bool onlyHeld(const LogicalKeyList &held, const LogicalKeyboardKey &key) {
  return held.size() == 1 && held.front() == key;
}

// Matches exactly two held keys in either order, since the list may name the modifier first or
// second. A third held key makes it fail.
bool heldPair(const LogicalKeyList &held, bool (*modifier)(const LogicalKeyboardKey &),
              const LogicalKeyboardKey &key) {
  if (held.size() != 2)
    return false;
  return (modifier(held[0]) && held[1] == key) || (modifier(held[1]) && held[0] == key);
}

LogicalKeyList withoutEscape(const LogicalKeyList &held) {
  LogicalKeyList out;
  for (const auto &k : held)
    if (!(k == LogicalKeyboardKey::escape()))
      out << k;
  return out;
}

} // namespace

InboxListModel::InboxListModel(Services services)
    : services_(std::move(services)), context_(std::make_unique<QObject>()),
      alive_(std::make_shared<bool>(true)) {
  // The shown day is stored rather than read from the clock on each use; checkDayChange compares
  // the two to notice midnight.
  shownDate_ = Clock::instance().now().date();
  heldKeys_ = [] { return KeyRegistry::instance().heldKeys(); };
  dayTimer_.start(60'000, context_.get(), [this] { checkDayChange(); });
}

// Setting the shared flag to false reaches a moveToDate that is still suspended, because it holds
// its own copy of the pointer. Callbacks that hold only a weak pointer find it expired or false.
InboxListModel::~InboxListModel() {
  *alive_ = false;
  dayTimer_.stop();
  Debounce::instance().cancel(kDebounceTag);
}

bool InboxListModel::isSearch() const {
  InboxListController *c = services_.controller ? services_.controller() : nullptr;
  return c && c->isSearchNotifier().value();
}

// Rebuilds the whole list: filter, split by section of the day, split by separator, group by
// thread or channel, then publish. Passing message ids fixes the unread filter to those rows;
// without them the rows' present unread state decides. The returned reference is to grouped_,
// whose content the next call replaces.
const InboxGroups &InboxListModel::getInboxes(std::optional<QStringList> unmodifiedUnreadInboxIds) {
  InboxListController *c = services_.controller ? services_.controller() : nullptr;
  const bool search = c && c->isSearchNotifier().value();
  const UserEntity user = services_.user ? services_.user() : UserEntity{};
  const auto mailTypes = user.mailInboxFilterTypes.value_or(QMap<QString, MailInboxFilterType>{});
  const auto mailLabels = user.mailInboxFilterLabelIds.value_or(QMap<QString, QStringList>{});
  const auto dmTypes = user.messageDmInboxFilterTypes.value_or(QMap<QString, MessageInboxFilterType>{});
  const auto channelTypes =
      user.messageChannelInboxFilterTypes.value_or(QMap<QString, MessageInboxFilterType>{});
  const QList<OAuthEntity> accounts =
      services_.chatAccounts ? services_.chatAccounts() : QList<OAuthEntity>{};
  static const std::vector<InboxEntity> none;
  const std::vector<InboxEntity> &available = c ? c->availableInboxes() : none;
  std::vector<QDateTime> separators = c ? c->separators() : std::vector<QDateTime>{};

  std::vector<InboxEntity> kept;
  kept.reserve(available.size());
  for (const InboxEntity &row : available) {
    bool pass = false;
    switch (filter_) {
    case InboxFilterType::all:
      pass = !isDeleted(row);
      break;
    case InboxFilterType::unread:
      // The rows unread when the filter was chosen stay while they are read,
      // so the list does not jump; a row the user removed leaves at once.
      pass =
          !isDeleted(row) && (unmodifiedUnreadInboxIds ? unmodifiedUnreadInboxIds->contains(row.messageId())
                                                       : row.getIsUnread(services_.channelHasUnread));
      break;
    case InboxFilterType::chat:
      pass = !isDeleted(row) && row.linkedMessage.has_value();
      break;
    case InboxFilterType::mail:
      pass = !isDeleted(row) && row.linkedMail.has_value();
      break;
    case InboxFilterType::deleted:
      pass = isDeleted(row);
      break;
    }
    if (!pass)
      continue;
    if (row.linkedMail) {
      // An account with no stored setting shows all its mail.
      const MailInboxFilterType t = mailTypes.value(row.linkedMail->hostMail, MailInboxFilterType::all);
      if (t == MailInboxFilterType::none)
        continue;
      if (t == MailInboxFilterType::withSpecificLables) {
        const QStringList wanted = mailLabels.value(row.linkedMail->hostMail);
        const QStringList have = row.linkedMail->labelIds.value_or(QStringList());
        // With this setting a mail needs at least one wanted label. An empty wanted list makes
        // none_of true, so the account then shows no mail at all.
        if (std::none_of(wanted.begin(), wanted.end(), [&](const QString &l) { return have.contains(l); }))
          continue;
      }
    } else if (row.linkedMessage) {
      // The message settings are stored under team id plus account email, so the account has to be
      // found first. When no account has the row's team, no setting applies and the row is kept.
      const auto account = std::find_if(accounts.begin(), accounts.end(), [&](const OAuthEntity &a) {
        return a.teamId() && *a.teamId() == row.linkedMessage->teamId;
      });
      if (account != accounts.end()) {
        const QString key = row.linkedMessage->teamId + account->email;
        // The defaults differ: direct messages show all, while channel messages show only those
        // that tag the user until a setting says otherwise.
        const MessageInboxFilterType t = row.linkedMessage->isDm.value_or(false)
                                             ? dmTypes.value(key, MessageInboxFilterType::all)
                                             : channelTypes.value(key, MessageInboxFilterType::mentions);
        if (t == MessageInboxFilterType::none)
          continue;
        if (t == MessageInboxFilterType::mentions && !row.linkedMessage->isUserTagged.value_or(false))
          continue;
      }
    }
    kept.push_back(row);
  }

  // Times once per row: QDateTime comparisons in local time convert on
  // every call.
  struct Kept {
    InboxEntity row;
    qint64 at;
  };
  std::vector<Kept> timed;
  timed.reserve(kept.size());
  for (InboxEntity &row : kept) {
    // The time is read before the row is moved, as the moved-from row can't be relied on
    // afterwards.
    const qint64 t = row.inboxDatetime().toMSecsSinceEpoch();
    timed.push_back({std::move(row), t});
  }
  // Sections in the order of their first (newest) row.
  std::vector<std::pair<TimeSectionOfDay, std::vector<Kept *>>> bySection;
  // Maps each section number to its place in bySection, with -1 for a section that has no row yet.
  std::array<int, 8> sectionIndex;
  sectionIndex.fill(-1);
  // The shown day's section bounds, so that its rows need no conversion to
  // local time each (a row of another day is converted).
  std::array<qint64, 9> bounds{};
  const QDate shownDay = c ? c->currentDate().date() : shownDate_;
  for (int b = 0; b < 8; ++b)
    bounds[size_t(b)] = QDateTime(shownDay, QTime(b * 3, 0), Qt::LocalTime).toMSecsSinceEpoch();
  bounds[8] = shownDay.addDays(1).startOfDay().toMSecsSinceEpoch();
  // upper_bound finds the first bound later than the row, and the one before it starts the row's
  // section. For 14:30 that is the 15:00 bound at index 5, giving section 4; a row at exactly
  // 12:00 also gets 4. The range check keeps the result within 0 to 7.
  const auto sectionOf = [&](const Kept &k) {
    if (k.at >= bounds[0] && k.at < bounds[8])
      return static_cast<TimeSectionOfDay>(std::upper_bound(bounds.begin(), bounds.end(), k.at) -
                                           bounds.begin() - 1);
    return timeSectionOf(k.row.inboxDatetime());
  };
  // From here on the rows are handled through pointers into timed, so timed must not grow or be
  // reordered until the groups are built.
  for (Kept &k : timed) {
    // Search results are not split by time of day: they all share one section.
    const TimeSectionOfDay s = search ? TimeSectionOfDay::night : sectionOf(k);
    int &index = sectionIndex[static_cast<size_t>(s)];
    if (index < 0) {
      index = int(bySection.size());
      bySection.push_back({s, {}});
    }
    bySection[size_t(index)].second.push_back(&k);
  }
  // Newest first, which both the descending lower_bound below and the order of the blocks in the
  // output depend on.
  std::sort(separators.begin(), separators.end(), std::greater<>());
  std::vector<qint64> sepMs;
  sepMs.reserve(separators.size());
  for (const QDateTime &d : separators)
    sepMs.push_back(d.toMSecsSinceEpoch());
  InboxGroups out;
  for (auto &[section, rows] : bySection) {
    InboxSection entry{section, {}};
    // Each row goes under the newest separator not later than it.
    std::vector<std::vector<Kept *>> under(sepMs.size());
    for (Kept *k : rows) {
      // With separators at 18:00, 12:00 and 9:00, a row at 13:00 skips 18:00 and lands under
      // 12:00. A row older than the last separator finds none and does not appear in the result.
      const auto it = std::lower_bound(sepMs.begin(), sepMs.end(), k->at, std::greater<>());
      if (it != sepMs.end())
        under[size_t(it - sepMs.begin())].push_back(k);
    }
    for (size_t si = 0; si < sepMs.size(); ++si) {
      if (under[si].empty())
        continue;
      std::vector<std::vector<Kept *>> groups;
      // Threads and channels apart, keyed by their own ids (no key text is
      // made per row).
      QHash<QString, int> threadIndex, channelIndex;
      threadIndex.reserve(qsizetype(under[si].size()));
      for (Kept *k : under[si]) {
        const InboxEntity &row = k->row;
        QHash<QString, int> *index = nullptr;
        const QString *key = nullptr;
        if (search) {
          // Every row alone.
        } else if (row.linkedMail) {
          index = &threadIndex;
          key = &row.linkedMail->threadId;
        } else if (row.linkedMessage) {
          index = &channelIndex;
          key = &row.linkedMessage->channelId;
        }
        // Search rows, rows with neither mail nor message, and rows with an empty id each form a
        // group of their own; otherwise unrelated rows with empty ids would be merged.
        if (!index || key->isEmpty()) {
          groups.push_back({k});
          continue;
        }
        const auto g = index->constFind(*key);
        if (g == index->constEnd()) {
          index->insert(*key, int(groups.size()));
          groups.push_back({k});
        } else {
          groups[size_t(*g)].push_back(k);
        }
      }
      for (auto &list : groups)
        std::stable_sort(list.begin(), list.end(),
                         [](const Kept *a, const Kept *b) { return a->at > b->at; });
      // Each list is already newest first, so back() is its oldest row, and groups are ordered by
      // that row. A group with rows at 17:00 and 10:00 comes after a group with a single row at
      // 12:00. This needs the sort above to have run.
      std::stable_sort(groups.begin(), groups.end(),
                       [](const auto &a, const auto &b) { return a.back()->at > b.back()->at; });
      InboxSeparatorGroup block{separators[si], {}};
      block.groups.reserve(groups.size());
      for (auto &list : groups) {
        std::vector<InboxEntity> g;
        g.reserve(list.size());
        // The row can be moved out because each pointer sits in exactly one section, one separator
        // and one group.
        for (Kept *k : list)
          g.push_back(std::move(k->row));
        block.groups.push_back(std::move(g));
      }
      entry.separators.push_back(std::move(block));
    }
    out.push_back(std::move(entry));
  }
  // This frees the rows that navigation_ still points to, so rebuildOrder must follow at once, and
  // listeners are told only after both agree.
  grouped_ = std::move(out);
  rebuildOrder();
  notify();
  return grouped_;
}

// Fills navigation_ with pointers into suggestions_ and grouped_ instead of copies. Whatever
// replaces or resizes either of them must call this again before navigation_ is read.
void InboxListModel::rebuildOrder() {
  navigation_.clear();
  std::vector<InboxEntity> out;
  // Search and the deleted list have no suggestion block, so the order is just that of the groups.
  if (isSearch() || filter_ == InboxFilterType::deleted) {
    suggestions_.clear();
    for (const InboxSection &s : grouped_)
      for (const InboxSeparatorGroup &sep : s.separators)
        for (const auto &group : sep.groups)
          for (const InboxEntity &row : group)
            navigation_.push_back(&row);
    return;
  }
  const InboxSuggestionFilterType filter =
      services_.suggestionFilter ? services_.suggestionFilter() : InboxSuggestionFilterType::all;
  for (const InboxSection &s : grouped_)
    for (const InboxSeparatorGroup &sep : s.separators)
      for (const auto &group : sep.groups)
        for (const InboxEntity &row : group)
          if (row.suggestion && reasonPasses(row.suggestion->reason, filter)) {
            // The suggestion is a flagged copy, and the original stays in its group. Such a row
            // therefore stands twice in navigation_, which is why toggleDeleteInbox drops repeats
            // by message id.
            InboxEntity copy = row;
            copy.isSuggestion = true;
            out.push_back(std::move(copy));
          }
  const InboxSuggestionSortType sort =
      services_.suggestionSort ? services_.suggestionSort() : InboxSuggestionSortType::date;
  // Keys once per row; R newest first, D earliest first, I lowest first.
  struct Keys {
    qint64 r, d;
    int i;
    size_t index;
  };
  std::vector<Keys> keys;
  keys.reserve(out.size());
  for (size_t n = 0; n < out.size(); ++n)
    keys.push_back({-out[n].inboxDatetime().toMSecsSinceEpoch(), dueOf(out[n]).toMSecsSinceEpoch(),
                    reasonRank(out[n]), n});
  // The time in r is negated so that ascending order puts the newest first. Take an urgent row
  // from 9:00 and an important one from 10:00: sorting by date puts the 10:00 row first, sorting
  // by importance compares ranks 0 and 1 and puts the urgent one first. The other two keys break
  // ties.
  std::stable_sort(keys.begin(), keys.end(), [sort](const Keys &a, const Keys &b) {
    switch (sort) {
    case InboxSuggestionSortType::date:
      return std::tie(a.r, a.i, a.d) < std::tie(b.r, b.i, b.d);
    case InboxSuggestionSortType::due:
      return std::tie(a.d, a.r, a.i) < std::tie(b.d, b.r, b.i);
    case InboxSuggestionSortType::importance:
      return std::tie(a.i, a.r, a.d) < std::tie(b.i, b.r, b.d);
    }
    return false;
  });
  std::vector<InboxEntity> sorted;
  sorted.reserve(out.size());
  for (const Keys &k : keys)
    sorted.push_back(std::move(out[k.index]));
  suggestions_ = std::move(sorted);
  // Pointers are taken only after suggestions_ has its final content, since the assignment above
  // gives it new storage.
  navigation_.reserve(suggestions_.size());
  for (const InboxEntity &row : suggestions_)
    navigation_.push_back(&row);
  for (const InboxSection &s : grouped_)
    for (const InboxSeparatorGroup &sep : s.separators)
      for (const auto &group : sep.groups)
        for (const InboxEntity &row : group)
          navigation_.push_back(&row);
}

// Returns copies, so the caller can keep them across a regroup, unlike the pointers in
// navigation_.
std::vector<InboxEntity> InboxListModel::navigationInboxes() const {
  std::vector<InboxEntity> out;
  out.reserve(navigation_.size());
  for (const InboxEntity *row : navigation_)
    out.push_back(*row);
  return out;
}

// Repeats the current grouping after a change. Under the unread filter it hands back the stored
// ids, so rows read in the meantime stay.
const InboxGroups &InboxListModel::regroup() {
  return getInboxes(filter_ == InboxFilterType::unread ? unmodifiedUnread_ : std::nullopt);
}

void InboxListModel::setInboxFilter(InboxFilterType type) {
  filter_ = type;
  selected_.clear();
  opened_.reset();
  if (type == InboxFilterType::unread) {
    // Unread takes two passes. The first, without ids, finds what is unread now; the ids of the
    // rows that also passed the account settings are stored, and the second pass groups by them.
    // Suggestion copies are skipped because their originals already supply the id.
    unmodifiedUnread_.reset();
    getInboxes();
    QStringList ids;
    for (const InboxEntity &row : navigationInboxes())
      if (!row.isSuggestion.value_or(false))
        ids << row.messageId();
    unmodifiedUnread_ = ids;
    getInboxes(unmodifiedUnread_);
  } else {
    unmodifiedUnread_.reset();
    getInboxes();
  }
}

void InboxListModel::onSearchButtonPressed() {
  InboxListController *c = services_.controller ? services_.controller() : nullptr;
  if (c && !c->isSearchNotifier().value()) {
    opened_.reset();
    // Search starts from a filter that is neither unread nor deleted; chat and mail stay in force
    // and narrow the results.
    if (filter_ == InboxFilterType::unread || filter_ == InboxFilterType::deleted)
      filter_ = InboxFilterType::all;
    c->clear();
    // The flag must be set before getInboxes, which reads it to decide on sections and grouping.
    c->updateIsSearch(true);
    getInboxes();
  }
  // Also when search is already open: what the user types next is the query.
  if (services_.focusSearchField)
    services_.focusSearchField();
}

void InboxListModel::unsearch() {
  InboxListController *c = services_.controller ? services_.controller() : nullptr;
  if (!c || !c->isSearchNotifier().value())
    return;
  // The cached rows are back and the search flag is off before the regroup, so the list is built
  // from the normal inbox with its usual sections.
  c->loadCachedInbox();
  c->updateIsSearch(false);
  c->updateIsSearchDone(false);
  searchQuery_.reset();
  selected_.clear();
  getInboxes();
}

// Shows another day, at latest today. An invalid or future date, or the day already shown, changes
// nothing. The filter returns to all, and the list is regrouped only once the controller has
// refreshed.
QCoro::Task<void> InboxListModel::moveToDate(QDate date) {
  const QDate today = Clock::instance().now().date();
  if (!date.isValid() || date > today || date == shownDate_)
    co_return;
  shownDate_ = date;
  opened_.reset();
  isChangingDate_ = true;
  isToday_ = shownDate_ == today;
  filter_ = InboxFilterType::all;
  unmodifiedUnread_.reset();
  // Tells listeners that the change has begun, before the wait; getInboxes tells them again at the
  // end.
  notify();
  // The coroutine keeps its own reference to the flag, because the model may be destroyed during
  // the await. After resuming, the flag is checked before any member is touched.
  auto alive = alive_;
  if (InboxListController *c = services_.controller ? services_.controller() : nullptr)
    co_await c->refresh(shownDate_.startOfDay());
  if (!*alive)
    co_return;
  isChangingDate_ = false;
  getInboxes();
}

void InboxListModel::checkDayChange() {
  const QDate today = Clock::instance().now().date();
  // Follows midnight only if the shown day was today. With the 3rd shown as today and the clock
  // now on the 4th, it moves to the 4th; a past day the user chose stays put.
  if (isToday_ && shownDate_ != today)
    moveToDate(today);
}

// --- opening -------------------------------------------------------------------

std::optional<QString> InboxListModel::anchor() const {
  // The row that moves and range selections start from: the one selected last, or else the opened
  // one. The order of selected_ therefore matters.
  if (!selected_.isEmpty())
    return selected_.back();
  if (opened_)
    return opened_->inboxIdWithCheckSuggestion();
  return std::nullopt;
}

// Gives -1 for an id that is not in the list, and callers do arithmetic on that value: in moveNext
// it makes the next row number 0.
int InboxListModel::positionOf(const std::vector<InboxEntity> &rows, const QString &itemId) const {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].inboxIdWithCheckSuggestion() == itemId)
      return int(i);
  return -1;
}

int InboxListModel::positionOf(const std::vector<const InboxEntity *> &rows, const QString &itemId) const {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->inboxIdWithCheckSuggestion() == itemId)
      return int(i);
  return -1;
}

// The controller's row wins even if it has no config; the passed copy is used only when the
// controller has no row with that id.
std::optional<InboxConfigEntity> InboxListModel::currentConfig(const InboxEntity &row) const {
  // The list's copy may predate a change made since (a read mark).
  if (InboxListController *c = services_.controller ? services_.controller() : nullptr)
    for (const InboxEntity &r : c->rows())
      if (r.id == row.id)
        return r.config;
  return row.config;
}

void InboxListModel::markOpened(const InboxEntity &row) {
  opened_ = row;
  ++openCount_;
  notify();
  InboxListController *c = services_.controller ? services_.controller() : nullptr;
  // A row without a config gets no read mark.
  if (const auto config = currentConfig(row); c && config)
    c->updateInboxConfig({config->copyWith({.isRead = true, .inboxUniqueId = row.id})});
}

void InboxListModel::openAt(const InboxEntity &row) {
  markOpened(row);
  openInbox();
}

void InboxListModel::open(const InboxEntity &row) {
  // A second tap on the row whose detail shows closes it.
  const auto messageId = [](const InboxEntity &r) {
    if (r.linkedMail)
      return r.linkedMail->messageId;
    return r.linkedMessage ? r.linkedMessage->messageId : QString();
  };
  // Compares message ids rather than row ids, so tapping a suggestion while its original is open
  // also closes the pane. A detail must actually be showing; an opened row without one is opened
  // again.
  if (opened_ && messageId(*opened_) == messageId(row) && inboxSelectedItemWidget().value()) {
    closeDetails();
    return;
  }
  openAt(row);
}

std::optional<std::vector<InboxEntity>> InboxListModel::groupOf(const InboxEntity &row) const {
  for (const InboxSection &s : grouped_)
    for (const InboxSeparatorGroup &sep : s.separators)
      for (const auto &group : sep.groups)
        for (const InboxEntity &r : group)
          if (r.id == row.id)
            return group;
  return std::nullopt;
}

void InboxListModel::openInbox() {
  if (!opened_)
    return;
  // Works on a copy, as the service calls and notify below can lead to opened_ being changed.
  const InboxEntity x = *opened_;
  // A row no longer in grouped_ is not opened, and neither is a message whose channel can't be
  // found. Both checks come before any visible change.
  const auto group = groupOf(x);
  if (!group)
    return;
  std::optional<MessageChannelEntity> channel;
  if (x.linkedMessage) {
    channel = services_.channelOf ? services_.channelOf(x.linkedMessage->channelId) : std::nullopt;
    if (!channel)
      return;
    if (services_.selectMessage)
      services_.selectMessage(x, *channel);
  } else if (x.linkedMail && services_.selectMail) {
    services_.selectMail(x);
  }
  if (services_.setMailViewportVisible)
    services_.setMailViewportVisible(false);
  // With the selection empty, anchor falls back to opened_, so the next move starts from this row.
  selected_.clear();
  notify();
  DetailArgs args;
  args.row = x;
  args.channel = channel;
  for (const InboxEntity &r : *group)
    args.groupMessageIds << r.messageId();
  std::weak_ptr<bool> weak = alive_;
  // The probes pass true for justReturnResult: they ask whether the list would handle the key
  // without carrying it out. Held keys are read at the time of the call.
  args.keyDownProbe = [this, weak](const KeyEvent &e) {
    const auto a = weak.lock();
    return a && *a && onKeyDown(e, heldKeys_(), true);
  };
  args.keyRepeatProbe = [this, weak](const KeyEvent &e) {
    const auto a = weak.lock();
    return a && *a && onKeyRepeat(e, heldKeys_(), true);
  };
  args.onDelete = [this, weak, x] {
    const auto a = weak.lock();
    if (!a || !*a)
      return;
    // The pane's button acts on the pane's item, also once the list has let
    // go of it (a restore under Deleted goes back to Show all and the pane
    // stays open).
    if (selected_.isEmpty() && (!opened_ || opened_->id != x.id))
      opened_ = x;
    toggleDeleteInbox();
  };
  args.onClose = [this, weak] {
    if (const auto a = weak.lock(); a && *a)
      closeDetails();
  };
  args.isDeleted = [this, weak, x] {
    const auto a = weak.lock();
    // Once the model is gone, the config captured with the row answers instead.
    const std::optional<InboxConfigEntity> config = a && *a ? currentConfig(x) : x.config;
    return config && config->isDeleted.value_or(false);
  };
  args.watchRows = [this, weak](std::function<void()> changed) {
    const auto a = weak.lock();
    InboxListController *c = a && *a && services_.controller ? services_.controller() : nullptr;
    return c ? c->listen([changed](const InboxFetchListEntity &, const InboxFetchListEntity &) { changed(); })
             : Subscription();
  };
  // Building the pane is debounced under one shared tag, so walking quickly through rows does not
  // build a detail for each. The selection and read mark above are not delayed.
  Debounce::instance().run(kDebounceTag, 500, [this, weak, args] {
    const auto a = weak.lock();
    if (!a || !*a)
      return;
    if (args.row.linkedMail && services_.setMailViewportVisible)
      services_.setMailViewportVisible(true);
    QWidget *detail = services_.makeDetail ? services_.makeDetail(args) : nullptr;
    // deleteLater leaves the old widget alive until control returns to the event loop, so it still
    // exists while setValue informs listeners. The comparison guards against deleting a widget
    // that makeDetail handed out again.
    if (QWidget *old = inboxSelectedItemWidget().value(); old && old != detail)
      old->deleteLater();
    inboxSelectedItemWidget().setValue(detail);
    // Reading a row's mail or conversation is a move into that context.
    if (detail) {
      if (args.row.linkedMail)
        ContextSwitchRecorder::current().onOpenMail(args.row.linkedMail->hostMail);
      else if (args.row.linkedMessage)
        ContextSwitchRecorder::current().onOpenInboxMessage(args.row.linkedMessage->teamId);
    }
  });
}

// Removes the pane but leaves opened_ set, so the arrow keys carry on from the same row. The
// notifier is cleared before the widget is scheduled for deletion, so listeners let go of it
// first.
void InboxListModel::closeDetails() {
  QPointer<QWidget> shown = inboxSelectedItemWidget().value();
  if (!shown)
    return;
  inboxSelectedItemWidget().setValue(nullptr);
  shown->deleteLater();
  if (services_.setMailViewportVisible)
    services_.setMailViewportVisible(false);
}

// --- selection -------------------------------------------------------------------

bool InboxListModel::selectInboxes(const InboxEntity &row, const std::vector<InboxEntity> &rows,
                                   bool containsMidInboxes, bool forceRemove, bool justReturnResult) {
  // A query changes nothing: selecting is possible for whatever row is passed.
  if (justReturnResult)
    return true;
  const std::optional<QString> a = anchor();
  const int i = a ? positionOf(rows, *a) : -1;
  const QString rowId = row.inboxIdWithCheckSuggestion();
  const QString openedId = opened_ ? opened_->inboxIdWithCheckSuggestion() : QString();
  // Without a range, or with no anchor in rows, only this row is toggled. Adding a row clears
  // opened_, since a selection and an opened row are alternatives; removing clears it only if this
  // row was the opened one.
  if (!containsMidInboxes || i < 0) {
    if (selected_.contains(rowId) || forceRemove) {
      selected_.removeAll(rowId);
      if (rowId == openedId)
        opened_.reset();
    } else {
      selected_ << rowId;
      opened_.reset();
    }
  } else {
    const int at = positionOf(rows, rowId);
    if (at >= 0) {
      QStringList ids;
      // Walks from the anchor to the row, both included, in either direction. From anchor 5 to row
      // 2 the ids are 5, 4, 3, 2, so the target comes last and, if new to the selection, becomes
      // the next anchor.
      const int step = at >= i ? 1 : -1;
      for (int k = i;; k += step) {
        ids << rows[k].inboxIdWithCheckSuggestion();
        if (k == at)
          break;
      }
      // A range that is already fully selected is deselected; a partly selected one is completed.
      const bool all =
          std::all_of(ids.begin(), ids.end(), [&](const QString &id) { return selected_.contains(id); });
      if (all || forceRemove) {
        for (const QString &id : ids)
          selected_.removeAll(id);
        if (ids.contains(openedId))
          opened_.reset();
      } else {
        selected_ << ids;
        opened_.reset();
      }
    }
  }
  // The range includes the anchor, which may be selected already: rows 2 and 3 plus a range of 3
  // to 5 give 2, 3, 3, 4, 5, reduced here to 2, 3, 4, 5. The first occurrence stays.
  selected_.removeDuplicates();
  notify();
  closeDetails();
  return true;
}

void InboxListModel::afterDeleteFallback() {
  std::weak_ptr<bool> weak = alive_;
  // Runs from the event loop, after the caller has finished its own regroup. The filter is checked
  // again then, as it may have changed; if no deleted row is left, the list goes back to showing
  // all.
  QTimer::singleShot(0, context_.get(), [this, weak] {
    const auto a = weak.lock();
    if (!a || !*a || filter_ != InboxFilterType::deleted)
      return;
    InboxListController *c = services_.controller ? services_.controller() : nullptr;
    const std::vector<InboxEntity> rows = c ? c->availableInboxes() : std::vector<InboxEntity>{};
    if (std::none_of(rows.begin(), rows.end(), isDeleted))
      setInboxFilter(InboxFilterType::all);
  });
}

// Flips the deleted flag of the selected rows, or of the opened row if none is selected. The same
// call thus removes rows and puts them back.
bool InboxListModel::toggleDeleteInbox(bool justReturnResult) {
  std::vector<InboxEntity> acted;
  if (!selected_.isEmpty()) {
    QStringList seen;
    for (const InboxEntity &row : navigationInboxes())
      if (selected_.contains(row.inboxIdWithCheckSuggestion()) && !seen.contains(row.messageId())) {
        seen << row.messageId();
        acted.push_back(row);
      }
  } else if (opened_) {
    acted.push_back(*opened_);
  }
  if (acted.empty())
    return false;
  if (justReturnResult)
    return true;
  // Must come after the acted rows are collected, because opening a row clears the selection, and
  // before the update, while the row is still in navigation_. Once it were gone, its position
  // would be -1 and the move would jump to the first row.
  moveNext();
  InboxListController *c = services_.controller ? services_.controller() : nullptr;
  if (c) {
    std::vector<InboxConfigEntity> configs;
    std::vector<InboxConfigEntity> before;
    bool removed = false;
    for (const InboxEntity &row : acted)
      if (const auto config = currentConfig(row)) {
        // Each row is flipped on its own, so a mixed selection swaps states; the toast speaks of
        // removal as soon as one of the rows was not deleted.
        removed = removed || !config->isDeleted.value_or(false);
        before.push_back(
            config->copyWith({.isDeleted = config->isDeleted.value_or(false), .inboxUniqueId = row.id}));
        configs.push_back(
            config->copyWith({.isDeleted = !config->isDeleted.value_or(false), .inboxUniqueId = row.id}));
      }
    c->updateInboxConfig(std::move(configs));
    // A removal from the list or from the open pane alike can be taken back.
    if (services_.showUndoToast && !before.empty())
      services_.showUndoToast(removed ? QStringLiteral("Removed from inbox")
                                      : QStringLiteral("Moved back to inbox"),
                              [controller = services_.controller, before] {
                                // The undo holds the controller getter and the old configs by
                                // value and not the model, so it works after the model is gone.
                                // The task is passed as a parameter so that it lives in the
                                // coroutine's frame until it finishes.
                                if (InboxListController *now = controller ? controller() : nullptr)
                                  [](QCoro::Task<bool> t) -> QCoro::Task<void> {
                                    co_await std::move(t);
                                  }(now->updateInboxConfig(before));
                              });
  }
  if (services_.closeTopRoute)
    services_.closeTopRoute();
  afterDeleteFallback();
  // moveNext may have opened nothing, for example when the list had a single row, and then the
  // selection is still set.
  selected_.clear();
  regroup();
  return true;
}

bool InboxListModel::setInboxConfigOnSelectedInboxes(const std::vector<InboxEntity> &rows,
                                                     std::optional<bool> isDeleted,
                                                     std::optional<bool> isRead) {
  if (rows.empty())
    return false;
  // Moves on only when rows are being deleted, and before the update for the same reason as in
  // toggleDeleteInbox. Marking as read or restoring leaves the position alone.
  if (isDeleted.value_or(false))
    moveNext();
  InboxListController *c = services_.controller ? services_.controller() : nullptr;
  if (c) {
    std::vector<InboxConfigEntity> configs;
    for (const InboxEntity &row : rows)
      if (const auto config = currentConfig(row)) {
        InboxConfigEntity next = *config;
        // Unlike the toggle, this writes the given values; an argument left unset keeps the row's
        // present value.
        if (isRead)
          next.isRead = isRead;
        if (isDeleted)
          next.isDeleted = isDeleted;
        next.inboxUniqueId = row.id;
        configs.push_back(std::move(next));
      }
    c->updateInboxConfig(std::move(configs));
  }
  if (services_.closeTopRoute)
    services_.closeTopRoute();
  // Putting the last deleted row back empties Deleted just as deleting does.
  if (isDeleted)
    afterDeleteFallback();
  regroup();
  return true;
}

// --- moves ---------------------------------------------------------------------------

void InboxListModel::scrollAfterMove(int position, bool down) {
  if (!services_.scrollTo || !services_.visibleRange)
    return;
  const auto range = services_.visibleRange();
  if (!range)
    return;
  // The first and last visible positions count as needing a scroll: with 3 to 9 visible, moving to
  // 9 scrolls and moving to 8 does not.
  if (position <= range->first || position >= range->second)
    services_.scrollTo(position, down);
}

// Opens the row after the anchor, or the first row if there is no anchor in the list. At the end
// it steps back one row unless told not to: of four rows, anchor 3 opens row 2. That step back
// gives a deletion of the last row a neighbour to show. An empty list returns false.
bool InboxListModel::moveNext(bool doNotMovePrevIfLast, bool justReturnResult) {
  const std::vector<const InboxEntity *> rows = navigation_;
  const std::optional<QString> a = anchor();
  const int i = a ? positionOf(rows, *a) : -1;
  const int last = int(rows.size()) - 1;
  if (i < last) {
    if (justReturnResult)
      return true;
    // Passes a copy, because opening notifies listeners and updates the controller, and a regroup
    // set off by that would free the row the pointer refers to.
    openAt(InboxEntity(*rows[i + 1]));
    scrollAfterMove(i + 1, true);
    return true;
  }
  if (i == last && !doNotMovePrevIfLast && i >= 1) {
    if (justReturnResult)
      return true;
    openAt(InboxEntity(*rows[i - 1]));
    scrollAfterMove(i - 1, false);
    return true;
  }
  return false;
}

bool InboxListModel::movePrev(bool justReturnResult) {
  const std::vector<const InboxEntity *> rows = navigation_;
  const std::optional<QString> a = anchor();
  const int i = a ? positionOf(rows, *a) : -1;
  // Covers both the first row and a missing anchor, so unlike moveNext this does not pick a
  // starting row.
  if (i <= 0)
    return false;
  if (justReturnResult)
    return true;
  openAt(InboxEntity(*rows[i - 1]));
  scrollAfterMove(i - 1, false);
  return true;
}

bool InboxListModel::movePrevGroup(bool justReturnResult) {
  const std::vector<const InboxEntity *> rows = navigation_;
  const std::optional<QString> a = anchor();
  if (!a)
    return false;
  const int at = positionOf(rows, *a);
  const QString g = at >= 0 ? rows[at]->inboxGroupIdWithCheckSuggestion()
                            : (opened_ ? opened_->inboxGroupIdWithCheckSuggestion() : QString());
  // Finds the first row of the current group; the row before it is the last row of the previous
  // group. With one group at 0 and 1 and the next at 2 to 4, starting from 4 finds 2 and opens row
  // 1.
  int i = -1;
  for (size_t k = 0; k < rows.size(); ++k)
    if (rows[k]->inboxGroupIdWithCheckSuggestion() == g) {
      i = int(k);
      break;
    }
  if (i <= 0)
    return false;
  if (justReturnResult)
    return true;
  openAt(InboxEntity(*rows[i - 1]));
  return true;
}

bool InboxListModel::moveNextGroup(bool justReturnResult) {
  const std::vector<const InboxEntity *> rows = navigation_;
  const std::optional<QString> a = anchor();
  if (!a)
    return false;
  const int at = positionOf(rows, *a);
  const QString g = at >= 0 ? rows[at]->inboxGroupIdWithCheckSuggestion()
                            : (opened_ ? opened_->inboxGroupIdWithCheckSuggestion() : QString());
  // Keeps the last match, so the row after it begins the next group. If the group is no longer
  // listed, j stays -1 and the target is row 0.
  int j = -1;
  for (size_t k = 0; k < rows.size(); ++k)
    if (rows[k]->inboxGroupIdWithCheckSuggestion() == g)
      j = int(k);
  const int last = int(rows.size()) - 1;
  int target = -1;
  if (j < last)
    target = j + 1;
  else if (j == last && j >= 1)
    target = j - 1;
  if (target < 0)
    return false;
  if (justReturnResult)
    return true;
  markOpened(InboxEntity(*rows[target]));
  std::weak_ptr<bool> weak = alive_;
  // The row is marked opened now and its detail is requested from the event loop. openInbox reads
  // opened_ when it runs, so a change made in between decides what opens.
  QTimer::singleShot(0, context_.get(), [this, weak] {
    if (const auto a2 = weak.lock(); a2 && *a2)
      openInbox();
  });
  return true;
}

// --- keys ------------------------------------------------------------------------------

bool InboxListModel::onKeyDown(const KeyEvent &event, const LogicalKeyList &allHeld, bool justReturnResult) {
  // Escape works in two steps. With a pane showing, it clears the selection and closes the pane
  // but keeps opened_; pressed again with no pane, it clears opened_ as well.
  if (allHeld.size() == 1 && event.logicalKey == LogicalKeyboardKey::escape()) {
    if (justReturnResult)
      return true;
    selected_.clear();
    notify();
    if (!inboxSelectedItemWidget().value()) {
      opened_.reset();
      openCount_ = 0;
      notify();
    } else {
      closeDetails();
    }
    return true;
  }
  const LogicalKeyList held = withoutEscape(allHeld);
  // Passing true keeps the arrow at the last row instead of stepping back, so a further press does
  // not bounce between the last two rows.
  if (onlyHeld(held, LogicalKeyboardKey::arrowDown()) && moveNext(true, justReturnResult))
    return true;
  if (onlyHeld(held, LogicalKeyboardKey::arrowUp()) && movePrev(justReturnResult))
    return true;
  if (held.size() != 2)
    return false;
  if (heldPair(held, LogicalKeyboardKeyX::isMeta, LogicalKeyboardKey::arrowDown()))
    return moveNextGroup(justReturnResult);
  if (heldPair(held, LogicalKeyboardKeyX::isMeta, LogicalKeyboardKey::arrowUp()))
    return movePrevGroup(justReturnResult);
  if (heldPair(held, LogicalKeyboardKeyX::isMeta, LogicalKeyboardKey::deleteKey()) ||
      heldPair(held, LogicalKeyboardKeyX::isMeta, LogicalKeyboardKey::backspace()))
    return toggleDeleteInbox(justReturnResult);
  const bool down = heldPair(held, LogicalKeyboardKeyX::isShift, LogicalKeyboardKey::arrowDown());
  const bool up = heldPair(held, LogicalKeyboardKeyX::isShift, LogicalKeyboardKey::arrowUp());
  if (down || up) {
    const std::vector<InboxEntity> rows = navigationInboxes();
    const std::optional<QString> a = anchor();
    const int e = a ? positionOf(rows, *a) : -1;
    const int next = down ? e + 1 : e - 1;
    if (e < 0 || next < 0 || next >= int(rows.size()) || (up && e <= 0))
      return false;
    // Extends or shrinks the selection by one row. With rows 2 to 4 selected and 4 as anchor,
    // Shift and Up finds row 3 already selected, so the target becomes 4 itself; that range of one
    // is fully selected and is removed, leaving 3 as anchor. If the neighbour is not selected, the
    // range from anchor to neighbour is added.
    QString taken = rows[next].inboxIdWithCheckSuggestion();
    if (selected_.contains(taken))
      taken = *a;
    const int target = positionOf(rows, taken);
    if (target < 0)
      return false;
    return selectInboxes(rows[target], rows, true, false, justReturnResult);
  }
  return false;
}

bool InboxListModel::onKeyRepeat(const KeyEvent &, const LogicalKeyList &allHeld, bool justReturnResult) {
  const LogicalKeyList held = withoutEscape(allHeld);
  // Any Escape among the held keys makes the sizes differ and stops the repeat, whereas onKeyDown
  // just ignores it beside other keys. Only plain arrows repeat.
  if (held.size() != 1 || held.size() != allHeld.size())
    return false;
  if (held.front() == LogicalKeyboardKey::arrowDown())
    return moveNext(true, justReturnResult);
  if (held.front() == LogicalKeyboardKey::arrowUp())
    return movePrev(justReturnResult);
  return false;
}

bool InboxListModel::onKeyEventTextField(const KeyEvent &event, const LogicalKeyList &held) {
  if (event.kind != KeyEvent::Kind::down)
    return false;
  // Escape counts as handled even when no search is open, in which case unsearch returns without
  // doing anything.
  if (held.size() == 1 && held.front() == LogicalKeyboardKey::escape()) {
    unsearch();
    return true;
  }
  return false;
}

} // namespace zarizo
