/*
 * Keeps a draft task as plain member values and holds two text fields and a wrapping row of chips
 * in step with it. Typing copies the field text into the draft, while a choice in a chip's panel
 * goes through a setter that queues one rebuild of the whole chip row. A new time on the same day
 * is the exception: it rewrites the chip texts in place, so an open list stays up. Saving waits on
 * a short timer, builds the task from the draft as it stands then, and calls onClose after the
 * write. After setParams, initiate must run for a new colour to take effect.
 */
#include "features/task/presentation/screens/task_list_add_task_widget.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/zoom/zoom_factor.h"
#include "components/recurrence/rule_wording.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "config/theme/value_extensions.h"
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"
#include "features/calendar/presentation/widgets/calendar_rrule_edit_widget.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/calendar/presentation/widgets/editor_presets.h"
#include "features/calendar/presentation/widgets/task_editor_controls.h"
#include "features/calendar/presentation/widgets/task_editor_dates.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/utils/format_utils.h"
#include "features/common/utils/popup_dialog.h"
#include "features/task/application/task_action.h"
#include "features/task/application/task_controller_base.h"
#include "features/task/presentation/screens/task_list_model.h"
#include "features/task/presentation/widgets/task_color_picker_widget.h"
#include "features/task/presentation/widgets/task_simple_create_state.h"
#include "platform/async/clock.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace zarizo {

