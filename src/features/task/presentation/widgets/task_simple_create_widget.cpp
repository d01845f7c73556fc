/*
 * Builds the small task editor popup and turns its controls into edits of one shared state object,
 * which decides what gets written on close. The title and description fields are created once and
 * live as long as the popup, while the part below them is thrown away and rebuilt from the state
 * after a change there. Control handlers first change the state and then queue a rebuild, so the
 * screen follows the state. Closing, by whatever route, ends in a guard that runs once and starts
 * the save. A cancel or delete therefore has to mark the state before it asks to close. In
 * command-bar mode the frame is not painted and closing writes nothing.
 */
#include "features/task/presentation/widgets/task_simple_create_widget.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/box_decoration.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/keyboard/logical_keyboard_key.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/calendar/domain/event_entity.h"
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"
#include "features/calendar/presentation/widgets/calendar_reminder_edit_widget.h"
#include "features/calendar/presentation/widgets/calendar_rrule_edit_widget.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/calendar/presentation/widgets/editor_dialogs.h"
#include "features/calendar/presentation/widgets/task_editor_controls.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/linked_sections/linked_message_mail_section.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/tour/guide_target.h"
#include "features/common/utils/popup_dialog.h"
#include "features/task/presentation/widgets/task_color_picker_widget.h"
#include "platform/async/clock.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace {
// Width before zoom. It includes the 6 px kept free on each side for the shadow, so at zoom 1 the
// painted card is 288 wide.
constexpr double kWidth = 300;

// The card behind the popup's fields: rounded 12 with the popup shadow, or
// bare in command-bar mode.
class Card : public QWidget {
public:
  Card(bool framed, QWidget *parent) : QWidget(parent), framed_(framed) {}

protected:
  void paintEvent(QPaintEvent *) override {
    // Without a frame only the painting is skipped; the layout margins set in the constructor stay
    // the same in both modes.
    if (!framed_)
      return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // These insets equal the contents margins of cardColumn_, so the fields lie inside the painted
    // panel and the shadow has room within the widget. Change both together.
    const QRectF r = QRectF(rect()).adjusted(zoomed(6), zoomed(2), -zoomed(6), -zoomed(10));
    paintBoxShadows(p, r, CornerRadii::circular(zoomed(12)), PopupMenu::popupShadow(), appZoomFactor());
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::theme().menuTheme.background);
    p.drawRoundedRect(r, zoomed(12), zoomed(12));
  }

private:
  bool framed_;
};

// The small panel behind the header buttons, painted like the card but with its own insets and a
// radius of 6. Its insets leave 6 px of the height to the shadow, which buildHeader adds to the
// fixed height.
class HeaderBar : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(zoomed(4), zoomed(1), -zoomed(4), -zoomed(5));
    paintBoxShadows(p, r, CornerRadii::circular(zoomed(6)), PopupMenu::popupShadow(), appZoomFactor());
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::theme().menuTheme.background);
    p.drawRoundedRect(r, zoomed(6), zoomed(6));
  }
};

// Gives a widget in both modes, so callers add it without a check: a holder of zero height in the
// framed popup, a line with margins in command-bar mode. left and top are sizes before zoom; the
// right margin is 16 in the command bar whatever left is.
QWidget *bodyDivider(bool commandBar, QWidget *parent, double left = 16, double top = 12) {
  auto *holder = new QWidget(parent);
  auto *l = new QVBoxLayout(holder);
  if (!commandBar) {
    l->setContentsMargins(0, 0, 0, 0);
    holder->setFixedHeight(0);
    return holder;
  }
  l->setContentsMargins(zoomedPx(left), zoomedPx(top), zoomedPx(16), 0);
  l->addWidget(makeEditorDivider(holder));
  return holder;
}

} // namespace

