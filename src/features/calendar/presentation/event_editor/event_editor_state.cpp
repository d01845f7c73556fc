/*
 * Holds the state of one calendar event while it is edited, in a popup or in the full form, and
 * writes it back at the end. The constructor works out starting values from the given parameters,
 * the event if there is one, and an environment of user, calendars, preferences and callbacks. The
 * setters change that state, record the edit, call the caller's hooks and, for the popup, send out
 * a fresh preview event. save() builds the final event, copies what it needs out of the object and
 * hands the write to CalendarAction; deleteEvent() and respond() go there directly.
 */
#include "features/calendar/presentation/event_editor/event_editor_state.h"

#include "config/core/providers.h"
#include "config/theme/value_extensions.h"
#include "features/calendar/application/calendar_action.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/calendar/presentation/widgets/task_editor_dates.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/task_domain/task_event_types.h"
#include "features/common/utils/format_utils.h"
#include "features/common/utils/toast_service.h"
#include "features/preference/application/local_pref_controller.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace zarizo {

namespace {
using namespace TaskEditorDates;

// A missing text and an empty one count as the same. A caller that must tell them apart also
// compares has_value(), as isOrganizer() does.
bool sameText(const std::optional<QString> &a, const std::optional<QString> &b) {
  return a.value_or(QString()) == b.value_or(QString());
}

std::optional<QString> nonEmpty(const std::optional<QString> &v) {
  if (v && !v->isEmpty())
    return v;
  return std::nullopt;
}

// Microsoft and Google events keep the organizer in different shapes, so the event's type decides
// where to look. No value means that the provider's data is absent or names no address.
std::optional<QString> organizerEmail(const EventEntity &e) {
  if (e.type() == CalendarEntityType::microsoft) {
    if (e.msEvent() && e.msEvent()->organizer && e.msEvent()->organizer->emailAddress)
      return calendar_json::textAt(*e.msEvent()->organizer->emailAddress, "address");
    return std::nullopt;
  }
  if (auto g = e.googleEvent())
    return calendar_json::textAt(g->value("organizer"), "email");
  return std::nullopt;
}

std::optional<QString> eventTitle(const EventEntity &e) {
  if (e.type() == CalendarEntityType::microsoft)
    return e.msEvent() ? e.msEvent()->subject : std::nullopt;
  auto g = e.googleEvent();
  return g ? g->text("summary") : std::nullopt;
}

std::optional<QString> eventDescription(const EventEntity &e) {
  if (e.type() == CalendarEntityType::microsoft)
    return e.msEvent() ? e.msEvent()->bodyPreview : std::nullopt;
  auto g = e.googleEvent();
  return g ? g->text("description") : std::nullopt;
}

std::optional<QString> eventLocation(const EventEntity &e) {
  if (e.type() == CalendarEntityType::microsoft)
    return e.msEvent() && e.msEvent()->location ? e.msEvent()->location->displayName : std::nullopt;
  auto g = e.googleEvent();
  return g ? g->text("location") : std::nullopt;
}

} // namespace

