/*
 * Two forms for creating an item that can be switched between event and task while it is being
 * filled in. The popup form keeps one draft of each kind, hosts the matching editor and converts
 * the current draft into the other kind on a switch. The full-height form keeps the shared values
 * as separate fields and builds a new editor from them on a switch. In both, the editors report
 * changes through callbacks, and those reported values are what the next editor starts from. The
 * callbacks check a guarded pointer, because they may run when the form is already gone.
 */
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/logical_keyboard_key.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "config/theme/value_extensions.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/event_editor/event_editor_sections.h"
#include "features/calendar/presentation/event_editor/mobile_calendar_edit_widget.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/calendar/presentation/widgets/task_editor_dates.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/utils/format_utils.h"
#include "features/task/presentation/widgets/mobile_task_edit_widget.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

namespace zarizo {

namespace {
// Draws a ticked box in proportions of the given rectangle, so it scales with the button. The pen
// is a tenth of the width but at least 1.2: a width of 20 gives 2, a width of 10 gives 1.2.
ControlIcon taskIcon() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            QPen pen(c, std::max(1.2, r.width() / 10));
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(
                r.adjusted(r.width() * 0.1, r.width() * 0.1, -r.width() * 0.1, -r.width() * 0.1),
                r.width() * 0.2, r.width() * 0.2);
            QPolygonF tick;
            tick << QPointF(r.left() + r.width() * 0.3, r.center().y())
                 << QPointF(r.left() + r.width() * 0.45, r.top() + r.height() * 0.65)
                 << QPointF(r.right() - r.width() * 0.28, r.top() + r.height() * 0.35);
            p.drawPolyline(tick);
          }};
}

bool eventIsAllDay(const EventEntity &e) {
  return e.isAllDay();
}

// Shared by both forms: large for the full-height one, small for the popup. The result is a
// ZarizoButton behind a QWidget pointer, and the callers static_cast it back, so another type must
// not be returned here.
QWidget *modeButton(const QString &label, const ControlIcon &icon, bool on, bool large, QWidget *parent) {
  ZarizoButtonStyle style;
  // The small button is 28 high; the large one has no set height and takes it from its content and
  // padding.
  style.height = large ? std::optional<double>() : std::optional<double>(28);
  style.padding = large ? EdgeInsets::all(12) : EdgeInsets{8, 0, 8, 0};
  style.borderRadius = CornerRadii::circular(large ? 8 : 6);
  const bool dark = ThemeContext::isDarkMode();
  // The selected mode gets the primary colour. An unselected small button uses outline in the
  // light theme, while a large one uses scrim in both themes.
  style.backgroundColor = on                ? ThemeContext::primary()
                          : (large || dark) ? ThemeContext::scrim()
                                            : ThemeContext::outline();
  auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  auto *face = new QWidget();
  auto *l = new QHBoxLayout(face);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(zoomedPx(large ? 12 : 6));
  const QColor fg = on      ? ThemeContext::onPrimary()
                    : large ? ThemeContext::outlineVariant()
                            : ThemeContext::colorScheme().inverseSurface;
  l->addWidget(new IconView(icon, large ? 20 : 14, fg));
  l->addWidget(makeEditorLabel(label, fg, large));
  if (large)
    l->setAlignment(Qt::AlignCenter);
  b->setChild(face);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}
} // namespace