// Order matters here: the state comes first because the header and fields read it, then the fixed
// fields, and rebuild() last, because it appends the changeable part at the end of cardColumn_.
TaskSimpleCreateWidget::TaskSimpleCreateWidget(TaskSimpleCreateParams params, QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("TaskSimpleCreateWidget"));
  // Stays null when there is no container or the provider gives nothing. The repeat chip then
  // reads as if no rule were set, and the menu titles get a null wording.
  std::shared_ptr<const RuleWording> wording;
  if (ProviderContainer *c = currentContainer())
    wording = c->readIfExists(ruleWordingEnProvider);
  state_ = std::make_unique<TaskSimpleCreateWidgetState>(std::move(params), taskActionServices().user(),
                                                         Clock::instance().now(), std::move(wording));
  // params has been moved into the state above, so from here on its values are read through
  // state_->params().
  const bool commandBar = state_->isFromCommandBar();
  setFixedWidth(zoomedPx(kWidth));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  buildHeader(column);

  card_ = new Card(!commandBar, this);
  card_->setObjectName(QStringLiteral("taskLinkedMailGuideKey"));
  cardColumn_ = new QVBoxLayout(card_);
  cardColumn_->setContentsMargins(zoomedPx(6), zoomedPx(2), zoomedPx(6), zoomedPx(10));
  cardColumn_->setSpacing(0);
  auto *titleRow = new QVBoxLayout;
  titleRow->setContentsMargins(zoomedPx(16), zoomedPx(16), zoomedPx(16), 0);
  title_ =
      textField(state_->title.value_or(QString()), state_->titleHint.value_or(QStringLiteral("Task title")),
                ThemeContext::titleMedium(), true, card_);
  title_->setObjectName(QStringLiteral("title"));
  title_->installEventFilter(this);
  // Passes typed text to the state. The comparison drops signals that bring no new text, which Qt
  // also sends for formatting changes; without it setTitle would mark an untouched task as edited.
  // A missing title counts as an empty one.
  connect(title_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = title_->toPlainText();
    if (text == state_->title.value_or(QString()))
      return;
    state_->setTitle(text);
    // The hint is read again after the edit. A missing or empty hint clears the placeholder here,
    // while the constructor falls back to "Task title" when there is none.
    title_->setPlaceholderText(state_->titleHint && !state_->titleHint->isEmpty() ? *state_->titleHint
                                                                                  : QString());
    updateTitleHeight();
  });
  fitOnEachLayout(title_, this, [this] { updateTitleHeight(); });
  titleRow->addWidget(title_);
  cardColumn_->addLayout(titleRow);
  cardColumn_->addWidget(bodyDivider(commandBar, card_));

  auto *descRow = new QHBoxLayout;
  descRow->setContentsMargins(zoomedPx(16), zoomedPx(14), zoomedPx(16), 0);
  descRow->setSpacing(zoomedPx(8));
  auto *noteIcon = new IconView(EditorIcons::note(), 16, &ThemeContext::outlineVariant, card_);
  noteIcon->setObjectName(QStringLiteral("descriptionIcon"));
  descRow->addWidget(noteIcon, 0, Qt::AlignTop);
  description_ =
      textField(state_->description, QStringLiteral("Description"), ThemeContext::bodyMedium(), false, card_);
  description_->setObjectName(QStringLiteral("description"));
  description_->installEventFilter(this);
  fitOnEachLayout(description_, this, [this] { fitDescriptionHeight(description_); });
  fitDescriptionHeight(description_);
  // The same guard as for the title: only text that differs from the state counts as an edit. The
  // height and icon colour are set directly, so typing needs no rebuild.
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    if (description_->toPlainText() == state_->description)
      return;
    state_->setDescription(description_->toPlainText());
    fitDescriptionHeight(description_);
    if (auto *icon = findChild<IconView *>(QStringLiteral("descriptionIcon")))
      icon->setColor(state_->description.isEmpty() ? ThemeContext::outlineVariant()
                                                   : ThemeContext::onBackground());
  });
  descRow->addWidget(description_, 1);
  cardColumn_->addLayout(descRow);
  cardColumn_->addWidget(bodyDivider(commandBar, card_, 40, 12));
  // Signed out, the tour points at the card when this popup is the one it
  // opened for its quick-access step; otherwise the wrapper is the bare card.
  GuideTargetOptions tour;
  tour.targetBorderRadius = GuideRadii::all(12);
  column->addWidget(new GuideTarget(card_, QStringLiteral("taskLinkedMailGuideKey"), tour, this));
  rebuild();
  updateTitleHeight();
}

// Covers a popup destroyed without its route having finished. The save is started before onClose
// runs, and if the close was already handled closeGuard does nothing. The state is still alive
// here because members are destroyed after this body.
TaskSimpleCreateWidget::~TaskSimpleCreateWidget() {
  closeGuard();
  if (state_->params().onClose)
    state_->params().onClose();
}