namespace {

// Wraps children onto further lines when the row is narrow.
class FlowBox : public QWidget {
public:
  FlowBox(int hSpace, int vSpace, QWidget *parent) : QWidget(parent), h_(hSpace), v_(vSpace) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  // Takes the child over as parent but does not place it; place does that on the next resize or
  // layout request. There is no way to remove a child, because a changed row is replaced by a new
  // box.
  void add(QWidget *w) {
    w->setParent(this);
    items_.push_back(w);
    // Reparenting hides a widget in Qt, so it has to be shown again here.
    w->show();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  // With no width yet, the height is worked out as if the row were zoomedPx(400) wide.
  QSize sizeHint() const override {
    return {zoomedPx(200), place(width() > 0 ? width() : zoomedPx(400), false)};
  }
  // The minimum width of 0 lets a layout squeeze the row as far as it likes; the height grows
  // instead, as chips move to further lines.
  QSize minimumSizeHint() const override {
    return {0, heightForWidth(width() > 0 ? width() : zoomedPx(400))};
  }

protected:
  void resizeEvent(QResizeEvent *) override { place(width(), true); }
  // A chip whose text changed in place asks for its new size.
  bool event(QEvent *event) override {
    if (event->type() == QEvent::LayoutRequest) {
      place(width(), true);
      // The new chip size may add or remove a line, so the parent layout has to ask for the height
      // again.
      updateGeometry();
    }
    return QWidget::event(event);
  }

private:
  // Walks the children from left to right and returns the height they need, moving them only when
  // apply is set, so measuring and placing cannot disagree. An empty box gives 0. Example: at
  // width 100 with a gap of 8, chips 60 and 50 wide do not share a line, since 68 + 50 is 118, so
  // the second starts a new one.
  int place(int width, bool apply) const {
    int x = 0, y = 0, line = 0;
    for (QWidget *w : items_) {
      const QSize s = w->sizeHint();
      // The x > 0 test keeps a chip that is wider than the whole row on its own line instead of
      // wrapping forever onto empty ones; setGeometry below then cuts it to the row's width.
      if (x > 0 && x + s.width() > width) {
        x = 0;
        y += line + v_;
        line = 0;
      }
      if (apply)
        w->setGeometry(x, y, std::min(s.width(), width), s.height());
      x += s.width() + h_;
      line = std::max(line, s.height());
    }
    return y + line;
  }
  int h_, v_;
  std::vector<QWidget *> items_;
};

ZarizoButtonStyle iconButtonStyle() {
  ZarizoButtonStyle s;
  s.width = 24;
  s.height = 24;
  s.borderRadius = CornerRadii::circular(6);
  return s;
}

ZarizoButtonStyle chipStyle() {
  ZarizoButtonStyle s;
  // The right side is narrower because these chips end in a small close button; the end time chip
  // has none and evens the padding out again.
  s.padding = EdgeInsets{8, 3, 4, 3};
  s.height = 24;
  s.borderRadius = CornerRadii::circular(6);
  s.border = BorderSide{ThemeContext::outline(), 1};
  return s;
}

ZarizoButtonOptions tip(const QString &text) {
  ZarizoButtonOptions o;
  o.message = text;
  o.doNotConvertCase = true;
  return o;
}

QWidget *iconContent(const ControlIcon &icon) {
  return new IconView(icon, 16, &ThemeContext::outlineVariant);
}

ControlIcon repeatIcon() {
  ControlIcon icon;
  icon.paint = [](QPainter &p, const QRectF &r, const QColor &c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, r.width() / 10.0, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc = r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // therefore starts at 40 degrees and sweeps 280, which leaves an 80 degree gap on the right.
    p.drawArc(arc, 40 * 16, 280 * 16);
    // The arrow tip sits on the arc's start: at 40 degrees a circle's point lies about 0.88 across
    // and 0.18 down its box, which is what 0.12 from the right and 0.18 from the top give.
    // Changing the start angle means changing these factors too.
    const QPointF tipAt(arc.right() - arc.width() * 0.12, arc.top() + arc.height() * 0.18);
    p.drawLine(tipAt, tipAt + QPointF(-r.width() * 0.18, -r.height() * 0.02));
    p.drawLine(tipAt, tipAt + QPointF(r.width() * 0.02, -r.height() * 0.18));
    p.restore();
  };
  return icon;
}

} // namespace

TaskListAddTaskWidget::TaskListAddTaskWidget(Params params, QWidget *parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("TaskListAddTaskWidget"));
  // A click on one of the row's buttons (none takes the focus) leaves the
  // keys in the row's fields, not with the list the row sits in, so Enter
  // still adds the task.
  setFocusPolicy(Qt::ClickFocus);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(zoomedPx(12), zoomedPx(12), zoomedPx(12), zoomedPx(12));
  column->setSpacing(zoomedPx(10));
  titleField_ = textField(QString(), QStringLiteral("Task title"), ThemeContext::titleMedium(), true, this);
  titleField_->setObjectName(QStringLiteral("title"));
  descriptionField_ =
      textField(QString(), QStringLiteral("Description"), ThemeContext::bodyMedium(), false, this);
  descriptionField_->setObjectName(QStringLiteral("description"));
  for (QPlainTextEdit *edit : {titleField_, descriptionField_}) {
    // Tab must arrive as a key press, so that the event filter can pass it to onKeyDown and move
    // between the two fields.
    edit->setTabChangesFocus(false);
    edit->installEventFilter(this);
    column->addWidget(edit);
  }
  // Runs for typing and for setTitle alike, since both emit textChanged. The saved title is read
  // from title_, so text put in with signals blocked has to be copied by hand.
  connect(titleField_, &QPlainTextEdit::textChanged, this, [this] {
    title_ = titleField_->toPlainText();
    fitFields();
  });
  connect(descriptionField_, &QPlainTextEdit::textChanged, this, [this] {
    description_ = descriptionField_->toPlainText();
    fitFields();
  });
  // An empty box to start with: rebuildControls puts the filled one in the place of whatever
  // controls_ points to, so there must be one before initiate runs.
  controls_ = new FlowBox(zoomedPx(8), zoomedPx(10), this);
  column->addWidget(controls_);
  // Without a container or a wording, wording_ stays null and the repeat control keeps its icon
  // form even when a rule is set.
  if (ProviderContainer *c = currentContainer())
    wording_ = c->readIfExists(ruleWordingEnProvider);
  // Comes last because initiate clears both fields, measures them and swaps the controls, so all
  // three must exist. The marker day is not a real day, so a row at the top starts on today.
  initiate(params_.date && !isTopAddTaskWidget() ? params_.date
                                                 : std::optional<QDateTime>(Clock::instance().now()));
}

TaskListAddTaskWidget::~TaskListAddTaskWidget() {
  // A save asked for but not yet run is dropped with the row.
  if (saveTimer_)
    Clock::instance().cancelTimer(*saveTimer_);
}

// Stores the inputs only. The draft and the chips keep their old values until initiate is called.
void TaskListAddTaskWidget::setParams(Params params) {
  params_ = std::move(params);
}

bool TaskListAddTaskWidget::isTopAddTaskWidget() const {
  return params_.date && params_.date->date() == TaskListMarkers::overdue();
}