// Collects the calendars a new event may go to, in their given order, and picks the one to
// preselect. defaultCalendar stays empty exactly when nothing is writable, and the popup relies on
// that to decide whether it can offer an event.
CreateCalendars createCalendars(const EventEditorEnv &env) {
  CreateCalendars out;
  const QStringList hidden = env.prefs ? env.prefs->prefInboxExcludedCalendarIds() : QStringList();
  QStringList seen;
  for (const CalendarEntity &c : env.calendars) {
    const QString id = CalendarEntityX::uniqueId(c);
    // A calendar that does not say whether it is modifiable counts as read-only. Of several
    // entries with one id, the first accepted one is kept.
    if (!c.modifiable.value_or(false) || hidden.contains(id) || seen.contains(id))
      continue;
    seen.append(id);
    out.writable.append(c);
  }
  // The last used calendar is consulted when the user has set no default. If the user's default is
  // A, the last used is B and the writable list is C, B, the loop finds no A and the choice falls
  // to C, not B.
  std::optional<QString> wanted;
  if (env.user.homeCalendarDefaultCalendarId && !env.user.homeCalendarDefaultCalendarId->isEmpty())
    wanted = env.user.homeCalendarDefaultCalendarId;
  else if (env.prefs && env.prefs->lastUsedCalendarIds && !env.prefs->lastUsedCalendarIds->isEmpty())
    wanted = env.prefs->lastUsedCalendarIds->first();
  for (const CalendarEntity &c : out.writable)
    if (wanted && CalendarEntityX::uniqueId(c) == *wanted) {
      out.defaultCalendar = c;
      break;
    }
  if (!out.defaultCalendar && !out.writable.isEmpty())
    out.defaultCalendar = out.writable.first();
  return out;
}

InboxSimpleTaskCreateWidget::InboxSimpleTaskCreateWidget(InboxSimpleTaskCreateParams params, QWidget *parent)
    : InboxSimpleTaskCreateWidget(std::move(params), EventEditorEnv::fromContainer(), parent) {}

// Prepares both drafts before anything is shown, so a later switch converts values instead of
// starting from nothing.
InboxSimpleTaskCreateWidget::InboxSimpleTaskCreateWidget(InboxSimpleTaskCreateParams params,
                                                         EventEditorEnv env, QWidget *parent)
    : QWidget(parent), params_(std::move(params)), env_(std::move(env)) {
  setObjectName(QStringLiteral("InboxSimpleTaskCreateWidget"));
  // A wish for the event mode, which is withdrawn below if there is no calendar to write to.
  isEvent_ = params_.isEvent;
  const CreateCalendars calendars = createCalendars(env_);
  if (calendars.defaultCalendar) {
    EventEntityInput in;
    in.calendar = *calendars.defaultCalendar;
    in.calendarType = calendars.defaultCalendar->type.value_or(CalendarEntityType::google);
    in.eventId = Utils::generateBase32HexStringFromTimestamp();
    in.isAllDay = params_.isAllDay;
    in.start = params_.startDate;
    in.end = params_.endDate;
    in.timeZone = env_.deviceTimeZone;
    in.sequence = 1;
    // The calendar's default reminders are applied to timed events; an all-day draft is created
    // without setting any.
    if (!params_.isAllDay)
      in.reminders = calendars.defaultCalendar->defaultReminders.value_or(QList<EventReminderEntity>());
    in.doNotApplyDateOffset = true;
    pendingEvent_ = EventEntity::create(in);
  } else {
    // Without a writable calendar only the task popup is offered.
    isEvent_ = false;
  }
  pendingTask_.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  pendingTask_.ownerId = env_.user.id;
  pendingTask_.storedIsAllDay = params_.isAllDay;
  pendingTask_.storedStartAt = params_.startDate;
  pendingTask_.storedEndAt = params_.endDate;
  pendingTask_.recurrenceEndAt = params_.endDate;
  // An empty list rather than a null pointer.
  pendingTask_.excludedRecurrenceDate = makeSharedList<QDateTime>({});
  // A colour setting that cannot be parsed falls back to the fixed default.
  pendingTask_.storedBackgroundColor =
      ColorX::fromHex(env_.user.userTaskColorHex()).value_or(QColor::fromRgba(0xFFF44336)).rgba();
  pendingTask_.createdAt = env_.now;
  pendingTask_.doNotApplyDateOffset = true;
  // All-day and timed tasks have separate default reminders. An unset one and the explicit none
  // both leave the reminder list empty.
  const std::optional<TaskReminderOptionType> reminder =
      params_.isAllDay ? env_.user.defaultAllDayTaskReminderType : env_.user.defaultTaskReminderType;
  std::vector<TaskEventReminder> reminders;
  if (reminder && *reminder != TaskReminderOptionType::none)
    reminders.push_back(
        TaskEventReminder{QStringLiteral("push"), TaskReminderOptionTypeX::minutes(*reminder)});
  pendingTask_.reminders = makeSharedList(std::move(reminders));
  // savedStart_ and savedEnd_ are the clock times to use when all-day is turned off. An all-day
  // opening brings no such times, so they are made up: if nextQuarter returns 10:15 and no default
  // duration is set, the end is 60 minutes later, at 11:15.
  if (params_.isAllDay) {
    savedStart_ = TaskEditorDates::nextQuarter(env_.now);
    savedEnd_ = savedStart_.addSecs(60LL * env_.user.taskDefaultDurationInMinutes.value_or(60));
  } else {
    savedStart_ = params_.startDate;
    savedEnd_ = params_.endDate;
  }
  // Reported after the calendar check, because that check may have turned a requested event into a
  // task.
  if (params_.updateIsTask)
    params_.updateIsTask(!isEvent_);

  // The width must be fixed before showHosted runs, since the task popup copies it.
  setFixedWidth(zoomedPx(320));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  holder_ = new QWidget(this);
  auto *hl = new QVBoxLayout(holder_);
  hl->setContentsMargins(0, 0, 0, 0);
  column_->addWidget(holder_);
  // Needs the drafts, the saved times and holder_ with its layout, so it comes last.
  showHosted();
}