// The host test matters beside the scheme: a bare scheme with nothing behind it names no place to
// open, and other schemes such as mailto are turned down too.
bool isWebLink(const QString &link) {
  const QUrl url(link, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

QString shownConferenceLink(const QString &link) {
  QString out = link;
  // Takes out only the first occurrence, and leaves the text alone when the prefix is not in it.
  const auto drop = [&out](const QString &prefix) {
    const qsizetype at = out.indexOf(prefix);
    if (at >= 0)
      out.remove(at, prefix.size());
  };
  drop(QStringLiteral("https://"));
  drop(QStringLiteral("http://"));
  return out;
}

// Examples: 45 gives "45m", 120 gives "2h" and 90 gives "1h 30m".
QString durationChipLabel(int minutes) {
  if (minutes < 60)
    return QStringLiteral("%1m").arg(minutes);
  if (minutes % 60 == 0)
    return QStringLiteral("%1h").arg(minutes / 60);
  return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

std::vector<int> formReminderMinutes(bool isAllDay) {
  if (isAllDay)
    return {0, 5, 10, 780, 1440, -1};
  return {0, 5, 10, 30, 60, 1440, -1};
}

namespace {
// One write shared by all editors, made on first use so that it does not depend on the order in
// which static objects are set up. It is empty until installDefaultTaskWrite() fills it.
EventEditorEnv::TaskWrite &defaultTaskWrite() {
  static EventEditorEnv::TaskWrite write;
  return write;
}

// Fills only what the caller left unset, so callbacks given in the environment win. save() calls
// upsertTask without testing it when a mail or message is linked, so a write must be given or
// installed before such an editor is made.
void installDefaults(EventEditorEnv &env) {
  if (!env.upsertTask)
    env.upsertTask = defaultTaskWrite();
  if (!env.showActionToast)
    env.showActionToast = [](const QString &message, const QString &action, std::function<void()> onAction) {
      // The undo button supplies the callback wiring; its text is then replaced by the wanted
      // action's name.
      ToastButton button = ToastButton::undo([onAction](const ToastModel &) { onAction(); });
      button.text = action;
      Utils::showToast(ToastModel::text(message, {button}));
    };
}
} // namespace

// Affects only editors made afterwards, since each one copies the write in its constructor.
void EventEditorEnv::installDefaultTaskWrite(TaskWrite write) {
  defaultTaskWrite() = std::move(write);
}

// Takes the time once, so everything derived from env.now agrees. Without a container, the result
// holds just the user, the time and the system's time zone: no calendars, preferences or callbacks
// for them.
EventEditorEnv EventEditorEnv::fromContainer() {
  EventEditorEnv env;
  env.user = editorSignedInUser();
  env.now = QDateTime::currentDateTime();
  env.deviceTimeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  if (ProviderContainer *c = currentContainer()) {
    env.wording = c->readIfExists(ruleWordingEnProvider);
    // Read, not looked up: signed out nothing else makes the list, and an
    // editor without calendars can neither pick one nor save.
    env.calendars = c->read(calendarListControllerProvider)->allCalendars();
    if (auto tz = c->readIfExists(timezoneProvider))
      if (auto name = tz->name())
        env.deviceTimeZone = *name;
    if (auto prefs = c->readIfExists(localPrefControllerProvider)) {
      if (const LocalPrefEntity *p = prefs->current())
        env.prefs = *p;
      // The callbacks hold the controller weakly, so an open editor does not keep it alive. Once
      // locked, the pointer lives in the coroutine until the call ends. If the controller is
      // already gone, the search gives an empty list and the write gives false.
      std::weak_ptr<LocalPrefController> weak = prefs;
      env.searchConnections = [weak](QString q) -> QCoro::Task<QList<ConnectionEntity>> {
        if (auto p = weak.lock())
          co_return co_await p->searchConnectionList(q);
        co_return QList<ConnectionEntity>{};
      };
      env.setPrefs = [weak](LocalPrefEntity given) -> QCoro::Task<bool> {
        if (auto p = weak.lock())
          co_return co_await p->set(given);
        co_return false;
      };
    }
  }
  return env;
}

// The order of the steps counts: isAllDay shapes the dates, the default reminders need the
// selected calendar, and the initial and saved times must be taken after the move onto the
// selected day.
EventEditorState::EventEditorState(EventEditorKind kind, EventEditorParams params, EventEditorEnv env)
    : kind_(kind), params_(std::move(params)), env_(std::move(env)) {
  installDefaults(env_);
  const std::optional<EventEntity> &ev = params_.event;
  const bool popup = isPopup();
  rruleWording = env_.wording;
  titleHint = params_.defaultTitle;
  titleMaxLines = 2;
  isAllDay = isAllDayInitial = ev ? ev->isAllDay() : params_.proposedAllDay.value_or(false);
  if (popup)
    eventId = ev ? ev->eventId().value_or(QString()) : Utils::generateBase32HexStringFromTimestamp();

  // The popup trusts an existing event's times over proposed ones, while the full form lets the
  // proposed times win. With neither, the start is the next quarter and the end follows it by a
  // day, or by the user's default duration when timed.
  const QDateTime quarter = nextQuarter(env_.now);
  if (popup)
    startDate = ev ? ev->startDate() : params_.proposedStart.value_or(quarter);
  else
    startDate = params_.proposedStart ? *params_.proposedStart : ev ? ev->startDate() : quarter;
  if (popup && ev)
    endDate = ev->endDate();
  else if (params_.proposedEnd)
    endDate = *params_.proposedEnd;
  else if (ev)
    endDate = ev->endDate();
  else
    endDate = isAllDay ? startDate.addDays(1) : startDate.addSecs(60LL * defaultDurationMinutes());

  // Onto the day the editor was opened for.
  if (params_.selectedDate.isValid()) {
    // Integer division drops odd seconds, so the length is in whole minutes: 3629 seconds become
    // 3600.
    const qint64 length = startDate.secsTo(endDate) / 60 * 60;
    if (isAllDay) {
      // Example: an all-day start on 3 May with its end on 4 May, opened for 7 May. The length of
      // one day puts the end at midnight on 8 May, which is stepped back to 7 May, so the event
      // covers that day alone. The last line keeps a reversed range from ending before its start.
      const QDateTime d = midnightOf(params_.selectedDate);
      QDateTime end = d.addSecs(length);
      // An all-day end names the last day itself.
      if (end.date() != d.date())
        end = end.addDays(-1);
      startDate = d;
      endDate = midnightOf(end) < d ? d : midnightOf(end);
    } else if (startDate.date() != params_.selectedDate.date()) {
      // Keeps the clock time and the length: 10:00 to 11:30 on 3 May, opened for 7 May, becomes
      // 10:00 to 11:30 on 7 May.
      startDate = QDateTime(params_.selectedDate.date(), startDate.time());
      endDate = startDate.addSecs(length);
    }
  }

  // Must come before the reminders, whose defaults are read from the calendar selected here.
  chooseCalendars();

  // Reminders: an own copy.
  const auto calendarDefaults = [this] {
    return selectedCalendar ? selectedCalendar->defaultReminders.value_or(QList<EventReminderEntity>())
                            : QList<EventReminderEntity>();
  };
  // The popup also takes an all-day event's own reminders; the full form starts all-day events
  // with none. For a timed event both fall back to the calendar's defaults.
  if (popup) {
    if (ev && ev->reminders())
      reminders = *ev->reminders();
    else if (!isAllDay)
      reminders = calendarDefaults();
  } else if (!isAllDay) {
    reminders = ev && ev->reminders() ? *ev->reminders() : calendarDefaults();
  }

  if (ev && ev->rrule()) {
    try {
      // If this throws, rrule stays unset and unreadableRule holds the text. That blocks
      // chooseRepeat() and setRule(), and makes buildEvent() put the event's original recurrence
      // back.
      rrule = RecurrenceRule::fromString(*ev->rrule());
    } catch (const std::exception &) {
      // Shown read-only and saved back unchanged.
      unreadableRule = ev->rrule();
    }
  }

  // Only the full form takes initialTitle, and there it beats the event's title. The description
  // below takes its initial value in both editors.
  title = popup ? (ev ? eventTitle(*ev) : std::nullopt)
                : (params_.initialTitle ? params_.initialTitle
                   : ev                 ? eventTitle(*ev)
                                        : std::nullopt);
  description = params_.initialDescription ? params_.initialDescription
                : ev                       ? eventDescription(*ev)
                                           : std::nullopt;
  location = ev ? eventLocation(*ev) : std::nullopt;
  if (ev) {
    attendees = ev->attendees();
    // The popup lists organizers first. The partition is stable, so the guests otherwise keep the
    // event's order.
    if (popup)
      std::stable_partition(attendees.begin(), attendees.end(),
                            [](const EventAttendeeEntity &a) { return a.organizer.value_or(false); });
    attachments = ev->attachments();
    conferenceLink = existingConferenceLink();
  }
  // The editors differ on an empty title: the popup counts it as a title, the full form counts it
  // as none.
  const bool noTitle = popup ? !title.has_value() : (!title || title->isEmpty());
  if (isIncludeConferenceLink() && noTitle)
    conferenceLink = kConferenceAdded;

  initialStartDate = startDate;
  initialEndDate = endDate;
  // The saved times are the clock times toggleAllDay() returns to when all-day is switched off.
  // For an all-day popup they come from the next quarter and the user's task duration: a quarter
  // of 09:30 with 60 minutes gives 09:30 to 10:30 instead of midnight.
  if (popup) {
    savedStartDate = params_.timedStartDate.value_or(isAllDay ? quarter : startDate);
    savedEndDate = params_.timedEndDate.value_or(
        isAllDay ? quarter.addSecs(60LL * env_.user.taskDefaultDurationInMinutes.value_or(60)) : endDate);
    isEdited = params_.initialIsEdited.value_or(false);
  } else {
    savedStartDate = startDate;
    savedEndDate = endDate;
  }
}

// Calendars the user may write, hidden ones left out except the default;
// the selected one first.
void EventEditorState::chooseCalendars() {
  // Works in three steps: filter the known calendars into a list, pick the selected one, then
  // order the rest behind it. It reads env_.calendars again on each call, so takeCalendars() can
  // run it a second time.
  const std::optional<EventEntity> &ev = params_.event;
  const bool popup = isPopup();
  const LocalPrefEntity *prefs = env_.prefs ? &*env_.prefs : nullptr;
  const bool calendarTab = params_.tabType == TabType::calendar;
  // The calendar tab has its own list of hidden calendars; the other tabs share the inbox one.
  // Without preferences nothing is hidden.
  const QStringList hidden = !prefs        ? QStringList()
                             : calendarTab ? prefs->prefExcludedCalendarIds()
                                           : prefs->prefInboxExcludedCalendarIds();
  // An empty id counts as no default, so that the last used calendar can step in.
  std::optional<QString> tabDefault =
      nonEmpty(calendarTab ? env_.user.defaultCalendarId : env_.user.homeCalendarDefaultCalendarId);
  const QStringList lastUsed = prefs ? prefs->lastUsedCalendarIds.value_or(QStringList()) : QStringList();
  const std::optional<QString> firstLastUsed =
      lastUsed.isEmpty() ? std::nullopt : std::optional<QString>(lastUsed.first());
  // The one calendar that stays in the list although it is hidden: the tab's default, or else the
  // first last-used one. When there is neither, no id equals the empty optional and the hidden
  // ones are all left out.
  const std::optional<QString> keptHidden = tabDefault ? tabDefault : firstLastUsed;
  QList<CalendarEntity> list;
  QStringList seen;
  for (const CalendarEntity &c : env_.calendars) {
    if (!c.modifiable.value_or(false))
      continue;
    const QString id = CalendarEntityX::uniqueId(c);
    if (hidden.contains(id) && id != keptHidden)
      continue;
    // Of several entries with the same unique id, the first is kept.
    if (seen.contains(id))
      continue;
    seen.append(id);
    list.append(c);
  }
  // Falls back to the first calendar when the wanted id is unset or was filtered out, so the
  // result is empty only for an empty list.
  const auto preferred = [&](const std::optional<QString> &wanted) -> std::optional<CalendarEntity> {
    if (list.isEmpty())
      return std::nullopt;
    if (wanted)
      for (const CalendarEntity &c : list)
        if (CalendarEntityX::uniqueId(c) == *wanted)
          return c;
    return list.first();
  };
  const std::optional<QString> popupDefault =
      nonEmpty(params_.tabType == TabType::home ? env_.user.homeCalendarDefaultCalendarId
                                                : env_.user.defaultCalendarId);
  // An existing event's calendar is taken as it is, without asking whether it passed the filter,
  // so a read-only or hidden one can be selected. Only the full form takes initialCalendar, and it
  // beats the event's own calendar.
  if (popup) {
    selectedCalendar = ev ? std::optional<CalendarEntity>(ev->calendar())
                          : preferred(popupDefault ? popupDefault : firstLastUsed);
  } else if (params_.initialCalendar) {
    selectedCalendar = params_.initialCalendar;
  } else if (ev) {
    selectedCalendar = ev->calendar();
  } else {
    selectedCalendar = preferred(popupDefault ? popupDefault : firstLastUsed);
  }
  if (selectedCalendar) {
    const QString selectedId = CalendarEntityX::uniqueId(*selectedCalendar);
    QList<CalendarEntity> others;
    for (const CalendarEntity &c : list)
      if (CalendarEntityX::uniqueId(c) != selectedId)
        others.append(c);
    const bool ranked = prefs && prefs->lastUsedCalendarIds;
    // A calendar not among the last used ones gets -1 and sorts behind those that are. Without a
    // last-used list each one gets 10000, so the email address alone sets the order.
    const auto position = [&](const CalendarEntity &c) {
      return ranked ? int(lastUsed.indexOf(CalendarEntityX::uniqueId(c))) : 10000;
    };
    std::stable_sort(others.begin(), others.end(), [&](const CalendarEntity &a, const CalendarEntity &b) {
      const int pa = position(a), pb = position(b);
      if (pa != pb)
        return pa > pb;
      return a.email.value_or(QString()) < b.email.value_or(QString());
    });
    // The selected calendar was removed from the others by id, so it stands here exactly once,
    // even when the filter had left it out.
    calendars = QList<CalendarEntity>{*selectedCalendar} + others;
  } else {
    calendars = list;
  }
}

// For a calendar list that arrives after the editor opened. Once there are calendars, a later list
// is ignored, so it cannot replace a selection the user can already see. Returns true only when
// calendars became available, which is when the editor has something new to show.
bool EventEditorState::takeCalendars(QList<CalendarEntity> arrived) {
  if (!calendars.isEmpty() || arrived.isEmpty())
    return false;
  env_.calendars = std::move(arrived);
  // Read before chooseCalendars() sets a selection; afterwards the two cases could not be told
  // apart, and reminders might be filled in for a calendar that was selected all along.
  const bool hadCalendar = selectedCalendar.has_value();
  chooseCalendars();
  if (calendars.isEmpty())
    return false;
  // A new timed event gets the chosen calendar's reminders, as it would
  // have had the list been there at opening.
  if (!hadCalendar && !hasEvent() && !isAllDay && !isEdited && reminders.isEmpty() && selectedCalendar)
    reminders = selectedCalendar->defaultReminders.value_or(QList<EventReminderEntity>());
  return true;
}

int EventEditorState::defaultDurationMinutes() const {
  const std::optional<int> v = params_.tabType == TabType::home
                                   ? env_.user.homeCalendarDefaultDurationInMinutes
                                   : env_.user.defaultDurationInMinutes;
  return v.value_or(60);
}

bool EventEditorState::isOwned() const {
  return hasEvent() && params_.event->calendar().owned.value_or(false);
}

// Only a Google event can hide its guests, and a missing flag means they are visible.
bool EventEditorState::canSeeOtherGuests() const {
  if (!hasEvent() || params_.event->type() == CalendarEntityType::microsoft)
    return true;
  auto g = params_.event->googleEvent();
  return !g || g->flag("guestsCanSeeOtherGuests").value_or(true);
}

bool EventEditorState::isRequest() const {
  return hasEvent() && params_.event->isRequest();
}

// A new event can be changed freely. For an existing one the full form asks more than the popup:
// the calendar must also be owned by the user.
bool EventEditorState::isModifiable() const {
  if (!hasEvent())
    return true;
  if (isPopup())
    return params_.event->isModifiable();
  return params_.event->isModifiable() && params_.event->calendar().owned.value_or(false);
}

// Compares the event's organizer with the calendar selected now, not with the one the event came
// from. The second test keeps a missing address from matching an empty one; two missing addresses
// do match.
bool EventEditorState::isOrganizer() const {
  if (!hasEvent())
    return true;
  const std::optional<QString> own = selectedCalendar ? selectedCalendar->email : std::nullopt;
  return sameText(organizerEmail(*params_.event), own) &&
         organizerEmail(*params_.event).has_value() == own.has_value();
}

// A default title is enough, because save() puts it in when the title is empty.
bool EventEditorState::isSavable() const {
  return params_.defaultTitle.has_value() || (title && !title->isEmpty());
}

bool EventEditorState::isIncludeConferenceLink() const {
  return (params_.tabType == TabType::calendar ? env_.user.includeConferenceLinkOnCalendarTab
                                               : env_.user.includeConferenceLinkOnHomeTab)
      .value_or(false);
}

// A missing rule is passed on as null. The start date takes part in the match, so the answer must
// be asked for again after the start moves.
RecurrenceOptionType EventEditorState::recurrenceOptionType() const {
  if (unreadableRule)
    return RecurrenceOptionType::custom;
  return RecurrenceOptionTypeX::matching(rrule ? &*rrule : nullptr, startDate);
}

// "Repeat" is also shown when a rule is set but no wording is available to describe it. The yearly
// and weekday options use their menu titles; the others are worded from the rule itself.
QString EventEditorState::repeatText() const {
  if (unreadableRule)
    return QStringLiteral("Custom repeat");
  if (!rrule || !rruleWording)
    return QStringLiteral("Repeat");
  const RecurrenceOptionType option = recurrenceOptionType();
  if (option == RecurrenceOptionType::annualy || option == RecurrenceOptionType::weekdays)
    return RecurrenceOptionTypeX::getSelectionOptionTitle(option, rruleWording.get(), startDate);
  return rrule->toText(*rruleWording);
}

// Looks up the user by the exact address of the selected calendar and returns a copy, so changing
// the result does not change the guest list.
std::optional<EventAttendeeEntity> EventEditorState::ownGuestEntry() const {
  if (!selectedCalendar || !selectedCalendar->email)
    return std::nullopt;
  for (const EventAttendeeEntity &a : attendees)
    if (a.email && *a.email == *selectedCalendar->email)
      return a;
  return std::nullopt;
}

// Reads the event as it was opened, not the edited state. This lets toggleConference() bring a
// removed link back.
std::optional<QString> EventEditorState::existingConferenceLink() const {
  if (!hasEvent())
    return std::nullopt;
  const EventEntity &e = *params_.event;
  if (e.type() == CalendarEntityType::microsoft)
    return e.msEvent() && e.msEvent()->onlineMeeting ? e.msEvent()->onlineMeeting->joinUrl : std::nullopt;
  auto g = e.googleEvent();
  return g ? g->text("hangoutLink") : std::nullopt;
}

// In the full form a new event gets this in any case, and an existing one while it holds the added
// marker, or has no link and may be changed. In the popup, ownership is asked first, then whether
// this is a new draft; an owned saved event gets it until it has a real link, unless it is a
// request.
bool EventEditorState::showsAddConference() const {
  if (!isPopup()) {
    if (!hasEvent())
      return true;
    return conferenceLink == kConferenceAdded || (isModifiable() && !conferenceLink);
  }
  if (!isOwned())
    return isEditable();
  if (params_.isNewDraft)
    return isEditable() || conferenceLink.has_value();
  return !isRequest() && (!conferenceLink || *conferenceLink == kConferenceAdded);
}

// A guest with another status, or none, is counted nowhere, so the three numbers can add up to
// less than the list. Five guests with two accepted, one declined, one awaiting and one other give
// "2 Yes, 1 No, 1 Awaiting".
QString EventEditorState::guestCountsText() const {
  int yes = 0, no = 0, waiting = 0;
  for (const EventAttendeeEntity &a : attendees) {
    if (a.responseStatus == EventAttendeeResponseStatus::accepted)
      ++yes;
    else if (a.responseStatus == EventAttendeeResponseStatus::declined)
      ++no;
    else if (a.responseStatus == EventAttendeeResponseStatus::needsAction)
      ++waiting;
  }
  return QStringLiteral("%1 Yes, %2 No, %3 Awaiting").arg(yes).arg(no).arg(waiting);
}

// Only the popup keeps this mark, since save() skips an untouched popup. The full form is saved
// without asking for it.
void EventEditorState::edited() {
  if (isPopup())
    isEdited = true;
}

void EventEditorState::notifyTime() {
  if (params_.onTimeChanged)
    params_.onTimeChanged(startDate, endDate, isAllDay);
}

void EventEditorState::setTitle(const QString &text) {
  title = text;
  const QString hint = params_.defaultTitle.value_or(QString());
  // The default title shows as the hint only while the field is empty; the first character typed
  // takes it away.
  if (!text.isEmpty()) {
    titleMaxLines.reset();
    titleHint = QString();
  } else {
    titleMaxLines = 1;
    titleHint = params_.defaultTitle;
  }
  (void)hint;
  edited();
  // The popup reports a cleared title as no value, while the full form reports it as an empty
  // text.
  if (params_.onTitleChanged)
    params_.onTitleChanged(text.isEmpty() && isPopup() ? std::nullopt : std::optional<QString>(text));
  onEventChanged();
}

void EventEditorState::setDescription(const QString &text) {
  description = text;
  edited();
  if (params_.onDescriptionChanged)
    params_.onDescriptionChanged(text);
  onEventChanged();
}

void EventEditorState::setLocation(const QString &text) {
  // Skips a repeated text, so that nothing is marked as edited. A location that was never set
  // still accepts an empty text, because missing and empty differ here.
  if (sameText(location, text) && location.has_value())
    return;
  location = text;
  edited();
  onEventChanged();
}

void EventEditorState::setStartDateTime(const QDateTime &t) {
  // Taken before the start changes, so a timed event keeps its length: 10:00 to 11:30 moved to
  // 14:00 ends at 15:30. An all-day event shrinks to the chosen day instead, and its saved clock
  // times stay untouched for a later switch back.
  const qint64 length = startDate.secsTo(endDate);
  edited();
  if (isAllDay) {
    startDate = endDate = t;
  } else {
    startDate = t;
    endDate = t.addSecs(length);
    savedStartDate = startDate;
    savedEndDate = endDate;
  }
  if (params_.onStartDateChanged)
    params_.onStartDateChanged(t);
  notifyTime();
  onEventChanged();
}

void EventEditorState::setEndDateTime(const QDateTime &t) {
  edited();
  endDate = t;
  // The end wins over the start. For an all-day event a later start is pulled back to the same
  // day. For a timed one it goes a default duration ahead of the end: with 60 minutes, 10:00 to
  // 11:00 whose end is set to 09:00 becomes 08:00 to 09:00. An end equal to the start is allowed.
  if (isAllDay) {
    if (startDate > t)
      startDate = t;
  } else {
    if (startDate > t)
      startDate = t.addSecs(-60LL * defaultDurationMinutes());
    savedStartDate = startDate;
    savedEndDate = endDate;
  }
  if (params_.onEndDateChanged)
    params_.onEndDateChanged(endDate);
  notifyTime();
  onEventChanged();
}

void EventEditorState::toggleAllDay() {
  edited();
  isAllDay = !isAllDay;
  // The reminders are dropped in both directions, so switching there and back does not restore
  // them.
  reminders.clear();
  if (isAllDay) {
    const QDateTime d = midnightOf(startDate);
    const QDateTime end = endDate < d ? d : endDate;
    startDate = d;
    endDate = midnightOf(end);
  } else {
    // The day comes from the current dates and the clock time from the saved ones. Example: an
    // event saved as 22:00 to 01:00 and now all-day on 7 May alone gives an end of 01:00 on 7 May,
    // and the loop below moves it to 8 May.
    startDate = atTimeOfDay(startDate, savedStartDate);
    endDate = atTimeOfDay(endDate, savedEndDate);
    // An end that falls before the start moves to the next calendar day
    // (a whole day, also across a daylight-saving change).
    while (endDate < startDate)
      endDate = endDate.addDays(1);
    savedStartDate = startDate;
    savedEndDate = endDate;
  }
  if (params_.onAllDayChanged)
    params_.onAllDayChanged(isAllDay);
  notifyTime();
  onEventChanged();
}

void EventEditorState::setDuration(int minutes) {
  // Counts from the start and leaves the start alone. The new end is reported through
  // onEventChanged() only, not through the time hooks.
  endDate = startDate.addSecs(60LL * minutes);
  savedEndDate = endDate;
  edited();
  onEventChanged();
}

void EventEditorState::updateCalendar(const CalendarEntity &calendar) {
  edited();
  selectedCalendar = calendar;
  // The reminders follow the calendar: the current ones are replaced by its defaults, including
  // those the user added, and emptied when it has none.
  reminders = calendar.defaultReminders.value_or(QList<EventReminderEntity>());
  if (params_.onCalendarChanged)
    params_.onCalendarChanged(calendar);
  onEventChanged();
}

// The custom option carries no rule of its own, so it changes nothing here; a custom rule comes in
// through setRule(). A rule that could not be read is locked, so that it can be saved back
// unchanged.
void EventEditorState::chooseRepeat(RecurrenceOptionType option) {
  if (option == RecurrenceOptionType::custom || unreadableRule)
    return;
  rrule = RecurrenceOptionTypeX::getRecurrenceRule(option, startDate);
  edited();
  onEventChanged();
}

void EventEditorState::setRule(const RecurrenceRule &rule) {
  if (unreadableRule)
    return;
  rrule = rule;
  edited();
  onEventChanged();
}

bool EventEditorState::addReminder(const EventReminderEntity &reminder) {
  // A refused reminder is not an edit: nothing is marked and no preview is sent.
  if (!appendReminderOnce(reminders, reminder))
    return false;
  edited();
  onEventChanged();
  return true;
}

void EventEditorState::removeReminder(int index) {
  if (index < 0 || index >= reminders.size())
    return;
  reminders.removeAt(index);
  edited();
  onEventChanged();
}

void EventEditorState::toggleConference() {
  // Switching off and on again brings back the event's own link. kConferenceAdded stands in only
  // when the event has none.
  if (conferenceLink)
    conferenceLink.reset();
  else
    conferenceLink = existingConferenceLink().value_or(kConferenceAdded);
  edited();
  onEventChanged();
}

void EventEditorState::removeConference() {
  conferenceLink.reset();
  edited();
  onEventChanged();
}

// Appends the guest as given, without looking for the address in the list; the suggestions from
// rankGuests() already leave out listed addresses.
void EventEditorState::addGuest(const EventAttendeeEntity &guest) {
  attendees.append(guest);
  edited();
  onEventChanged();
}

void EventEditorState::removeGuest(int index) {
  if (index < 0 || index >= attendees.size())
    return;
  attendees.removeAt(index);
  // A removal is an edit like any other: closing saves it.
  edited();
  onEventChanged();
}

void EventEditorState::removeLastGuest() {
  if (!attendees.isEmpty())
    removeGuest(int(attendees.size()) - 1);
}

QList<EventAttendeeEntity> EventEditorState::rankGuests(const QList<ConnectionEntity> &contacts,
                                                        const QList<EventAttendeeEntity> &attendees,
                                                        const QString &query, bool lastNameWins) {
  // Matches are ranked by where the text is found; a guest entry is made
  // only for the few that are shown (a short text matches thousands).
  struct Ranked {
    // Points into the caller's contacts, so an entry is valid only while this function runs.
    const ConnectionEntity *contact;
    qsizetype at;
  };
  QSet<QString> listed;
  for (const EventAttendeeEntity &a : attendees)
    if (a.email)
      listed.insert(*a.email);
  std::vector<Ranked> ranked;
  for (const ConnectionEntity &c : contacts) {
    if (!c.email || c.email->isEmpty() || listed.contains(*c.email))
      continue;
    // The search respects upper and lower case, in the address as in the name.
    const qsizetype inMail = c.email->indexOf(query, 0, Qt::CaseSensitive);
    const qsizetype inName = c.name ? c.name->indexOf(query, 0, Qt::CaseSensitive) : -1;
    if (inMail < 0 && inName < 0)
      continue;
    // The earlier of the two places counts, and -1 must not be taken for one. A text at 4 in the
    // address and 0 in the name ranks 0; at 4 in the address alone it ranks 4.
    const qsizetype at = inMail < 0 ? inName : inName < 0 ? inMail : std::min(inMail, inName);
    ranked.push_back({&c, at});
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked &a, const Ranked &b) { return a.at < b.at; });
  // One entry per address, at the place of its first; a search over
  // thousands of contacts stays linear in them.
  QList<EventAttendeeEntity> out;
  QHash<QString, qsizetype> kept;
  // The loop goes on after the fifth entry on purpose: with lastNameWins, a later contact with an
  // address already kept still replaces that entry's name. Leaving the loop early would change the
  // names shown.
  for (const Ranked &r : ranked) {
    const QString &email = *r.contact->email;
    auto same = kept.constFind(email);
    if (same != kept.constEnd()) {
      if (lastNameWins)
        out[*same].displayName = r.contact->name;
      continue;
    }
    if (out.size() == 5)
      continue;
    kept.insert(email, out.size());
    EventAttendeeEntity g;
    g.displayName = r.contact->name;
    g.email = email;
    out.append(std::move(g));
  }
  return out;
}

// Suggestions need a connected account with the selected calendar's address and provider; without
// one the contacts are not searched at all. A calendar without a type counts as Google here.
QCoro::Task<QList<EventAttendeeEntity>> EventEditorState::searchGuests(QString query) {
  if (query.isEmpty() || !selectedCalendar)
    co_return QList<EventAttendeeEntity>{};
  const bool microsoft = selectedCalendar->type == CalendarEntityType::microsoft;
  bool account = false;
  if (env_.prefs && env_.prefs->calendarOAuths)
    for (const OAuthEntity &o : *env_.prefs->calendarOAuths)
      account = account || (o.email == selectedCalendar->email.value_or(QString()) &&
                            o.type == (microsoft ? OAuthType::microsoft : OAuthType::google));
  if (!account)
    co_return QList<EventAttendeeEntity>{};
  QList<ConnectionEntity> contacts;
  if (env_.searchConnections) {
    // The editor may be destroyed while the search runs. The token expires with it, and past that
    // point no member may be touched.
    std::weak_ptr<int> alive = alive_;
    contacts = co_await env_.searchConnections(query);
    if (alive.expired())
      co_return QList<EventAttendeeEntity>{};
  }
  // The guest list is read after the wait, so a guest added in the meantime is not suggested
  // again.
  guestSuggestions = rankGuests(contacts, attendees, query, !isPopup());
  co_return guestSuggestions;
}

// A new event starts at 1 and a Google event goes one above its stored number: 3 becomes 4, and a
// missing one gives 1. Microsoft events get 0.
int EventEditorState::sequence() const {
  if (!hasEvent())
    return 1;
  if (params_.event->type() == CalendarEntityType::microsoft)
    return 0;
  auto g = params_.event->googleEvent();
  return (g ? g->sequence().value_or(0) : 0) + 1;
}

// An event keeps its own time zone, the start's before the end's, so that editing on a device in
// another zone does not change it. The device's zone is the fallback.
std::optional<QString> EventEditorState::zoneName() const {
  if (hasEvent()) {
    const EventEntity &e = *params_.event;
    if (e.type() == CalendarEntityType::microsoft && e.msEvent()) {
      if (e.msEvent()->originalStartTimeZone)
        return e.msEvent()->originalStartTimeZone;
      if (e.msEvent()->originalEndTimeZone)
        return e.msEvent()->originalEndTimeZone;
    } else if (auto g = e.googleEvent()) {
      if (g->start() && g->start()->timeZone)
        return g->start()->timeZone;
      if (g->end() && g->end()->timeZone)
        return g->end()->timeZone;
    }
  }
  return env_.deviceTimeZone;
}

// A preview of the unsaved state, which unlike buildEvent() leaves the state alone. It passes the
// guests as they stand, and the end of an all-day event stays its last day.
std::optional<EventEntity> EventEditorState::liveEvent() const {
  if (!selectedCalendar)
    return std::nullopt;
  EventEntityInput in;
  in.attachments = attachments;
  in.attendees = attendees;
  in.calendar = *selectedCalendar;
  in.calendarType = selectedCalendar->type.value_or(CalendarEntityType::google);
  in.conferenceLink = conferenceLink;
  in.description = description;
  in.end = endDate;
  in.eventId = eventId;
  in.isAllDay = isAllDay;
  in.location = location;
  in.reminders = reminders;
  in.rrule = rrule;
  in.sequence = sequence();
  in.start = startDate;
  in.timeZone = zoneName();
  in.title = title.value_or(QString());
  if (hasEvent())
    in.modifiedEvent = std::make_shared<const EventEntity>(*params_.event);
  return EventEntity::create(in);
}

// Each change calls this, but only a popup with a listener pays for building the event. Without a
// selected calendar there is no preview to send.
void EventEditorState::onEventChanged() {
  if (!isPopup() || !params_.onEventEdited)
    return;
  if (auto live = liveEvent())
    params_.onEventEdited(*live);
}

// Returns the list to write, with the user's own entry in it at most once. In the full form it
// also removes that entry from attendees, so the call changes the editor's state.
QList<EventAttendeeEntity> EventEditorState::guestListForSave() {
  QList<EventAttendeeEntity> out;
  if (!selectedCalendar)
    return out;
  const std::optional<QString> own = selectedCalendar->email;
  const auto isOwn = [&](const EventAttendeeEntity &a) {
    return sameText(a.email, own) && a.email.has_value() == own.has_value();
  };
  // Where the entry stands among the others of a list (the number of other
  // guests before it), or -1 when the list has none for the user.
  const auto ownPlace = [&](const QList<EventAttendeeEntity> &list) -> qsizetype {
    qsizetype others = 0;
    for (const EventAttendeeEntity &a : list) {
      if (isOwn(a))
        return others;
      ++others;
    }
    return -1;
  };
  // On an event the user already was on, their own entry (their answer, its
  // flags) goes back as it came, in the place it held: an edit is not an
  // answer to the invitation.
  std::optional<EventAttendeeEntity> kept;
  qsizetype keptAt = -1;
  if (hasEvent() && !isCopied) {
    const QList<EventAttendeeEntity> before = params_.event->attendees();
    const auto found = std::find_if(before.begin(), before.end(), isOwn);
    if (found != before.end()) {
      kept = *found;
      // Must be read before the entry is removed from attendees below. When it is no longer there,
      // the place in the original event serves instead.
      keptAt = ownPlace(attendees);
      if (keptAt < 0)
        keptAt = ownPlace(before);
    }
  }
  if (!isPopup())
    attendees.erase(std::remove_if(attendees.begin(), attendees.end(), isOwn), attendees.end());
  // The selected calendar counts as the user's primary Google calendar when its id equals its
  // email address.
  const bool primaryGoogle =
      own && *own == selectedCalendar->id &&
      selectedCalendar->type.value_or(CalendarEntityType::google) == CalendarEntityType::google;
  // Inviting guests from that calendar adds the user as an accepted organizer. This is skipped
  // without guests, and when an earlier entry goes back in, which would otherwise stand there
  // twice.
  if (!attendees.isEmpty() && primaryGoogle && !kept) {
    EventAttendeeEntity organizer;
    organizer.email = own;
    organizer.organizer = true;
    organizer.responseStatus = EventAttendeeResponseStatus::accepted;
    out.append(organizer);
  }
  for (const EventAttendeeEntity &a : attendees)
    if (!isOwn(a))
      out.append(a);
  // The place may lie beyond a list that has become shorter. If the user stood second and the
  // other guests were all removed, place 1 is cut to 0.
  if (kept)
    out.insert(std::min(keptAt, out.size()), *kept);
  return out;
}

// Needs a selected calendar, which save() checks first. It is not a plain read, because
// guestListForSave() may change attendees.
EventEntity EventEditorState::buildEvent() {
  EventEntityInput in;
  in.attachments = attachments;
  in.attendees = guestListForSave();
  in.calendar = *selectedCalendar;
  // An existing event in the full form keeps its own provider type; otherwise the selected
  // calendar decides.
  if (isPopup() || !hasEvent())
    in.calendarType = selectedCalendar->type.value_or(CalendarEntityType::google);
  else
    in.calendarType = params_.event->type();
  in.conferenceLink = conferenceLink;
  in.description = description;
  in.location = location;
  in.title = title.value_or(QString());
  in.start = startDate;
  // The editor's all-day end is the last day itself, while the saved end is the day after it: 7 to
  // 8 May is saved with an end of 9 May.
  in.end = isAllDay ? endDate.addDays(1) : endDate;
  // The popup has carried its id since it opened, or since copy() renewed it. The full form
  // settles it here, and asks about a copy before the event: in the other order a copy would take
  // the original's id.
  if (isPopup())
    in.eventId = eventId;
  else if (isCopied)
    in.eventId = Utils::generateBase32HexStringFromTimestamp();
  else if (hasEvent())
    in.eventId = params_.event->eventId().value_or(QString());
  else
    in.eventId = Utils::generateBase32HexStringFromTimestamp();
  in.isAllDay = isAllDay;
  in.reminders = reminders;
  // A copy is a single event, so the rule is not carried over.
  if (!isCopied)
    in.rrule = rrule;
  in.sequence = sequence();
  in.timeZone = zoneName();
  if (hasEvent())
    in.modifiedEvent = std::make_shared<const EventEntity>(*params_.event);
  // The editor's times are the ones the user saw (already shifted while
  // signed out): a saved event, from the popup as from the full form, must
  // not be moved by the sample shift a second time.
  in.doNotApplyDateOffset = true;
  EventEntity built = EventEntity::create(in);
  // A rule the editors cannot read goes back exactly as it came.
  if (unreadableRule && !isCopied && built.type() == CalendarEntityType::google && hasEvent()) {
    // The original recurrence lines replace whatever the new event has, and the other edits stay.
    // When the stored value is not a list, the built event is returned as it is.
    if (auto g = params_.event->storedGoogleEvent()) {
      EventEntity copy = built;
      Json lines = g->value("recurrence");
      if (lines.is_array()) {
        GcalEvent ge = built.storedGoogleEvent().value_or(GcalEvent());
        return EventEntity(ge.with("recurrence", lines), std::nullopt, built.calendar(), built.type(),
                           built.editedStartTime(), built.editedEndTime(), built.doNotApplyDateOffset());
      }
    }
  } else if (unreadableRule && !isCopied && built.type() == CalendarEntityType::microsoft && hasEvent() &&
             params_.event->msEvent() && built.msEvent()) {
    OutlookEventEntity ms = *built.msEvent();
    ms.recurrence = params_.event->msEvent()->recurrence;
    return EventEntity(std::nullopt, ms, built.calendar(), built.type(), built.editedStartTime(),
                       built.editedEndTime(), built.doNotApplyDateOffset());
  }
  return built;
}

// Makes the task that goes with an event created from a mail or message. It repeats the editor's
// values, with the all-day end moved a day on as in buildEvent(), and carries the event itself
// inside as its linked event.
TaskEntity EventEditorState::buildLinkedTask(const EventEntity &event) const {
  TaskEntity t;
  t.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  t.ownerId = env_.user.id;
  t.storedTitle = title;
  t.description = description;
  t.storedStartAt = startDate;
  t.storedEndAt = isAllDay ? endDate.addDays(1) : endDate;
  t.storedIsAllDay = isAllDay;
  if (!isCopied) {
    if (rrule)
      t.rrule = std::make_shared<const RecurrenceRule>(*rrule);
    t.excludedRecurrenceDate = makeSharedList<QDateTime>({});
    t.recurrenceEndAt = endDate;
  }
  std::vector<LinkedMailEntity> mails;
  if (params_.linkedMail)
    mails.push_back(*params_.linkedMail);
  std::vector<LinkedMessageEntity> messages;
  if (params_.linkedMessage)
    messages.push_back(*params_.linkedMessage);
  t.linkedMails = makeSharedList(std::move(mails));
  t.linkedMessages = makeSharedList(std::move(messages));
  std::vector<TaskEventReminder> own;
  for (const EventReminderEntity &r : reminders)
    own.push_back(TaskEventReminder{r.method, r.minutes});
  t.reminders = makeSharedList(std::move(own));
  // A colour text that cannot be read falls back to a fixed opaque colour.
  t.storedBackgroundColor =
      ColorX::fromHex(env_.user.userTaskColorHex()).value_or(QColor::fromRgba(0xFFF44336)).rgba();
  t.createdAt = env_.now;
  t.linkedEvent = readTaskLinkedEvent(event.toJson());
  return t;
}

// Newest first, without repeats and at most five long. From A, B, C, D, E, choosing C gives C, A,
// B, D, E, and choosing F gives F, A, B, C, D. Needs a selected calendar.
QStringList EventEditorState::nextLastUsed() const {
  QStringList list = env_.prefs ? env_.prefs->lastUsedCalendarIds.value_or(QStringList()) : QStringList();
  const QString id = CalendarEntityX::uniqueId(*selectedCalendar);
  list.removeAll(id);
  list.prepend(id);
  while (list.size() > 5)
    list.removeLast();
  return list;
}

QCoro::Task<void> EventEditorState::save() {
  const bool popup = isPopup();
  if (popup && isDiscarded)
    co_return;
  if (!popup && !selectedCalendar)
    co_return;
  // Comes before the edit check below: filling in the default title counts as an edit, so even an
  // untouched popup with a default title is written.
  if (params_.defaultTitle && (!title || title->isEmpty())) {
    title = params_.defaultTitle;
    edited();
  }
  // An untouched popup closes without a write, except from the global tab when forceSave asks for
  // one.
  if (popup && !isEdited && !(params_.tabType == TabType::global && params_.forceSave))
    co_return;
  if (!title || title->isEmpty() || !selectedCalendar)
    co_return;
  // The save outlives the editor: everything it needs is copied here.
  const EventEntity event = buildEvent();
  // onClose or any wait below may end the editor's life. After the first of them only these local
  // copies may be used, never a member.
  const EventEditorParams p = params_;
  const auto setPrefs = env_.setPrefs;
  const auto showActionToast = env_.showActionToast;
  const auto upsertTask = env_.upsertTask;
  const QDateTime prevStart = previousStart(), prevEnd = previousEnd();
  const bool hasRule = rrule.has_value();
  const bool copied = isCopied;
  const QDateTime start = startDate;
  const bool linked = p.linkedMail || p.linkedMessage;
  std::optional<TaskEntity> task;
  if (linked)
    task = buildLinkedTask(event);
  if (env_.prefs && setPrefs) {
    LocalPrefEntity given;
    given.lastUsedCalendarIds = nextLastUsed();
    // The popup does not wait for the preferences, so it can close at once; the full form waits
    // for them before it goes on.
    if (popup) {
      auto running = setPrefs(given);
      (void)running;
    } else {
      co_await setPrefs(given);
    }
  }
  if (popup && p.onClose)
    p.onClose();
  // A popup draft is new even when it was opened with an event. A copy is new in both editors,
  // although the original is still in the parameters.
  const bool isNew = popup ? (p.isNewDraft || copied || !p.event) : (!p.event || copied);
  if (((popup && (p.isNewDraft || copied)) || !p.event) && setPrefs) {
    LocalPrefEntity given;
    given.inboxLastCreateEventType = InboxLastCreateEventType::calendar;
    auto running = setPrefs(given);
    (void)running;
  }
  // The linked task is written before the event, and the event write waits for it.
  if (task) {
    TaskUpsertOptions o;
    o.originalTask = task;
    o.selectedStartDate = prevStart;
    o.selectedEndDate = prevEnd;
    co_await upsertTask(p.sourceType.value_or(CalendarTaskEditSourceType::editOriginal), p.tabType, *task, o);
  }
  CalendarEditOptions options;
  options.calendarTaskEditSourceType = p.sourceType;
  options.isLinkedWithMessages = p.linkedMessage.has_value();
  options.isLinkedWithMails = p.linkedMail.has_value();
  options.isChannel = p.linkedMessage && p.linkedMessage->isChannel;
  options.isRepeat = hasRule;
  options.startDate = start;
  // An empty result from editCalendarEvent() can mean a refused write or a dismissed question.
  // This flag tells them apart; it is shared because the options holding the callback are copied,
  // also into the retry.
  const auto refused = std::make_shared<bool>(false);
  options.onRefused = [refused] { *refused = true; };
  // A copy goes out without a prior event, so the write is not taken for a change to the original.
  const std::optional<EventEntity> prior = copied ? std::nullopt : p.event;
  const std::optional<RecurringEventEditType> applied =
      co_await CalendarAction::editCalendarEvent(isNew, event, prior, prevEnd, prevStart, p.tabType, options);
  // The question about occurrences concerns only events that already repeated. For the others, an
  // empty result is treated as a refusal even without the flag.
  const bool priorRepeats = prior && prior->rrule().has_value();
  if (!applied && priorRepeats && !*refused)
    co_return; // the occurrence question was dismissed
  if (!applied) {
    // The write was refused and the change taken back; the editor is gone,
    // so the toast offers the very same write again.
    if (showActionToast) {
      std::function<void()> retry;
      // Takes everything by value, since the toast can be tapped long after this function and the
      // editor are gone.
      retry = [isNew, event, prior, prevEnd, prevStart, tab = p.tabType, options] {
        auto running =
            CalendarAction::editCalendarEvent(isNew, event, prior, prevEnd, prevStart, tab, options);
        (void)running;
      };
      showActionToast(QString::fromLatin1(EventEditorTexts::saveFailed),
                      QString::fromLatin1(EventEditorTexts::retry), retry);
    }
    co_return;
  }
  // Reached only after the write was applied, so onSaved is not called for a refused or dismissed
  // one.
  if (popup && p.onSaved)
    p.onSaved();
  if (linked) {
    const TabType tab = p.tabType;
    auto &services = calendarActionServices();
    if (services.showToast)
      services.showToast(QString::fromLatin1(EventEditorTexts::created), [event, prevEnd, prevStart, tab] {
        // No new event and the created one as the prior: the same form of call deleteEvent()
        // makes, so the toast's action takes the event away again.
        auto running = CalendarAction::editCalendarEvent(false, std::nullopt, event, prevEnd, prevStart, tab);
        (void)running;
      });
  }
}

QCoro::Task<void> EventEditorState::deleteEvent() {
  if (!hasEvent())
    co_return;
  // Whatever was typed is dropped: the close that follows writes nothing.
  isDiscarded = true;
  // Copied before the wait, so the call does not depend on the editor staying open.
  const EventEntity event = *params_.event;
  const TabType tab = params_.tabType;
  // In the popup an invitation is declined instead of deleted.
  if (isPopup() && isRequest()) {
    co_await CalendarAction::responseCalendarInvitation(event, EventAttendeeResponseStatus::declined, tab);
    co_return;
  }
  co_await CalendarAction::editCalendarEvent(false, std::nullopt, event, previousEnd(), previousStart(), tab);
}

// Writes nothing by itself; the copy exists once save() runs. isEdited is set so that an otherwise
// untouched popup is not skipped there, and isCopied makes save() create an event instead of
// changing the original.
void EventEditorState::copy() {
  if (!hasEvent())
    return;
  eventId = Utils::generateBase32HexStringFromTimestamp();
  isEdited = true;
  isCopied = true;
}

QCoro::Task<void> EventEditorState::respond(EventAttendeeResponseStatus status, std::function<void()> done) {
  if (!hasEvent())
    co_return;
  // Holds the chosen answer while the call runs, so the editor can show it as pending, and is
  // cleared afterwards.
  respondingStatus = status;
  // The editor may close during the call. In that case neither the status nor done is touched.
  std::weak_ptr<int> alive = alive_;
  const EventEntity event = *params_.event;
  co_await CalendarAction::responseCalendarInvitation(event, status, params_.tabType);
  if (alive.expired())
    co_return;
  respondingStatus.reset();
  if (done)
    done();
}

} // namespace zarizo