int TaskListAddTaskWidget::defaultDurationMinutes() const {
  return taskActionServices().user().taskDefaultDurationInMinutes.value_or(60);
}

QList<EventReminderEntity> TaskListAddTaskWidget::defaultReminders() const {
  return taskDefaultReminders(taskActionServices().user(), isAllDay_);
}

// Turns the row back into an empty all-day draft on the given day, or on today for no date or the
// marker day. The colour comes from the params first, then from the user's setting, and last from
// the fixed fallback, which also covers a setting that does not parse.
void TaskListAddTaskWidget::initiate(const std::optional<QDateTime> &date) {
  const UserEntity user = taskActionServices().user();
  if (params_.color)
    color_ = *params_.color;
  else if (user.taskColorHex)
    color_ = ColorX::fromHex(*user.taskColorHex).value_or(QColor::fromRgba(0xFFF44336));
  else
    color_ = QColor::fromRgba(0xFFF44336);
  rrule_.reset();
  const QDateTime day = date && date->date() != TaskListMarkers::overdue() ? *date : Clock::instance().now();
  start_ = day.date().startOfDay();
  end_.reset();
  // Has to be set before defaultReminders is called, because that picks the reminders by this
  // flag.
  isAllDay_ = true;
  reminders_ = defaultReminders();
  title_.clear();
  description_.clear();
  {
    // Blocking the signals keeps textChanged from firing for each clear. That is why title_ and
    // description_ are cleared by hand above and fitFields is called once below.
    const QSignalBlocker a(titleField_), b(descriptionField_);
    titleField_->clear();
    descriptionField_->clear();
  }
  // A waiting save would build its task from the draft at the time it fires, which by then would
  // be this reset one.
  if (saveTimer_) {
    Clock::instance().cancelTimer(*saveTimer_);
    saveTimer_.reset();
  }
  fitFields();
  rebuildControls();
  QPointer<TaskListAddTaskWidget> self(this);
  // The focus waits for the next turn of the event loop, so visibility is read after the caller
  // has finished with the row. If the row is still hidden, showEvent gives the focus later.
  QTimer::singleShot(0, this, [self] {
    if (!self)
      return;
    // A hidden field would still take the window's focus, and with it every
    // key the user types: the tab's shortcuts would stop until a click.
    if (self->titleField_->isVisible())
      self->titleField_->setFocus(Qt::OtherFocusReason);
    else
      self->focusOnShow_ = true;
  });
}

// Works out the option from the rule and the start day instead of storing it, so it follows a
// change of either. Empty without a start.
std::optional<RecurrenceOptionType> TaskListAddTaskWidget::recurrenceOptionType() const {
  if (!start_)
    return std::nullopt;
  return RecurrenceOptionTypeX::matching(rrule_ ? &*rrule_ : nullptr, *start_);
}

void TaskListAddTaskWidget::setTitle(const QString &text) {
  titleField_->setPlainText(text);
}

void TaskListAddTaskWidget::setDescription(const QString &text) {
  descriptionField_->setPlainText(text);
}

void TaskListAddTaskWidget::setColor(const QColor &color) {
  color_ = color;
  scheduleRebuild();
}

// For a change that may touch any chip, so it rebuilds the row. A pick in a time list goes through
// takeTime instead.
void TaskListAddTaskWidget::setStartDateTime(const QDateTime &value) {
  moveStart(value);
  scheduleRebuild();
}

void TaskListAddTaskWidget::setEndDateTime(const QDateTime &value) {
  moveEnd(value);
  scheduleRebuild();
}

// Moves a timed task as a whole: with 10:00 to 11:30, a new start of 14:00 gives an end of 15:30.
// An all-day task keeps no end; buildTask fills one in.
void TaskListAddTaskWidget::moveStart(const QDateTime &value) {
  if (isAllDay_) {
    // An all-day task starts at midnight whatever time the picker carries.
    start_ = value.date().startOfDay();
    end_.reset();
  } else {
    if (start_ && end_)
      end_ = end_->addMSecs(start_->msecsTo(value));
    start_ = value;
  }
}

// Keeps the end from falling before the start by pulling the start back. With 10:00 to 11:00 and a
// default of 60 minutes, an end of 09:00 moves the start to 08:00. An end equal to the start is
// accepted as it is.
void TaskListAddTaskWidget::moveEnd(const QDateTime &value) {
  end_ = value;
  if (start_ && *start_ > value)
    start_ = value.addSecs(-60LL * defaultDurationMinutes());
}