// Runs however the popup goes away, saved or not, so the caller can take down the shadow it drew.
InboxSimpleTaskCreateWidget::~InboxSimpleTaskCreateWidget() {
  if (params_.onRemoveCreateShadow)
    params_.onRemoveCreateShadow();
}

// Replaces the hosted editor with one for the current mode, built from the matching draft. The
// draft and isEvent_ must be up to date before the call, as both switch methods ensure.
void InboxSimpleTaskCreateWidget::showHosted() {
  QPointer<InboxSimpleTaskCreateWidget> self(this);
  // The popup being replaced only hands its values over; it writes nothing.
  if (eventPopup_) {
    // The flag has to be set before the delete, so that the editor's destructor already sees it.
    eventPopup_->state().isDiscarded = true;
    delete eventPopup_.data();
  }
  if (taskPopup_) {
    taskPopup_->state().isCancelled = true;
    delete taskPopup_.data();
  }
  auto *layout = static_cast<QVBoxLayout *>(holder_->layout());
  // The draft is checked as well as the mode, because it is dereferenced below.
  if (isEvent_ && pendingEvent_) {
    EventEditorParams p;
    p.event = pendingEvent_;
    // The proposed values are those the popup was opened with; the current ones travel inside the
    // draft.
    p.proposedAllDay = params_.isAllDay;
    p.proposedStart = params_.startDate;
    p.proposedEnd = params_.endDate;
    p.tabType = params_.tab;
    p.selectedDate = pendingEvent_->startDate().date().startOfDay();
    p.sourceType = params_.calendarTaskEditSourceType;
    // Hands over the remembered clock times, so that they outlast both an all-day phase and a
    // change of mode.
    p.timedStartDate = savedStart_;
    p.timedEndDate = savedEnd_;
    // Edits made before a switch still count as edits in the new editor.
    p.initialIsEdited = isEdited_;
    p.defaultTitle = params_.title;
    p.initialDescription = Utils::textTrimmer(params_.description);
    p.linkedMessage = params_.linkedMessage;
    p.linkedMail = params_.linkedMail;
    p.onSaved = params_.onSaved;
    p.onTitleChanged = params_.onTitleChanged;
    p.onColorChanged = params_.onColorChanged;
    p.onTimeChanged = params_.onTimeChanged;
    // Closing is left to the surrounding popup; the hosted editor gets a callback that does
    // nothing.
    p.onClose = [] {};
    p.isNewDraft = true;
    // Keeps the draft in step with the editor, since the editor is deleted on a switch and its
    // values would go with it.
    p.onEventEdited = [self](const EventEntity &e) {
      if (!self)
        return;
      self->isEdited_ = true;
      self->pendingEvent_ = e;
      // An all-day event has no useful clock times, so the saved ones stay. After 14:00 to 15:00
      // and then all-day, 14:00 and 15:00 are still remembered.
      if (!eventIsAllDay(e)) {
        self->savedStart_ = e.startDate();
        self->savedEnd_ = e.endDate();
      }
    };
    eventPopup_ = new CalenderSimpleCreateWidget(std::move(p), env_, holder_);
    layout->addWidget(eventPopup_);
  } else {
    TaskSimpleCreateParams p;
    p.task = pendingTask_;
    p.isAllDay = params_.isAllDay;
    p.startDate = params_.startDate;
    p.endDate = params_.endDate;
    p.tabType = params_.tab;
    p.selectedDate = params_.startDate.date().startOfDay();
    // Without a stated source the task editor is told drag; the event editor receives the unset
    // value as it is.
    p.calendarTaskEditSourceType =
        params_.calendarTaskEditSourceType.value_or(CalendarTaskEditSourceType::drag);
    p.savedStartDate = savedStart_;
    p.savedEndDate = savedEnd_;
    p.isEdited = isEdited_;
    p.title = params_.title;
    p.description = Utils::textTrimmer(params_.description);
    p.linkedMessage = params_.linkedMessage;
    p.linkedMail = params_.linkedMail;
    p.onSaved = params_.onSaved;
    p.onTitleChanged = params_.onTitleChanged;
    p.onColorChanged = params_.onColorChanged;
    p.onTimeChanged = params_.onTimeChanged;
    p.onClose = [] {};
    p.isCreating = true;
    // The counterpart of onEventEdited for the task draft, under the same rule for the saved
    // times.
    p.onTaskChanged = [self](const TaskEntity &t) {
      if (!self)
        return;
      self->isEdited_ = true;
      self->pendingTask_ = t;
      // Both ends must be present, so that the saved pair is replaced as a whole and never mixes
      // old and new.
      if (!t.isAllDay() && t.startAt() && t.endAt()) {
        self->savedStart_ = *t.startAt();
        self->savedEnd_ = *t.endAt();
      }
    };
    taskPopup_ = new TaskSimpleCreateWidget(std::move(p), holder_);
    // The frame is sized for the event half; the task half fills it too.
    taskPopup_->setFixedWidth(width());
    layout->addWidget(taskPopup_);
  }
  // Built after the editor, so that the buttons can be raised above it.
  buildSwitch();
  adjustSize();
}