void TaskSimpleCreateWidget::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Set only once a route is found, so a show without a route leaves the next show to try again.
  // Once set, it prevents a second connection on later shows.
  if (!routeHooked_) {
    if (OverlayRoute *route = OverlayRoute::of(this)) {
      routeHooked_ = true;
      // Any close of the popup (Confirm, Enter, a click outside) saves.
      connect(route, &OverlayRoute::finished, this, [this] { closeGuard(); });
    }
  }
  // Everything below belongs to the first show only. Hiding and showing again must not move the
  // focus or repeat the first calls to the host.
  if (firstShown_)
    return;
  firstShown_ = true;
  // A new task's title takes the keys as soon as it shows, also when it
  // replaces the event form under a focus that went with that form.
  if (!state_->hasTask() || state_->params().isCreating)
    title_->setFocus(Qt::OtherFocusReason);
  // The fields know their line count only once they have their width.
  QTimer::singleShot(0, this, [this] { updateTitleHeight(); });
  // The popup's place in the window is measured after a delay, not during the show. If its bottom
  // is less than 100 px (before zoom) from the window's bottom, tooltips open above. In a window
  // 800 high at zoom 1, a bottom at 720 leaves 80 and switches them; a bottom at 650 leaves 150
  // and does not.
  Clock::instance().startTimer(500, this, [this] {
    QWidget *main = window();
    if (!isVisible() || !main)
      return;
    const int bottom = mapTo(main, QPoint(0, height())).y();
    if (std::abs(main->height() - bottom) < zoomedPx(100)) {
      state_->tooltipLocation = ZarizoButtonTooltipLocation::top;
      // The location is copied into the button options while the card body is built, so changing
      // the state alone would not reach the existing buttons.
      rebuild();
    }
  });
  // Runs on a later turn of the event loop, so the host's callbacks do not run inside showEvent.
  // With this as context, the call is dropped if the popup is destroyed first. The title sent may
  // be empty of a value.
  QTimer::singleShot(0, this, [this] {
    const TaskSimpleCreateParams &p = state_->params();
    if (p.onColorChanged)
      p.onColorChanged(state_->color);
    if (p.onTitleChanged)
      p.onTitleChanged(state_->title);
    ContextSwitchRecorder::current().onTaskAction();
  });
}

// The single gate to the save. It is reached from the route's finished signal, from requestClose
// without a route, and from the destructor, often more than once for one close.
void TaskSimpleCreateWidget::closeGuard() {
  if (closed_)
    return;
  // Set before the save starts, so that a second call arriving meanwhile returns at once. It is
  // also set in command-bar mode, where nothing is written.
  closed_ = true;
  if (state_->isFromCommandBar())
    return;
  // The write runs on after the popup is gone.
  auto running = state_->save();
  (void)running;
}

// Asks the route to close, whose finished signal then leads to closeGuard. If no close happens
// that way, for instance because the popup is not on a route, the guard is called directly.
void TaskSimpleCreateWidget::requestClose() {
  if (!OverlayRoute::maybePopOf(this))
    closeGuard();
}

void TaskSimpleCreateWidget::onEscapePressed() {
  title_->clearFocus();
  description_->clearFocus();
  // Must be set before requestClose, because the save reads it to decide that nothing is written.
  state_->isCancelled = true;
  requestClose();
}

void TaskSimpleCreateWidget::onTextFieldSubmitted() {
  requestClose();
}

// Only changes the state and closes. The write of the duplicate is the ordinary save on close, so
// state_->copy() has to come first.
void TaskSimpleCreateWidget::copy() {
  if (!state_->hasTask())
    return;
  state_->copy();
  requestClose();
}

void TaskSimpleCreateWidget::deleteTask() {
  if (!state_->hasTask())
    return;
  // Comes before the close so that the save does not write the deleted task again. The delete
  // itself is started before the popup begins to go away.
  state_->isCancelled = true;
  auto running = state_->deleteTask();
  (void)running;
  requestClose();
}

// The redraw callback may come after the popup is gone, so it holds a guarded pointer and then
// does nothing.
void TaskSimpleCreateWidget::markDone() {
  QPointer<TaskSimpleCreateWidget> self(this);
  state_->toggleStatus([self] {
    if (self)
      self->rebuild();
  });
}

// True while either text field has the keyboard. The Delete shortcut uses it to leave the key to
// the field.
bool TaskSimpleCreateWidget::isFocused() const {
  return title_->hasFocus() || description_->hasFocus();
}

// 0 stands for no limit, not for a title without lines.
int TaskSimpleCreateWidget::titleMaxLinesShown() const {
  return state_->titleMaxLines.value_or(0);
}

// Sizes the title to its wrapped lines, up to the limit and never below one line. With a limit of
// 2, five lines show as 2; without a limit they show as 5; a count of 0 still gives 1.
void TaskSimpleCreateWidget::updateTitleHeight() {
  const int lines = lineCount(title_);
  const int shown = state_->titleMaxLines ? std::min(lines, *state_->titleMaxLines) : lines;
  title_->setFixedHeight(fieldHeight(title_, std::max(1, shown)));
}

// Looks a control up by its object name. Names given once per reminder row, such as
// "removeReminder", match several widgets, and only one of them is returned. Look inside the row,
// such as "reminder0", to get a certain one.
QWidget *TaskSimpleCreateWidget::control(const QString &name) const {
  return findChild<QWidget *>(name);
}