void TaskListAddTaskWidget::takeTime(bool end, const QDateTime &value) {
  // Read before the move, since moving the end can also carry the start to another day. With a
  // start of 00:30 and a default of 60 minutes, an end of 00:15 gives a start of 23:15 the day
  // before, and the date chip then needs the full rebuild.
  const QDate day = start_ ? start_->date() : QDate();
  if (end)
    moveEnd(value);
  else
    moveStart(value);
  // The same day: only the chips' texts change, and the row keeps its
  // controls (and the list open from one of them).
  if (isAllDay_ || !start_ || start_->date() != day) {
    scheduleRebuild();
    return;
  }
  // Both texts are set whichever time was picked: a new end changes the length shown and may pull
  // the start along with it.
  setControlText(controls_, QStringLiteral("startTime"), EventEntity::getTimeForEdit(*start_));
  setControlText(controls_, QStringLiteral("endTime"), getEndTimeDescription());
}

// The one place that makes the draft timed, and it sets start and end together. The other methods
// keep both while isAllDay_ is false, so a timed draft has a full span.
void TaskListAddTaskWidget::setTime() {
  const QDateTime now = Clock::instance().now();
  // The quarter is strictly later than now, so 10:15 gives 10:30. In the last quarter of an hour
  // the minutes come to 60, which addSecs carries into the next hour.
  const QDate day = start_ ? start_->date() : now.date();
  // The next quarter hour of now, on the row's day (10:07 gives 10:15, 10:59 gives 11:00).
  start_ = QDateTime(day, QTime(now.time().hour(), 0)).addSecs(60LL * ((now.time().minute() / 15 + 1) * 15));
  end_ = start_->addSecs(60LL * defaultDurationMinutes());
  isAllDay_ = false;
  scheduleRebuild();
}

void TaskListAddTaskWidget::removeTime() {
  // Back to all-day: at midnight of its day, so it does not start at a
  // quarter hour.
  if (start_)
    start_ = start_->date().startOfDay();
  end_.reset();
  isAllDay_ = true;
  scheduleRebuild();
}

void TaskListAddTaskWidget::clearDate() {
  start_.reset();
  end_.reset();
  isAllDay_ = true;
  scheduleRebuild();
}

void TaskListAddTaskWidget::setRule(std::optional<RecurrenceRule> rule) {
  rrule_ = std::move(rule);
  scheduleRebuild();
}

// Splits the span into days, hours and minutes and leaves out parts that are zero. For 95400
// seconds d is 1, hoursTotal is 26, h is 2 and m is 1590 - 1560 = 30, giving "1d 2h 30m". Seconds
// below a full minute are dropped, so a span under a minute gives an empty text.
QString TaskListAddTaskWidget::getEndTimeDescription() const {
  if (!start_ || !end_)
    return {};
  const qint64 secs = start_->secsTo(*end_);
  const qint64 hoursTotal = secs / 3600;
  const qint64 d = secs / 86400;
  const qint64 h = hoursTotal - 24 * d;
  const qint64 m = secs / 60 - 60 * hoursTotal;
  QStringList parts;
  if (d)
    parts << QString::number(d) + QLatin1Char('d');
  if (h)
    parts << QString::number(h) + QLatin1Char('h');
  if (m)
    parts << QString::number(m) + QLatin1Char('m');
  return parts.join(QLatin1Char(' '));
}