// Rebuilds the two mode buttons from scratch, because their colours depend on the mode. Without an
// event draft there is nothing to switch to and no button is made.
void InboxSimpleTaskCreateWidget::buildSwitch() {
  delete eventButton_;
  delete taskButton_;
  // Cleared before the early return, so that neither member is left pointing at a deleted button.
  eventButton_ = taskButton_ = nullptr;
  if (!pendingEvent_)
    return;
  // Each button also answers to the meta key with its own letter, E for event and T for task.
  const auto options = [this](const QString &title, QChar key) {
    ZarizoButtonOptions o;
    ZarizoButtonKeyboardShortcut s;
    s.title = title;
    s.keys = {LogicalKeyboardKey::meta(), LogicalKeyboardKey::character(key)};
    o.shortcuts.push_back(s);
    o.tabType = params_.tab;
    o.bypassTextField = true;
    return o;
  };
  eventButton_ = static_cast<ZarizoButton *>(
      modeButton(QStringLiteral("Event"), EditorIcons::calendar(), isEvent_, false, this));
  eventButton_->setObjectName(QStringLiteral("eventMode"));
  eventButton_->setOptions(options(QStringLiteral("Event"), QLatin1Char('e')));
  eventButton_->setOnTap([this] { switchToEvent(); });
  taskButton_ =
      static_cast<ZarizoButton *>(modeButton(QStringLiteral("Task"), taskIcon(), !isEvent_, false, this));
  taskButton_->setObjectName(QStringLiteral("taskMode"));
  taskButton_->setOptions(options(QStringLiteral("Task"), QLatin1Char('t')));
  taskButton_->setOnTap([this] { switchToTask(); });
  // Over the top left of the popup, level with its floating toolbar.
  eventButton_->adjustSize();
  taskButton_->adjustSize();
  eventButton_->move(zoomedPx(6), 0);
  // The position depends on the event button's width, so adjustSize must have run. With no zoom
  // and an event button 70 wide, the task button starts at 6 + 70 + 8 = 84.
  taskButton_->move(eventButton_->x() + eventButton_->width() + zoomedPx(8), 0);
  eventButton_->raise();
  taskButton_->raise();
  // A child added to a parent that is already visible stays hidden until it is shown, which is the
  // case after a switch.
  eventButton_->show();
  taskButton_->show();
}