// Collects the actions once, in display order, and then builds either an app bar or a row of small
// buttons from the same list. It runs once from the constructor, so the header does not follow
// later state changes.
void TaskSimpleCreateWidget::buildHeader(QVBoxLayout *column) {
  const bool commandBar = state_->isFromCommandBar();
  const TabType tab = state_->params().tabType;
  const auto shortcut = [tab](const QString &title, LogicalKeyList keys, QList<LogicalKeyList> subkeys,
                              bool bypassTextField) {
    ZarizoButtonOptions o;
    ZarizoButtonKeyboardShortcut s;
    s.title = title;
    s.keys = std::move(keys);
    s.subkeys = std::move(subkeys);
    o.shortcuts.push_back(s);
    o.tabType = tab;
    o.bypassTextField = bypassTextField;
    return o;
  };
  const LogicalKeyboardKey cmd = LogicalKeyboardKey::meta();
  struct Item {
    QString name;
    ControlIcon icon;
    std::function<void()> tap;
    ZarizoButtonOptions options;
  };
  std::vector<Item> items;
  if (state_->offersTaskActions()) {
    items.push_back({QStringLiteral("duplicate"), EditorIcons::copy(), [this] { copy(); },
                     shortcut(QStringLiteral("Duplicate"),
                              {cmd, LogicalKeyboardKey::character(QLatin1Char('d'))}, {}, false)});
    // Answers to two key pairs, the command key with Backspace or with Delete; the second is
    // passed as a subkey of the same shortcut.
    ZarizoButtonOptions del = shortcut(QStringLiteral("Delete"), {cmd, LogicalKeyboardKey::backspace()},
                                       {{cmd, LogicalKeyboardKey::deleteKey()}}, false);
    // While a field is typed in, the key belongs to the field.
    del.shortcuts.front().onTrigger = [this] {
      // Returning false reports the key as not handled. The check is only on the shortcut: a click
      // on the button deletes even while a field has the focus.
      if (isFocused())
        return false;
      deleteTask();
      return true;
    };
    items.push_back({QStringLiteral("delete"), EditorIcons::trash(), [this] { deleteTask(); }, del});
  }
  // Confirm has no save of its own. It only closes, and closing saves.
  items.push_back({QStringLiteral("confirm"), EditorIcons::check(), [this] { requestClose(); },
                   shortcut(QStringLiteral("Confirm"), {LogicalKeyboardKey::enter()}, {}, true)});
  // Left out in command-bar mode.
  if (!commandBar)
    items.push_back({QStringLiteral("cancel"), EditorIcons::close(), [this] { onEscapePressed(); },
                     shortcut(QStringLiteral("Cancel"), {LogicalKeyboardKey::escape()}, {}, true)});
  if (commandBar) {
    std::vector<ZarizoAppBarButton> trailing;
    for (Item &item : items) {
      ZarizoAppBarButton b;
      b.key = item.name;
      b.icon = item.icon;
      b.onTap = item.tap;
      b.options = item.options;
      trailing.push_back(std::move(b));
    }
    // In this mode the app bar takes the whole list and the framed header below is not built.
    auto *bar = new ZarizoAppBar({}, QString(), std::move(trailing), this);
    bar->setBackgroundColor(QColor(Qt::transparent));
    column->addWidget(bar);
    return;
  }
  auto *holder = new QHBoxLayout;
  holder->setContentsMargins(0, 0, zoomedPx(6), 0);
  holder->addStretch(1);
  auto *bar = new HeaderBar(this);
  // At zoom 1 the widget is 34 high: 1 px above and 5 px below the painted 28 px panel. The row
  // margins of 3 and 7 leave exactly 24 for the buttons, 2 px inside the panel at top and bottom.
  bar->setFixedHeight(zoomedPx(28 + 6));
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(zoomedPx(6), zoomedPx(3), zoomedPx(6), zoomedPx(7));
  row->setSpacing(zoomedPx(2));
  for (Item &item : items) {
    ZarizoButtonStyle style;
    style.width = 24;
    style.height = 24;
    style.borderRadius = CornerRadii::circular(4);
    auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, bar);
    button->setObjectName(item.name);
    button->setChild(new IconView(item.icon, 16, &ThemeContext::outlineVariant));
    button->setOnTap(item.tap);
    button->setOptions(item.options);
    row->addWidget(button);
  }
  holder->addWidget(bar);
  column->addLayout(holder);
  column->addSpacing(zoomedPx(8 - 6));
}

