/*
 * Holds the calendar lists of the connected accounts, keyed by a string, and publishes them as one
 * state. A load puts the cached lists on screen first and then replaces them with the remote
 * answer, while signed out the sample calendars stand in for both. Both answers pass through the
 * same update step, which fills in missing colours before the state is set, and a non-local result
 * is also written back to the cache while signed in. Progress is told through two process-wide
 * notifiers, which overlapping loads share and use to keep a late cached answer from replacing a
 * newer one.
 */
#include "features/calendar/application/calendar_list_controller.h"

#include "features/calendar/application/calendar_event_list_controller.h"

#include "features/calendar/application/calendar_sample_data.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>

namespace zarizo {

namespace {
Q_LOGGING_CATEGORY(lcCalendarList, "zarizo.calendar.list")

void logCalendarList(const char *what) {
  qCWarning(lcCalendarList) << "calendar list:" << what;
}

void logCalendarListFailure(const Failure &failure) {
  qCWarning(lcCalendarList).noquote()
      << "calendar list: the accounts' calendars could not be read:" << failure.messageText();
}

// Repository and map are taken by value, so the coroutine owns both until the write ends, even if
// the controller is gone by then.
QCoro::Task<void> cacheCalendars(std::shared_ptr<CalendarRepository> repository, CalendarListMap calendars) {
  auto writing = repository->cacheCalendarLists(std::move(calendars));
  co_await std::move(writing);
}
} // namespace

// Fills only the readers that are unset, so a second pass over the same env changes nothing: the
// provider fills it from its container, and the constructor's own call then finds it complete.
CalendarListEnv CalendarListEnv::withDefaults(CalendarListEnv env, ContainerRef container) {
  if (!env.user)
    env.user = containerUserReader(container);
  if (!env.preferences)
    env.preferences = containerPreferencesReader(container);
  // Returns 0 to n - 1, which updateState uses directly as an index.
  if (!env.random)
    env.random = [](int n) { return static_cast<int>(QRandomGenerator::global()->bounded(n)); };
  return env;
}

const std::array<const char *, 12> &CalendarListController::accountColors() {
  static const std::array<const char *, 12> colors = {"#f44336", "#ff5722", "#ff9800", "#ffeb3b",
                                                      "#8bc34a", "#4caf50", "#009688", "#03a9f4",
                                                      "#3f51b5", "#673ab7", "#9c27b0", "#795548"};
  return colors;
}

CalendarListController::CalendarListController(std::shared_ptr<CalendarRepository> repository,
                                               CalendarListEnv env)
    : Notifier<CalendarListState>(CalendarListState::data({})), repository_(std::move(repository)),
      env_(CalendarListEnv::withDefaults(std::move(env))) {
  signedIn_ = env_.user().isSignedIn();
  // Signed out the sample calendars are the list from the start: whoever
  // reads the controller first (an editor, the calendar menu, the "Show /
  // Hide calendars" popup) must find them without waiting for a load.
  if (!signedIn_)
    updateState(calendar_sample::sampleCalendars());
}

// A suspended load holds its own copy of this flag and checks it after each wait, before touching
// any member.
CalendarListController::~CalendarListController() {
  *alive_ = false;
}

QList<CalendarEntity> CalendarListController::allCalendars() const {
  QList<CalendarEntity> out;
  if (const CalendarListMap *map = state().valueOrNull())
    for (const QList<CalendarEntity> &list : *map)
      out.append(list);
  return out;
}

// Fails only when there are no preferences. A failed remote read, or a controller destroyed during
// a wait, gives a successful answer holding no keys.
QCoro::Task<Result<std::optional<QStringList>>> CalendarListController::load() {
  using Answer = Result<std::optional<QStringList>>;
  if (!signedIn_) {
    const CalendarListMap sample = calendar_sample::sampleCalendars();
    updateState(sample);
    co_return Answer(std::optional<QStringList>(sample.keys()));
  }
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref) {
    logCalendarList("load without preferences");
    co_return Answer(Failure::unauthorized(StackTrace::current()));
  }
  auto &success = calendarListSuccessListener();
  auto &loading = calendarListLoadingListener();
  // Empty means no remote answer yet. The check after the cached read asks whether a value is
  // present, so a false left by another load's failure also holds the cached lists back.
  success.setValue(std::nullopt);
  loading.setValue(true);
  auto alive = alive_;
  auto readingCache = repository_->fetchCalendarLists(*pref, true);
  Result<CalendarListMap> cached = co_await std::move(readingCache);
  if (!*alive)
    co_return Answer(std::optional<QStringList>());
  // A remote answer applied meanwhile (by any load) must not be overwritten.
  if (cached.isRight() && !success.value() && loading.value() == true)
    updateState(cached.value(), true);
  // Runs whether or not the cached read succeeded.
  auto reading = repository_->fetchCalendarLists(*pref);
  Result<CalendarListMap> remote = co_await std::move(reading);
  if (!*alive)
    co_return Answer(std::optional<QStringList>());
  if (remote.isLeft()) {
    // The list stays as it was; without this line an account whose
    // calendars never show would leave no trace of why.
    logCalendarListFailure(remote.failure());
    success.setValue(false);
    loading.setValue(false);
    co_return Answer(std::optional<QStringList>());
  }
  success.setValue(true);
  loading.setValue(false);
  updateState(remote.value());
  co_return Answer(std::optional<QStringList>(remote.value().keys()));
}