// Writes the event draft's values over the task draft and hosts the task editor. Working on a copy
// of the task draft keeps what an event does not supply, such as the id, colour and reminders.
void InboxSimpleTaskCreateWidget::switchToTask() {
  if (!isEvent_ || !pendingEvent_)
    return;
  isEvent_ = false;
  const EventEntity &e = *pendingEvent_;
  TaskEntity t = pendingTask_;
  // The title is overwritten even when the event has none, so an older task title cannot come back
  // after the user cleared it.
  std::optional<QString> title;
  if (auto g = e.googleEvent())
    title = g->text("summary");
  else if (e.msEvent())
    title = e.msEvent()->subject;
  t.storedTitle = title;
  if (auto g = e.googleEvent())
    t.description = g->text("description");
  else if (e.msEvent())
    t.description = e.msEvent()->bodyPreview;
  t.storedStartAt = e.startDate();
  t.storedEndAt = e.endDate();
  t.storedIsAllDay = eventIsAllDay(e);
  std::optional<RecurrenceRule> rule;
  // A recurrence that cannot be read must not block the switch; the task then simply does not
  // repeat.
  try {
    rule = e.recurrence();
  } catch (const std::exception &) {
  }
  // The rule is replaced in either case, so a rule left from an earlier task phase does not
  // survive.
  t.rrule = rule ? std::make_shared<const RecurrenceRule>(*rule) : nullptr;
  // Stored before showHosted, which builds the task editor from it.
  pendingTask_ = t;
  showHosted();
  if (params_.updateIsTask)
    params_.updateIsTask(true);
}

// The reverse of switchToTask: the task's values are laid over the existing event draft. Does
// nothing when the event mode is already on or there is no event draft.
void InboxSimpleTaskCreateWidget::switchToEvent() {
  if (isEvent_ || !pendingEvent_)
    return;
  isEvent_ = true;
  const TaskEntity &t = pendingTask_;
  EventEntityChanges c;
  // An unset title or description is passed as an empty string, so that it is still handed over as
  // a change.
  c.title = t.title().value_or(QString());
  c.description = t.description.value_or(QString());
  if (t.startAt())
    c.startDate = *t.startAt();
  if (t.endAt())
    c.endDate = *t.endAt();
  c.isAllDay = t.isAllDay();
  // A task without a rule asks for the recurrence to be removed, as the event draft may hold one
  // from before.
  if (t.rrule)
    c.rrule = *t.rrule;
  else
    c.removeRecurrence = true;
  pendingEvent_ = pendingEvent_->copyWith(c);
  showHosted();
  if (params_.updateIsTask)
    params_.updateIsTask(false);
}

// --- full-height form ------------------------------------------------------

MobileTaskCreateWidget::MobileTaskCreateWidget(MobileTaskCreateParams params, QWidget *parent)
    : MobileTaskCreateWidget(std::move(params), EventEditorEnv::fromContainer(), parent) {}