// Builds a new body from the state, covering links, dates, chips, reminders and the bottom row,
// and swaps it for the old one. The title and description are not touched, so they keep their
// focus, cursor and undo history.
void TaskSimpleCreateWidget::rebuild() {
  // A time being typed into a list opened from the card: the card follows
  // once the list has closed.
  if (ContextMenu::remakeAfterClose(this, [this] { rebuild(); }))
    return;
  TaskSimpleCreateWidgetState &s = *state_;
  const bool commandBar = s.isFromCommandBar();
  auto *body = new QWidget(card_);
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  QPointer<TaskSimpleCreateWidget> self(this);
  // Controls change the state from inside their own handlers; the card is
  // replaced once they have returned.
  const auto later = [self] {
    QMetaObject::invokeMethod(
        self,
        [self] {
          if (self)
            self->rebuild();
        },
        Qt::QueuedConnection);
  };

  // Linked items.
  if (s.hasLinkedItems()) {
    auto *links = new QVBoxLayout;
    links->setContentsMargins(zoomedPx(16), zoomedPx(8), zoomedPx(16), 0);
    // The links come from the params, not from the edited state: a single mail or message given by
    // the host, plus the lists of the given task if there is one.
    LinkedSectionParams lp;
    lp.linkedMail = s.params().linkedMail;
    lp.linkedMessage = s.params().linkedMessage;
    if (s.params().task) {
      lp.linkedMails = *s.params().task->linkedMails;
      lp.linkedMessages = *s.params().task->linkedMessages;
    }
    lp.tabType = s.params().tabType;
    links->addWidget(new SimpleLinkedMessageMailSection(std::move(lp), body));
    col->addLayout(links);
  }

  // Date block.
  auto *dateBlock = new QHBoxLayout;
  // The smaller gap is used when the linked items stand directly above.
  dateBlock->setContentsMargins(zoomedPx(16), zoomedPx(s.hasLinkedItems() ? 6 : 11), zoomedPx(16), 0);
  dateBlock->setSpacing(zoomedPx(8));
  dateBlock->addWidget(new IconView(EditorIcons::calendar(), 16, &ThemeContext::outlineVariant, body), 0,
                       Qt::AlignTop | Qt::AlignHCenter);
  auto *lines = new QVBoxLayout;
  lines->setSpacing(zoomedPx(4));
  auto *line1 = new QHBoxLayout;
  line1->setSpacing(zoomedPx(4));
  // A panel's callbacks reach the popup through `self`: a panel still on
  // screen for a moment after its popup went must not touch the popup.
  const auto datePanel = [this, self, later](bool start) {
    // The outer call picks start or end while the card is built. The inner function runs when the
    // panel opens, so it shows the date the state holds at that moment.
    return [this, self, later, start]() -> QWidget * {
      InlineDateTimePicker::Options o;
      o.type = InlineDateTimePickerType::date;
      o.value = start ? state_->startDate : state_->endDate;
      o.onChanged = [self, later, start](const QDateTime &picked) {
        if (!self)
          return;
        TaskSimpleCreateWidgetState &state = *self->state_;
        // The picked day at the old time of day.
        const QDateTime old = start ? state.startDate : state.endDate;
        // Only the day changes. With an end on the 12th at 14:30, picking the 15th gives the 15th
        // at 14:30, not midnight.
        const QDateTime value(picked.date(), old.time());
        if (start)
          state.setStartDateTime(value);
        else
          state.setEndDateTime(value);
        later();
      };
      return new InlineDateTimePicker(std::move(o));
    };
  };
  const auto timePanel = [this, self, later](bool end) {
    return [this, self, later, end]() -> QWidget * {
      return new CalendarDesktopTimeFieldSimpleCreate(
          end ? state_->endDate : state_->startDate, state_->isAllDay, end, state_->startDate,
          state_->endDate, [self, later, end](const QDateTime &value) {
            if (!self)
              return;
            TaskSimpleCreateWidgetState &state = *self->state_;
            // The days before the edit, taken now because the setters below overwrite the state.
            const QDate startDay = state.startDate.date(), endDay = state.endDate.date();
            if (end)
              state.setEndDateTime(value);
            else
              state.setStartDateTime(value);
            // The rebuild is skipped when the time labels could be updated in place. A change of
            // day alters the rows themselves: moving an end from 23:00 to 00:30 on the next day
            // calls for an end date on a second line, which only rebuild() creates.
            if (!showTimesInPlace(self, startDay, endDay, state.startDate, state.endDate))
              later();
          });
    };
  };
  const auto dateText = [](const QDateTime &d) {
    return makeEditorLabel(EventEntity::getDateForEditSimple(d), ThemeContext::onBackground());
  };
  const auto timeText = [](const QDateTime &d) {
    return makeEditorLabel(EventEntity::getTimeForEdit(d), ThemeContext::onBackground());
  };
  line1->addWidget(
      menuButton(dateText(s.startDate), datePanel(true), 296, 300, body, QStringLiteral("startDate")));
  if (!s.isAllDay)
    line1->addWidget(
        menuButton(timeText(s.startDate), timePanel(false), 160, 240, body, QStringLiteral("startTime")));
  line1->addWidget(makeEditorLabel(QStringLiteral("to"), ThemeContext::outlineVariant(), false, body));
  // Three forms follow. All day gives "date to date" on one line, even for a single day. Timed
  // within one day gives "date time to time". Timed over several days gives "date time to" with
  // the end's date and time on a second line.
  const bool sameDay = s.startDate.date() == s.endDate.date();
  QHBoxLayout *endLine = line1;
  if (!s.isAllDay && !sameDay) {
    line1->addStretch(1);
    // line1 is added here only because endLine now becomes a new row. Otherwise endLine is still
    // line1 and is added after the end controls, so each row enters the layout once.
    lines->addLayout(line1);
    endLine = new QHBoxLayout;
    endLine->setSpacing(zoomedPx(4));
  }
  if (s.isAllDay || !sameDay)
    endLine->addWidget(
        menuButton(dateText(s.endDate), datePanel(false), 296, 300, body, QStringLiteral("endDate")));
  if (!s.isAllDay)
    endLine->addWidget(
        menuButton(timeText(s.endDate), timePanel(true), 180, 240, body, QStringLiteral("endTime")));
  endLine->addStretch(1);
  lines->addLayout(endLine);

  auto *chips = new QHBoxLayout;
  // The rows are already 4 px apart, so 4 more make a gap of 8 above the chips.
  chips->setContentsMargins(0, zoomedPx(8 - 4), 0, 0);
  chips->setSpacing(zoomedPx(4));
  // The cast is unchecked, so chip() has to keep returning a ZarizoButton.
  auto *allDay = static_cast<ZarizoButton *>(
      chip(QStringLiteral("All day"), s.isAllDay, body, QStringLiteral("allDay")));
  allDay->setOnTap([this, later] {
    state_->setAllDay(!state_->isAllDay);
    later();
  });
  chips->addWidget(allDay);
  const bool repeatOn = s.repeatChipOn();
  auto *repeatLabel = elided(makeEditorLabel(s.repeatChipText(), repeatOn ? ThemeContext::onPrimary()
                                                                          : ThemeContext::outlineVariant()));
  repeatLabel->setObjectName(QStringLiteral("chipLabel"));
  ZarizoButtonStyle repeatStyle;
  repeatStyle.padding = EdgeInsets{10, 4, 10, 4};
  repeatStyle.borderRadius = CornerRadii::circular(6);
  repeatStyle.backgroundColor = repeatOn ? ThemeContext::primary() : QColor(Qt::transparent);
  if (!repeatOn)
    repeatStyle.border = BorderSide{ThemeContext::outline(), 1};
  repeatStyle.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  // The menu is put together when it opens, so its current entry and the titles that depend on the
  // start date match the state at that time.
  auto *repeat = menuButton(
      repeatLabel,
      [this, self, later]() -> QWidget * {
        SelectionWidget::Of<RecurrenceOptionType> of;
        of.items.assign(allRecurrenceOptionTypes.begin(), allRecurrenceOptionTypes.end());
        of.current = state_->recurrenceOptionType();
        of.getTitle = [this](const RecurrenceOptionType &o) {
          return RecurrenceOptionTypeX::getSelectionOptionTitle(o, state_->rruleWording.get(),
                                                                state_->startDate);
        };
        of.onSelect = [self, later](const RecurrenceOptionType &o) {
          if (!self)
            return;
          if (o == RecurrenceOptionType::custom) {
            // The dialog is opened from the event loop, after the menu's select handler has
            // returned. The state is unchanged until the dialog delivers a rule.
            QMetaObject::invokeMethod(
                self, [self] { self->openCustomRepeat(); }, Qt::QueuedConnection);
            return;
          }
          self->state_->chooseRepeat(o);
          later();
        };
        return of.build();
      },
      284, std::nullopt, body, QStringLiteral("repeat"), repeatStyle);
  // With the minimum width of 0 below, a long rule text is shortened to the space left beside "All
  // day" instead of pushing the fixed-width popup wider.
  repeat->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  repeat->setMinimumWidth(0);
  chips->addWidget(repeat, 1);
  lines->addLayout(chips);
  dateBlock->addLayout(lines, 1);
  col->addLayout(dateBlock);

  // Reminders.
  if (!s.reminders.isEmpty()) {
    col->addWidget(bodyDivider(commandBar, body, 40, 12));
    auto *block = new QHBoxLayout;
    block->setContentsMargins(zoomedPx(16), zoomedPx(commandBar ? 12 : 8), zoomedPx(16), 0);
    block->setSpacing(zoomedPx(8));
    block->addWidget(new IconView(EditorIcons::bell(), 16, &ThemeContext::outlineVariant, body), 0,
                     Qt::AlignTop);
    auto *list = new QVBoxLayout;
    list->setSpacing(zoomedPx(8));
    for (int i = 0; i < s.reminders.size(); ++i) {
      const EventReminderEntity &r = s.reminders[i];
      auto *row = new QWidget(body);
      row->setObjectName(QStringLiteral("reminder%1").arg(i));
      row->setFixedHeight(zoomedPx(24));
      auto *rowLayout = new QHBoxLayout(row);
      rowLayout->setContentsMargins(zoomedPx(8), 0, zoomedPx(2), 0);
      rowLayout->setSpacing(zoomedPx(4));
      // A reminder without minutes reads as 0 minutes. The text also depends on the all-day flag,
      // so switching the flag needs a rebuild.
      auto *text = makeEditorLabel(getReminderString(s.isAllDay, r.minutes.value_or(0)),
                                   ThemeContext::onBackground(), false, row);
      text->setObjectName(QStringLiteral("reminderLabel"));
      rowLayout->addWidget(text);
      ZarizoButtonStyle x;
      x.width = 18;
      x.height = 18;
      x.borderRadius = CornerRadii::circular(4);
      auto *remove = new ZarizoButton(x, ZarizoButtonAnimationType::scaleAndOpacity, row);
      remove->setObjectName(QStringLiteral("removeReminder"));
      remove->setChild(new IconView(EditorIcons::close(), 12, &ThemeContext::outlineVariant));
      // i is the row's position when the body was built. After row 0 of three is removed, the
      // former row 2 is entry 1, so a change to the list has to be followed by a rebuild that
      // gives out new positions.
      remove->setOnTap([this, later, i] {
        state_->removeReminder(i);
        later();
      });
      rowLayout->addWidget(remove);
      row->setAutoFillBackground(false);
      // The stretch keeps the row at its own width on the left instead of spreading it over the
      // column.
      auto *chipRow = new QHBoxLayout;
      chipRow->addWidget(row);
      chipRow->addStretch(1);
      list->addLayout(chipRow);
    }
    block->addLayout(list, 1);
    col->addLayout(block);
  }
  col->addWidget(bodyDivider(commandBar, body));

  // Bottom row.
  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(zoomedPx(16), zoomedPx(12), zoomedPx(16), zoomedPx(12));
  bottom->setSpacing(zoomedPx(4));
  ZarizoButtonOptions colorTip;
  colorTip.message = sentenceCase(TaskColorName::name(s.color));
  colorTip.tooltipLocation = s.tooltipLocation;
  auto *swatch = new QWidget();
  swatch->setFixedSize(zoomedPx(16), zoomedPx(16));
  // Needed for the palette colour to show, as a plain widget does not fill its background
  // otherwise.
  swatch->setAutoFillBackground(true);
  {
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, s.color);
    swatch->setPalette(pal);
  }
  auto *colorButton = menuButton(
      swatch,
      [this, self, later]() -> QWidget * {
        return new TaskColorPickerWidget(state_->color, [self, later](const QColor &c) {
          if (!self)
            return;
          // The swatch, its tooltip and the Mark done box all take the colour while the body is
          // built, so one rebuild updates them together.
          self->state_->setColor(c);
          later();
        });
      },
      180, std::nullopt, body, QStringLiteral("color"), {}, colorTip);
  bottom->addWidget(colorButton);
  ZarizoButtonOptions reminderTip;
  reminderTip.message = QStringLiteral("Add reminder");
  reminderTip.tooltipLocation = s.tooltipLocation;
  auto *addReminder = menuButton(
      new IconView(EditorIcons::bell(), 16, &ThemeContext::outlineVariant),
      [this, self, later]() -> QWidget * {
        SelectionWidget::Of<TaskReminderOptionType> of;
        of.items = state_->reminderMenuOptions();
        // Copied, so the titles stay those of the flag under which the options were listed.
        const bool allDay = state_->isAllDay;
        of.getTitle = [allDay](const TaskReminderOptionType &o) {
          return TaskReminderOptionTypeX::getSelectionOptionTitle(o, allDay);
        };
        of.onSelect = [self, later](const TaskReminderOptionType &o) {
          if (!self)
            return;
          if (o == TaskReminderOptionType::custom) {
            QMetaObject::invokeMethod(
                self, [self] { self->openCustomReminder(); }, Qt::QueuedConnection);
            return;
          }
          // False means that an equal reminder was already listed, or that nothing was added, so
          // the card is still right as it is.
          if (self->state_->chooseReminder(o))
            later();
        };
        return of.build();
      },
      284, std::nullopt, body, QStringLiteral("addReminder"), {}, reminderTip);
  bottom->addWidget(addReminder);
  bottom->addStretch(1);
  if (s.offersTaskActions()) {
    ZarizoButtonStyle doneStyle;
    doneStyle.padding = EdgeInsets::all(4);
    doneStyle.borderRadius = CornerRadii::circular(4);
    auto *done = new ZarizoButton(doneStyle, ZarizoButtonAnimationType::scaleAndOpacity, body);
    done->setObjectName(QStringLiteral("markDone"));
    auto *content = new QWidget();
    auto *doneRow = new QHBoxLayout(content);
    doneRow->setContentsMargins(0, 0, 0, 0);
    doneRow->setSpacing(zoomedPx(6));
    // A task with no status and one with the status none both show an empty box.
    const bool checked = s.taskStatus && *s.taskStatus != TaskStatus::none;
    const QColor c = s.color;
    // The painter holds copies of the colour and the checked flag and never reads the state. A
    // change of status shows only after the rebuild that markDone passes as its redraw.
    auto *box = new IconView(ControlIcon{std::nullopt,
                                         [c, checked](QPainter &p, const QRectF &r, const QColor &) {
                                           p.setPen(QPen(c, 1));
                                           p.setBrush(checked ? c : QColor(Qt::transparent));
                                           // A 1 px line is centred on its path, so the half-pixel
                                           // inset puts it on whole pixels and keeps it from being
                                           // cut off at the edge.
                                           p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
                                           if (checked)
                                             EditorIcons::check().paint(p, r, Qt::white);
                                         }},
                             16, c);
    doneRow->addWidget(box);
    doneRow->addWidget(makeEditorLabel(s.doneButtonString(), ThemeContext::onBackground()));
    done->setChild(content);
    done->setOnTap([this] { markDone(); });
    bottom->addWidget(done);
  }
  col->addLayout(bottom);

  // The first call appends the body; later ones put it in the old body's place.
  if (dynamic_) {
    cardColumn_->replaceWidget(dynamic_, body);
    // deleteLater waits for the event loop, so the old body is hidden now to keep both from
    // showing. Deleting it at once could destroy a control whose handler is still running.
    dynamic_->hide();
    dynamic_->deleteLater();
  } else {
    cardColumn_->addWidget(body);
  }
  dynamic_ = body;
  // A new body may be taller or shorter, for example after a reminder was added, so the popup
  // takes its new height. The width is fixed.
  adjustSize();
}