// Makes a task from the current draft, with a new id on each call, so calling it twice gives two
// different tasks.
TaskEntity TaskListAddTaskWidget::buildTask() const {
  const UserEntity user = taskActionServices().user();
  TaskEntity t;
  t.id = newTaskId();
  t.ownerId = user.id;
  t.storedTitle = title_;
  t.description = description_;
  t.storedStartAt = start_;
  // An all-day task, or one without an end, is stored as ending one day after its start. Without a
  // start neither date is set.
  if (start_)
    t.storedEndAt = isAllDay_ || !end_ ? start_->addDays(1) : *end_;
  t.storedIsAllDay = isAllDay_;
  // The task gets its own copy of the rule, so later changes in the row do not reach a task
  // already built.
  t.rrule = rrule_ ? std::make_shared<const RecurrenceRule>(*rrule_) : nullptr;
  t.excludedRecurrenceDate = makeSharedList(std::vector<QDateTime>{});
  t.recurrenceEndAt = start_ ? TaskEditorDates::recurrenceEnd(rrule_ ? &*rrule_ : nullptr, *start_,
                                                              end_.value_or(start_->addDays(1)))
                             : TaskEditorDates::farFuture();
  // Replaces the value computed above for a task that does not repeat: a timed one ends with its
  // own end, an all-day one gets the far future.
  if (start_ && !rrule_)
    t.recurrenceEndAt = end_ ? *end_ : TaskEditorDates::farFuture();
  // The reminders of the flag the task is saved with: a timed task does not
  // keep the all-day default it was opened with.
  const QList<TaskEventReminder> own = toTaskReminders(defaultReminders());
  t.reminders = makeSharedList(std::vector<TaskEventReminder>(own.begin(), own.end()));
  t.storedBackgroundColor = color_.rgba();
  t.createdAt = Clock::instance().now();
  t.status = TaskStatus::none;
  t.doNotApplyDateOffset = true;
  return t;
}

// Each call restarts the 50 ms wait, so a burst of Enter presses ends in one write. An empty title
// asks for nothing, but one made of spaces counts as a title.
void TaskListAddTaskWidget::saveTask() {
  if (title_.isEmpty())
    return;
  if (saveTimer_)
    Clock::instance().cancelTimer(*saveTimer_);
  std::weak_ptr<int> alive = alive_;
  saveTimer_ = Clock::instance().startTimer(50, this, [this, alive] {
    if (alive.expired())
      return;
    // The timer has fired, so its id is forgotten before anything else; a later save or the
    // destructor would otherwise cancel a timer that is gone.
    saveTimer_.reset();
    const TaskEntity task = buildTask();
    const CalendarTaskEditSourceType source = isTopAddTaskWidget()
                                                  ? CalendarTaskEditSourceType::addTaskTop
                                                  : CalendarTaskEditSourceType::addTaskOnDate;
    TaskUpsertOptions options;
    options.selectedStartDate = task.startDate();
    options.selectedEndDate = task.endDate();
    // Copied because the write may finish after the row has been destroyed or given new params.
    const std::function<void()> onClose = params_.onClose;
    // The coroutine gets its values as parameters, which are copied into its frame. Captures would
    // live in this temporary lambda, which is gone after the statement while the coroutine may
    // still be waiting. It does not touch the row for the same reason.
    [](CalendarTaskEditSourceType source, TaskEntity task, TaskUpsertOptions options,
       std::function<void()> onClose) -> QCoro::Task<void> {
      co_await TaskAction::upsertTask(source, TabType::task, std::move(task), std::move(options));
      if (onClose)
        onClose();
    }(source, task, options, onClose);
  });
}

// Returns true for a key the row takes, which keeps it from the text field. Escape is taken even
// without an onClose, and Tab even when neither field has the focus.
bool TaskListAddTaskWidget::onKeyDown(int key, Qt::KeyboardModifiers modifiers, bool justReturnResult) {
  // Leaves out the keypad flag, so Enter on the number pad counts as a plain key.
  const Qt::KeyboardModifiers held =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (key == Qt::Key_Escape && held == Qt::NoModifier) {
    if (!justReturnResult && params_.onClose)
      params_.onClose();
    return true;
  }
  // Keys with a modifier go on to the text field, so Shift+Enter does not save.
  if (held != Qt::NoModifier)
    return false;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (!justReturnResult)
      saveTask();
    return true;
  }
  if (key == Qt::Key_Tab) {
    if (!justReturnResult) {
      if (titleField_->hasFocus())
        descriptionField_->setFocus(Qt::TabFocusReason);
      else if (descriptionField_->hasFocus())
        titleField_->setFocus(Qt::TabFocusReason);
    }
    return true;
  }
  return false;
}