// Copies the opening values into fields of its own, which the editors' callbacks then update. From
// here on params_ supplies what does not change during editing.
MobileTaskCreateWidget::MobileTaskCreateWidget(MobileTaskCreateParams params, EventEditorEnv env,
                                               QWidget *parent)
    : QWidget(parent), params_(std::move(params)), env_(std::move(env)) {
  setObjectName(QStringLiteral("MobileTaskCreateWidget"));
  isEvent_ = params_.isEvent;
  description_ = Utils::textTrimmer(params_.description);
  start_ = params_.startDate;
  end_ = params_.endDate;
  allDay_ = params_.isAllDay;
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  showForm();
}

// The switch needs at least one connected calendar account; missing preferences count as none.
// showForm uses the same answer to decide whether the event editor may appear at all.
bool MobileTaskCreateWidget::showsSwitch() const {
  if (params_.hideEventTaskSwitcher)
    return false;
  return env_.prefs && env_.prefs->calendarOAuths && !env_.prefs->calendarOAuths->isEmpty();
}

// Tapping the mode that is already on returns early, so the editor is not rebuilt for nothing.
void MobileTaskCreateWidget::setEventMode(bool event) {
  if (event == isEvent_)
    return;
  isEvent_ = event;
  showForm();
}

// Made anew for each form and without a parent, because it is handed to the editor as its header.
QWidget *MobileTaskCreateWidget::buildSwitch() {
  auto *strip = new QWidget();
  strip->setObjectName(QStringLiteral("eventTaskSwitch"));
  auto *l = new QHBoxLayout(strip);
  l->setContentsMargins(zoomedPx(16), zoomedPx(16), zoomedPx(16), zoomedPx(16));
  l->setSpacing(zoomedPx(16));
  auto *ev = static_cast<ZarizoButton *>(
      modeButton(QStringLiteral("Event"), EditorIcons::calendar(), isEvent_, true, strip));
  ev->setObjectName(QStringLiteral("eventMode"));
  ev->setOnTap([this] { setEventMode(true); });
  auto *task =
      static_cast<ZarizoButton *>(modeButton(QStringLiteral("Task"), taskIcon(), !isEvent_, true, strip));
  task->setObjectName(QStringLiteral("taskMode"));
  task->setOnTap([this] { setEventMode(false); });
  l->addWidget(ev, 1);
  l->addWidget(task, 1);
  // The selector names the strip itself, so the border does not spread to the buttons inside it.
  strip->setStyleSheet(
      QStringLiteral("#eventTaskSwitch{border-bottom:1px solid %1;}").arg(ThemeContext::outline().name()));
  return strip;
}