// The dialog asks for its starting date and rule through a function, and only a delivered rule
// changes the state. The rebuild is direct, not queued, because the call comes from the dialog and
// not from a control in the body being replaced.
void TaskSimpleCreateWidget::openCustomRepeat() {
  openRepeatDialog(
      this,
      [this] {
        return RepeatDialogStart{state().startDate, state().rrule};
      },
      [this](const RecurrenceRule &rule) {
        state().setRule(rule);
        rebuild();
      });
}

void TaskSimpleCreateWidget::openCustomReminder() {
  openReminderDialog(
      this, std::nullopt, [this] { return state().isAllDay; },
      [this](const EventReminderEntity &reminder) {
        // An equal reminder already in the list changes nothing, so there is nothing to redraw.
        if (state().addReminder(reminder))
          rebuild();
      });
}

// Sees the events of both text fields before they do. True swallows a key; false lets the field
// handle it as usual.
bool TaskSimpleCreateWidget::eventFilter(QObject *watched, QEvent *event) {
  // The wrapped line count is known once the field has its width.
  if (event->type() == QEvent::Resize && watched == title_) {
    // Queued, because setting a fixed height inside the resize would start another resize of the
    // same field.
    QMetaObject::invokeMethod(
        this, [this] { updateTitleHeight(); }, Qt::QueuedConnection);
    return false;
  }
  if (event->type() != QEvent::KeyPress || (watched != title_ && watched != description_))
    return QWidget::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // Enter on the number pad carries the keypad modifier. With it masked out, that key counts as a
  // plain Enter in the comparisons below.
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  if (watched == title_) {
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
      onEscapePressed();
      return true;
    }
    // The modifiers are not checked here, so Shift+Enter in the title closes the popup too and no
    // line break gets in by key.
    if (enter) {
      onTextFieldSubmitted();
      return true;
    }
    return false;
  }
  if (enter && mods == Qt::ShiftModifier) {
    // The break goes before the selection, which stays in the text.
    QTextCursor cursor = description_->textCursor();
    // Moving the position drops the selection from this cursor; otherwise insertText would replace
    // the selected text. With "cd" selected in "abcd" the result is "ab", a break, then "cd", with
    // the cursor in front of the "c".
    cursor.setPosition(cursor.selectionStart());
    cursor.insertText(QStringLiteral("\n"));
    description_->setTextCursor(cursor);
    return true;
  }
  // Only a plain Enter submits from the description. Enter with a modifier other than Shift goes
  // on to the field.
  if (enter && mods == Qt::NoModifier) {
    onTextFieldSubmitted();
    return true;
  }
  if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
    onEscapePressed();
    return true;
  }
  return false;
}

// Draws nothing: the card and the header bar paint their own panels, so the popup adds no
// background around or between them.
void TaskSimpleCreateWidget::paintEvent(QPaintEvent *) {}

} // namespace zarizo

#include "moc_task_simple_create_widget.cpp"