bool TaskListAddTaskWidget::eventFilter(QObject *watched, QEvent *event) {
  // Remembers which field had the focus last, so that focusInEvent can give it back after a click
  // on the row itself.
  if ((watched == titleField_ || watched == descriptionField_) && event->type() == QEvent::FocusIn)
    descriptionHadKeys_ = watched == descriptionField_;
  // The filter sees a key before the field does. Returning true stops it there, so Enter saves
  // without also adding a line break.
  if ((watched == titleField_ || watched == descriptionField_) && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (onKeyDown(key->key(), key->modifiers()))
      return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TaskListAddTaskWidget::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The exchange clears the wish as it reads it, so showing the row again later does not pull the
  // focus back to the title.
  if (std::exchange(focusOnShow_, false))
    titleField_->setFocus(Qt::OtherFocusReason);
}

void TaskListAddTaskWidget::focusInEvent(QFocusEvent *event) {
  QWidget::focusInEvent(event);
  (descriptionHadKeys_ ? descriptionField_ : titleField_)->setFocus(event->reason());
}

void TaskListAddTaskWidget::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Wrapped lines change with the width.
  fitFields();
}

void TaskListAddTaskWidget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ThemeContext::outline(), 1));
  p.setBrush(Qt::NoBrush);
  const qreal r = zoomedPx(8);
  // The half pixel inset puts the one pixel line on whole pixels inside the widget: at width 100
  // it runs from 0.5 to 99.5 instead of being half cut off at the edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

// Gives each field exactly the height of its lines, so the row grows with the text. With a line
// spacing of 20 and three lines the height is 72.
void TaskListAddTaskWidget::fitFields() {
  for (QPlainTextEdit *edit : {titleField_, descriptionField_})
    edit->setFixedHeight(
        std::max(QFontMetrics(edit->font()).lineSpacing() * lineCount(edit) + 12, zoomedPx(14)));
}

// Several changes in one turn lead to one rebuild, as the flag drops repeated calls until the
// queued one has run.
void TaskListAddTaskWidget::scheduleRebuild() {
  if (rebuildQueued_)
    return;
  rebuildQueued_ = true;
  // Controls change the state from their own handlers; they are replaced
  // once those have returned.
  QPointer<TaskListAddTaskWidget> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self)
          return;
        // Cleared before the rebuild, so a change made while it runs can queue another.
        self->rebuildQueued_ = false;
        self->rebuildControls();
      },
      Qt::QueuedConnection);
}

// Searches the current box at any depth and returns null for a control the draft does not show
// now: "setTime" is there only for an all-day draft with a date, "endTime" only for a timed one.
// After a setter the old controls are found until the queued rebuild has run.
QWidget *TaskListAddTaskWidget::control(const QString &name) const {
  return controls_->findChild<QWidget *>(name);
}