// Builds the editor for the current mode from the shared fields and puts it in place of the old
// one.
void MobileTaskCreateWidget::showForm() {
  if (form_) {
    // A switch starts from a button in the header handed to this very form, so the form must
    // outlive the tap handler: deleteLater waits for the event loop. Hiding it keeps it from
    // showing next to its successor until then.
    form_->hide();
    form_->deleteLater();
  }
  // A request for an event still ends in the task editor when the switch is not available.
  const bool event = isEvent_ && showsSwitch();
  QWidget *header = showsSwitch() ? buildSwitch() : nullptr;
  QPointer<MobileTaskCreateWidget> self(this);
  if (event) {
    EventEditorParams p;
    p.proposedAllDay = allDay_;
    p.proposedStart = start_;
    p.proposedEnd = end_;
    p.selectedDate = start_.date().startOfDay();
    p.initialTitle = title_;
    p.initialDescription = description_;
    p.linkedMessage = params_.linkedMessage;
    p.linkedMail = params_.linkedMail;
    // The calendar chosen earlier, so that a detour through the task form does not lose it.
    p.initialCalendar = calendar_;
    p.defaultTitle = params_.titleHint;
    p.tabType = params_.tabType;
    p.sourceType = params_.sourceType;
    p.onTitleChanged = [self](const std::optional<QString> &t) {
      if (self)
        self->title_ = t.value_or(QString());
    };
    p.onDescriptionChanged = [self](const QString &d) {
      if (self)
        self->description_ = d;
    };
    // A new start may make the editor move its end too, so the end is read back from its state. If
    // form_ is not this kind of editor, the cast gives null and just the reported date is kept.
    p.onStartDateChanged = [self](const QDateTime &d) {
      if (self) {
        auto *form = qobject_cast<MobileCalendarEditWidget *>(self->form_.data());
        self->start_ = d;
        if (form)
          self->end_ = form->state().endDate;
      }
    };
    // The mirror case: a new end may have moved the start.
    p.onEndDateChanged = [self](const QDateTime &d) {
      if (self) {
        auto *form = qobject_cast<MobileCalendarEditWidget *>(self->form_.data());
        self->end_ = d;
        if (form)
          self->start_ = form->state().startDate;
      }
    };
    // Switching all-day can change both dates, so both are taken from the editor.
    p.onAllDayChanged = [self](bool on) {
      if (!self)
        return;
      self->allDay_ = on;
      if (auto *form = qobject_cast<MobileCalendarEditWidget *>(self->form_.data())) {
        self->start_ = form->state().startDate;
        self->end_ = form->state().endDate;
      }
    };
    p.onCalendarChanged = [self](const CalendarEntity &c) {
      if (self)
        self->calendar_ = c;
    };
    form_ = new MobileCalendarEditWidget(std::move(p), env_, header, this);
  } else {
    // The task editor takes the header inside its parameters, where the event editor gets it as a
    // constructor argument. The date callbacks follow the same read-back rule with the other
    // editor type.
    MobileTaskEditParams p;
    p.isAllDay = allDay_;
    p.startDate = start_;
    p.endDate = end_;
    p.selectedDate = start_.date().startOfDay();
    p.sourceType = params_.sourceType;
    p.tabType = params_.tabType;
    p.titleHint = params_.titleHint;
    p.title = title_;
    p.description = description_;
    p.linkedMessage = params_.linkedMessage;
    p.linkedMail = params_.linkedMail;
    p.header = header;
    p.onTitleChanged = [self](const QString &t) {
      if (self)
        self->title_ = t;
    };
    p.onDescriptionChanged = [self](const QString &d) {
      if (self)
        self->description_ = d;
    };
    p.onStartDateChanged = [self](const QDateTime &d) {
      if (self) {
        self->start_ = d;
        if (auto *form = qobject_cast<MobileTaskEditWidget *>(self->form_.data()))
          self->end_ = form->state().endDate;
      }
    };
    p.onEndDateChanged = [self](const QDateTime &d) {
      if (self) {
        self->end_ = d;
        if (auto *form = qobject_cast<MobileTaskEditWidget *>(self->form_.data()))
          self->start_ = form->state().startDate;
      }
    };
    // Both dates are re-read here as well, so a later switch to the event form starts from what
    // the user last saw.
    p.onAllDayChanged = [self](bool on) {
      if (!self)
        return;
      self->allDay_ = on;
      if (auto *form = qobject_cast<MobileTaskEditWidget *>(self->form_.data())) {
        self->start_ = form->state().startDate;
        self->end_ = form->state().endDate;
      }
    };
    form_ = new MobileTaskEditWidget(std::move(p), this);
  }
  // The stretch factor gives the form the height that is left in the column.
  column_->addWidget(form_, 1);
}

// A press that reaches the form itself takes the focus away from the field being edited, then goes
// on to the normal handling.
void MobileTaskCreateWidget::mousePressEvent(QMouseEvent *event) {
  if (QWidget *focused = focusWidget())
    focused->clearFocus();
  QWidget::mousePressEvent(event);
}

} // namespace zarizo

#include "moc_inbox_simple_task_create_widget.cpp"