// Accounts absent from the incoming map disappear, since the new map is built from it alone; the
// previous state only supplies colours.
void CalendarListController::updateState(const CalendarListMap &calendars, bool isLocal) {
  const CalendarListMap previous = state().valueOrNull() ? *state().valueOrNull() : CalendarListMap{};
  QSet<QString> used;
  for (const QList<CalendarEntity> &list : previous)
    for (const CalendarEntity &c : list)
      used.insert(c.backgroundColor);
  const auto &palette = accountColors();
  CalendarListMap next;
  for (auto it = calendars.begin(); it != calendars.end(); ++it) {
    QList<CalendarEntity> list;
    for (const CalendarEntity &calendar : it.value()) {
      if (!calendar.backgroundColor.isEmpty() && !calendar.foregroundColor.isEmpty()) {
        list << calendar;
        continue;
      }
      // Example: if the previous state used #f44336 and #ff5722, ten colours remain, and a random
      // index of 0 draws #ff9800.
      std::vector<QString> free;
      for (const char *hex : palette)
        if (!used.contains(QString::fromLatin1(hex)))
          free.emplace_back(QString::fromLatin1(hex));
      QString drawn;
      // With all twelve in use, colours repeat.
      if (free.empty())
        drawn = QString::fromLatin1(palette[static_cast<std::size_t>(env_.random(12))]);
      else
        drawn = free[static_cast<std::size_t>(env_.random(static_cast<int>(free.size())))];
      used.insert(drawn);
      // Stays null for a new account or calendar. Otherwise it points into list data that previous
      // still shares, so it outlives the loop's temporary list.
      const CalendarEntity *before = nullptr;
      for (const CalendarEntity &p : previous.value(it.key()))
        if (p.id == calendar.id) {
          before = &p;
          break;
        }
      CalendarEntity c = calendar;
      // An incoming colour wins, then the one shown before, then the drawn one, so a calendar
      // without its own colour keeps it across reloads.
      if (c.backgroundColor.isEmpty())
        c.backgroundColor = before && !before->backgroundColor.isEmpty() ? before->backgroundColor : drawn;
      if (c.foregroundColor.isEmpty())
        c.foregroundColor = before && !before->foregroundColor.isEmpty() ? before->foregroundColor
                                                                         : QStringLiteral("#ffffff");
      list << c;
    }
    next.insert(it.key(), list);
  }
  setState(CalendarListState::data(next));
  // The map is written with its filled-in colours; lists that came from the cache are not written
  // back.
  if (!isLocal && signedIn_)
    cacheCalendars(repository_, next);
}

// Passes on the calendars held at this moment, so the lists must be loaded first.
void CalendarListController::attachCalendarChangeListener() {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!signedIn_ || !pref)
    return;
  repository_->attachCalendarChangeListener(allCalendars(), *pref, env_.user());
}

const Provider<CalendarListController> calendarListControllerProvider(
    "calendarListControllerProvider",
    [](Ref &ref) {
      return std::make_shared<CalendarListController>(ref.read(calendarRepositoryProvider),
                                                      CalendarListEnv::withDefaults({}, &ref.container()));
    },
    true);

ValueNotifier<std::optional<bool>> &calendarListLoadingListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}
ValueNotifier<std::optional<bool>> &calendarListSuccessListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}

// Gives an empty list without creating a controller. The load's result is ignored, so after a
// failure the lists already held are returned.
QCoro::Task<QList<CalendarEntity>> reloadAllCalendars(ProviderContainer &container) {
  auto lists = container.readIfExists(calendarListControllerProvider);
  if (!lists)
    co_return QList<CalendarEntity>();
  co_await lists->load();
  co_return lists->allCalendars();
}

} // namespace zarizo