void TaskListAddTaskWidget::rebuildControls() {
  // A time being typed into a list opened from the row: the row follows
  // once the list has closed.
  if (ContextMenu::remakeAfterClose(this, [this] { rebuildControls(); }))
    return;
  // controls_ is a plain QWidget in the header because FlowBox is local to this file. The cast
  // holds since only the constructor and the end of this method set it, both to a FlowBox.
  auto *flow = static_cast<FlowBox *>(controls_);
  auto *next = new FlowBox(zoomedPx(8), zoomedPx(10), this);
  next->setObjectName(QStringLiteral("controls"));
  // The handlers below run long after this method, when the row may be gone, so each checks this
  // pointer first. The panels read the draft when they are opened, not as it was when the chips
  // were built.
  QPointer<TaskListAddTaskWidget> self(this);

  // Colour.
  auto *swatch = new QWidget;
  swatch->setFixedSize(zoomedPx(14), zoomedPx(14));
  swatch->setStyleSheet(
      QStringLiteral("background:%1;border-radius:%2px;").arg(color_.name()).arg(zoomedPx(4)));
  auto *colorButton = menuButton(
      swatch,
      [self]() -> QWidget * {
        if (!self)
          return new QWidget;
        return new TaskColorPickerWidget(self->color_, [self](const QColor &c) {
          if (self)
            self->setColor(c);
        });
      },
      180, std::nullopt, next, QStringLiteral("color"), iconButtonStyle(),
      tip(Utils::getColorString(ColorX::toHex(color_))));
  next->add(colorButton);

  // Date.
  const auto datePanel = [self]() -> QWidget * {
    InlineDateTimePicker::Options o;
    o.type = InlineDateTimePickerType::date;
    if (self && self->start_)
      o.value = *self->start_;
    o.onChanged = [self](const QDateTime &picked) {
      if (!self)
        return;
      // The picked day at the row's time of day (midnight while all-day).
      const QTime at = self->start_ && !self->isAllDay_ ? self->start_->time() : QTime(0, 0);
      self->setStartDateTime(QDateTime(picked.date(), at));
    };
    return new InlineDateTimePicker(std::move(o));
  };
  if (!start_) {
    next->add(menuButton(iconContent(EditorIcons::calendar()), datePanel, 296, 300, next,
                         QStringLiteral("date"), iconButtonStyle(), tip(QStringLiteral("Set date"))));
  } else {
    auto *chipBox = new QWidget;
    auto *l = new QHBoxLayout(chipBox);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(zoomedPx(2));
    l->addWidget(makeEditorLabel(EventEntity::getDateForEditSimple(*start_), ThemeContext::onBackground()));
    auto *x = new ZarizoButton(iconButtonStyle(), ZarizoButtonAnimationType::scaleAndOpacity, chipBox);
    x->setStyle([] {
      auto s = iconButtonStyle();
      s.width = 18;
      s.height = 18;
      return s;
    }());
    x->setObjectName(QStringLiteral("clearDate"));
    x->setChild(new IconView(EditorIcons::close(), 12, &ThemeContext::outlineVariant));
    x->setOnTap([self] {
      if (self)
        self->clearDate();
    });
    l->addWidget(x);
    next->add(menuButton(chipBox, datePanel, 296, 300, next, QStringLiteral("date"), chipStyle()));
  }

  // Time.
  if (start_) {
    if (isAllDay_) {
      auto *b = new ZarizoButton(iconButtonStyle(), ZarizoButtonAnimationType::scaleAndOpacity, next);
      b->setObjectName(QStringLiteral("setTime"));
      b->setChild(iconContent(EditorIcons::clock()));
      b->setOptions(tip(QStringLiteral("Set time")));
      b->setOnTap([self] {
        if (self)
          self->setTime();
      });
      next->add(b);
    } else {
      auto *chipBox = new QWidget;
      auto *l = new QHBoxLayout(chipBox);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(zoomedPx(2));
      l->addWidget(makeEditorLabel(EventEntity::getTimeForEdit(*start_), ThemeContext::onBackground()));
      auto *x = new ZarizoButton(iconButtonStyle(), ZarizoButtonAnimationType::scaleAndOpacity, chipBox);
      x->setStyle([] {
        auto s = iconButtonStyle();
        s.width = 18;
        s.height = 18;
        return s;
      }());
      x->setObjectName(QStringLiteral("removeTime"));
      x->setChild(new IconView(EditorIcons::close(), 12, &ThemeContext::outlineVariant));
      x->setOnTap([self] {
        if (self)
          self->removeTime();
      });
      l->addWidget(x);
      next->add(menuButton(
          chipBox,
          [self]() -> QWidget * {
            if (!self || !self->start_ || !self->end_)
              return new QWidget;
            return new CalendarDesktopTimeFieldSimpleCreate(*self->start_, self->isAllDay_, false,
                                                            *self->start_, *self->end_,
                                                            [self](const QDateTime &v) {
                                                              // Uses takeTime and not setStartDateTime, because a
                                                              // rebuild would replace the chip from which the list
                                                              // is still open.
                                                              if (self)
                                                                self->takeTime(false, v);
                                                            });
          },
          160, 240, next, QStringLiteral("startTime"), chipStyle()));
      // Shows the length and not the clock time: 10:15 to 11:15 reads "1h". The list it opens
      // still works on the end time.
      auto *endLabel = makeEditorLabel(getEndTimeDescription(), ThemeContext::onBackground());
      next->add(menuButton(
          endLabel,
          [self]() -> QWidget * {
            if (!self || !self->start_ || !self->end_)
              return new QWidget;
            return new CalendarDesktopTimeFieldSimpleCreate(*self->end_, self->isAllDay_, true, *self->start_,
                                                            *self->end_, [self](const QDateTime &v) {
                                                              if (self)
                                                                self->takeTime(true, v);
                                                            });
          },
          180, 240, next, QStringLiteral("endTime"),
          [] {
            auto s = chipStyle();
            s.padding = EdgeInsets{8, 3, 8, 3};
            return s;
          }()));
    }
  }

  // Repeat.
  if (start_) {
    // Builds the list of repeat options, with the one that matches the current rule marked.
    const auto presets = [self]() -> QWidget * {
      SelectionWidget::Of<RecurrenceOptionType> of;
      if (!self || !self->start_)
        return new QWidget;
      of.items.assign(allRecurrenceOptionTypes.begin(), allRecurrenceOptionTypes.end());
      of.current = self->recurrenceOptionType();
      // The day is fixed when the list opens, so the rule that is set matches the titles the user
      // saw, even if the row's date changes meanwhile.
      const QDateTime start = *self->start_;
      const std::shared_ptr<const RuleWording> wording = self->wording_;
      of.getTitle = [start, wording](const RecurrenceOptionType &o) {
        return RecurrenceOptionTypeX::getSelectionOptionTitle(o, wording.get(), start);
      };
      of.onSelect = [self, start](const RecurrenceOptionType &o) {
        if (!self)
          return;
        if (o == RecurrenceOptionType::doesNotRepeat) {
          self->setRule(std::nullopt);
        } else if (o == RecurrenceOptionType::custom) {
          // Opens the dialog only after the list's own handler has returned. Picking this option
          // does not change the rule; that happens when the editor reports one. The row and its
          // date are checked again because either may be gone by then.
          QMetaObject::invokeMethod(
              self,
              [self] {
                if (!self || !self->start_)
                  return;
                PopupOptions options;
                options.size = QSizeF(320, 360);
                Utils::showPopupDialog(
                    [self](PopupDialog *) -> QWidget * {
                      if (!self || !self->start_)
                        return new QWidget;
                      return new CalendarRruleEditWidget(*self->start_, self->rrule_,
                                                         [self](const RecurrenceRule &rule) {
                                                           if (self)
                                                             self->setRule(rule);
                                                         });
                    },
                    options);
              },
              Qt::QueuedConnection);
        } else {
          self->setRule(RecurrenceOptionTypeX::getRecurrenceRule(o, start));
        }
      };
      return of.build();
    };
    // A rule can be shown as text only with a wording, so without one the icon stays.
    if (!rrule_ || !wording_) {
      next->add(menuButton(iconContent(repeatIcon()), presets, 284, std::nullopt, next,
                           QStringLiteral("repeat"), iconButtonStyle(), tip(QStringLiteral("Repeat"))));
    } else {
      const RecurrenceOptionType chosen = *recurrenceOptionType();
      // These two options use their title from the list; other rules, custom ones included, are
      // written out from the rule itself.
      const QString text =
          chosen == RecurrenceOptionType::annualy || chosen == RecurrenceOptionType::weekdays
              ? RecurrenceOptionTypeX::getSelectionOptionTitle(chosen, wording_.get(), *start_)
              : rrule_->toText(*wording_);
      auto *chipBox = new QWidget;
      auto *l = new QHBoxLayout(chipBox);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(zoomedPx(2));
      // A long rule text is cut at this width so that one chip does not fill the row.
      auto *label = elidedUpTo(makeEditorLabel(text, ThemeContext::onBackground()), zoomedPx(220));
      l->addWidget(label);
      auto *x = new ZarizoButton(iconButtonStyle(), ZarizoButtonAnimationType::scaleAndOpacity, chipBox);
      x->setStyle([] {
        auto s = iconButtonStyle();
        s.width = 18;
        s.height = 18;
        return s;
      }());
      x->setObjectName(QStringLiteral("removeRepeat"));
      x->setChild(new IconView(EditorIcons::close(), 12, &ThemeContext::outlineVariant));
      x->setOnTap([self] {
        if (self)
          self->setRule(std::nullopt);
      });
      l->addWidget(x);
      next->add(menuButton(chipBox, presets, 284, std::nullopt, next, QStringLiteral("repeat"), chipStyle()));
    }
  }

  auto *column = static_cast<QVBoxLayout *>(layout());
  column->replaceWidget(flow, next);
  // Hidden at once, so the old chips do not lie over the new ones until the event loop deletes
  // them. The delete is put off because initiate calls this method directly, possibly while a
  // handler of an old chip is still running.
  flow->hide();
  flow->deleteLater();
  // From here on control and takeTime reach the new chips; the old box must not be used again.
  controls_ = next;
  next->show();
  updateGeometry();
}

} // namespace zarizo

#include "moc_task_list_add_task_widget.cpp"
