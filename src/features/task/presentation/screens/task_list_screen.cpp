/*
 * Shows the task list with a details pane beside it and turns the controller's state into list
 * entries. rebuild() computes the items and gives the layout one entry for each; the layout then
 * calls back into buildRow() by index to make the widget. Clicks and arrow keys only report an
 * item id through the openDetails parameter. While a row is dragged the list stays frozen: a
 * rebuild asked for meanwhile is noted and runs after the drag, followed by the save of the drop.
 * Callbacks that may come late hold a weak pointer to alive_, which the destructor resets first.
 */
#include "features/task/presentation/screens/task_list_screen.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/keyboard/logical_keyboard_key.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/virtual_list/load_more_controller.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/controls/foreground_watcher.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/task_action.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/screens/task_list_add_task_widget.h"
#include "features/task/presentation/screens/task_list_element_widget.h"
#include "features/task/presentation/screens/task_list_task_detail_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zarizo {

namespace {

// Added to the details width to get the layout's breakpoint: with the default details width of 280
// that is 560.
constexpr int kListMinWidth = 280;

// One builder shared by all screens, created at the first call so it can be set at any time. It is
// empty until setDetailsBuilder() runs.
TaskListScreen::DetailsBuilder &detailsBuilder() {
  static TaskListScreen::DetailsBuilder builder;
  return builder;
}

// With a null parent, as buildRow() passes, the label belongs to whoever receives it. Font and
// colour are read once, at creation.
QLabel *centredText(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(ThemeContext::titleMedium().toFont(label->font()));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::surfaceTint());
  label->setPalette(pal);
  return label;
}

// Unset when there is no container, no preference controller, no current entity or no stored
// width; the constructor then falls back to 280.
std::optional<double> prefDetailWidth() {
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      if (const LocalPrefEntity *p = prefs->current())
        return p->taskDetailWidth;
  return std::nullopt;
}

// The top item while it shows the one add row: hands the row back to its
// home before its children go, so the list letting the item go keeps it.
class AddRowHolder : public QWidget {
public:
  // Both may be null: the button variant of the top item passes no row, and the destructor then
  // does nothing.
  AddRowHolder(QWidget *row, QWidget *home) : row_(row), home_(home) {}
  // Qt deletes children after this body has run, so the row must leave here to survive. The parent
  // check matters when a newer holder has already taken the row: it must then stay where it is.
  ~AddRowHolder() override {
    if (row_ && home_ && row_->parentWidget() == this) {
      row_->hide();
      row_->setParent(home_);
    }
  }

private:
  // Guarded pointers, since either widget can be destroyed before the holder and then reads as
  // null.
  QPointer<QWidget> row_;
  QPointer<QWidget> home_;
};

} // namespace

// Entries look the builder up when a pane is built, so a new one applies to the next pane without
// a rebuild.
void TaskListScreen::setDetailsBuilder(DetailsBuilder builder) {
  detailsBuilder() = std::move(builder);
}

// The order matters: the details width comes before the breakpoint made from it, and the
// placeholder and layout exist before the first rebuild(), which uses both.
TaskListScreen::TaskListScreen(std::shared_ptr<TaskListController> controller, TaskListScreenParams params,
                               QWidget *parent)
    : QWidget(parent), controller_(std::move(controller)), params_(std::move(params)) {
  setObjectName(QStringLiteral("TaskListScreen"));
  detailsWidth_ = prefDetailWidth().value_or(280);
  scheduleHourlyRefresh();

  placeholder_ = centredText(QString::fromLatin1(TaskListTexts::noTaskSelected), this);
  placeholder_->setObjectName(QStringLiteral("noTaskSelected"));
  ListDetailLayoutOptions o;
  o.breakpoint = int(detailsWidth_ + kListMinWidth);
  o.detailsWidth = detailsWidth_;
  o.minWidth = 240;
  o.maxWidth = 360;
  o.masterTopSpace = 20;
  o.placeholder = placeholder_;
  o.estimatedRowHeight = zoomedPx(44);
  std::weak_ptr<int> alive = alive_;
  // Each new width cancels the waiting timer and starts another of 100 ms, so a continuous resize
  // stores nothing until it pauses.
  o.onResize = [this, alive](double width) {
    if (alive.expired())
      return;
    if (resizeTimer_)
      Clock::instance().cancelTimer(*resizeTimer_);
    // Only the last width of a drag is stored.
    resizeTimer_ = Clock::instance().startTimer(100, this, [this, width] {
      // The timer has fired, so its id is dropped; otherwise the next resize or the destructor
      // would cancel a spent timer.
      resizeTimer_.reset();
      // The controller and width go to the coroutine as parameters, which are copied into its
      // frame. Captures would die with the temporary lambda at the first suspension.
      if (ProviderContainer *c = currentContainer())
        if (auto prefs = c->readIfExists(localPrefControllerProvider))
          [](std::shared_ptr<LocalPrefController> prefs, double width) -> QCoro::Task<void> {
            auto setting = prefs->set({.taskDetailWidth = width});
            co_await setting;
          }(prefs, width);
      // The breakpoint follows the new width: 340 gives 620.
      detailsWidth_ = width;
      flow_->setBreakpoint(int(detailsWidth_ + kListMinWidth));
    });
  };
  // Every path answers through done. Only the day groups load further days, and there the answer
  // is "more" whatever getMoreTasks() brought.
  o.loadMore = [this, alive](std::function<void(LoadOutcome)> done) {
    if (alive.expired() || !controller_ || !isGroupLabel()) {
      done(LoadOutcome::noMore);
      return;
    }
    [](std::shared_ptr<TaskListController> c, std::function<void(LoadOutcome)> done) -> QCoro::Task<void> {
      co_await c->getMoreTasks();
      done(LoadOutcome::more);
    }(controller_, std::move(done));
  };
  flow_ = new ListDetailLayout(std::move(o), this);
  flow_->list()->setAccessibleName(QStringLiteral("Tasks"));
  KeyboardShortcutOptions keys;
  keys.tabType = TabType::task;
  keys.onKeyDown = [this](const KeyEvent &) {
    // Only the list's keys: a popup or the pane holding the focus keeps its own.
    QWidget *focus = QApplication::focusWidget();
    // Taken when nothing has the focus, or when it is on the main focus widget, the list or
    // something inside the list.
    if (focus && focus->objectName() != QLatin1String("zarizoMainFocus") && focus != flow_->list() &&
        !flow_->list()->isAncestorOf(focus))
      return false;
    // Exactly one key may be held, so an arrow pressed together with a modifier is not taken.
    const LogicalKeyList held = KeyRegistry::instance().heldKeys();
    if (held.size() != 1)
      return false;
    const LogicalKeyboardKey &k = held.front();
    return onListKey(k == LogicalKeyboardKey::arrowUp(), k == LogicalKeyboardKey::arrowDown(),
                     k == LogicalKeyboardKey::enter());
  };
  keys_ = new KeyboardShortcut(this, keys);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(flow_);

  if (controller_) {
    // Tasks, day keys and label are listened to separately because rebuild() reads all three.
    subscriptions_.push_back(
        controller_->listen([this](const TaskListState &, const TaskListState &) { rebuild(); }));
    subscriptions_.push_back(
        controller_->sectionDates().listen([this](const std::vector<std::optional<QDate>> &,
                                                  const std::vector<std::optional<QDate>> &) { rebuild(); }));
    subscriptions_.push_back(controller_->currentTaskLabel().listen(
        [this](const TaskLabelEntity &, const TaskLabelEntity &) { rebuild(); }));
  }
  if (ProviderContainer *c = currentContainer())
    subscriptions_.push_back(
        c->listen(authControllerProvider, [this](const UserEntity &a, const UserEntity &b) {
          // Only these two user settings affect the list: one decides which completed tasks show,
          // the other is the duration the rows assume by default.
          if (a.completedTaskOptionType != b.completedTaskOptionType ||
              a.taskDefaultDurationInMinutes != b.taskDefaultDurationInMinutes)
            rebuild();
        }));

  // Fresh at the first frame and whenever the application comes back.
  foreground_ = new ForegroundWatcher(this, [this, alive](bool isForeground, bool) {
    if (!isForeground)
      return;
    // The zero timer moves the refresh to a later turn of the event loop, out of the watcher's
    // callback.
    QTimer::singleShot(0, this, [this, alive] {
      if (!alive.expired())
        refresh();
    });
  });
  rebuild();
}

TaskListScreen::~TaskListScreen() {
  // Goes first: child widgets are deleted after this body, and any callback they still make must
  // find the pointer expired.
  alive_.reset();
  if (resizeTimer_)
    Clock::instance().cancelTimer(*resizeTimer_);
  if (firstHourTimer_)
    Clock::instance().cancelTimer(*firstHourTimer_);
}

void TaskListScreen::refresh() {
  if (!controller_)
    return;
  // Starts the refresh without waiting for it. The coroutine holds its own reference to the
  // controller, so it can finish after the screen is gone; changes come back through the
  // listeners.
  [](std::shared_ptr<TaskListController> c) -> QCoro::Task<void> { co_await c->refresh(); }(controller_);
}

// A single timer reaches the next full hour, then a periodic one repeats every 3600 seconds from
// there. At 14:20:30 the first wait is 39 minutes 30 seconds, or 2,370,000 ms.
void TaskListScreen::scheduleHourlyRefresh() {
  const QDateTime now = Clock::instance().now();
  // Adding seconds to a date and time carries into the next day: from 23:10 this gives 00:00 of
  // tomorrow, where an hour of 24 would be invalid.
  const QDateTime nextHour = QDateTime(now.date(), QTime(now.time().hour(), 0)).addSecs(3600);
  const qint64 wait = std::max<qint64>(0, now.msecsTo(nextHour));
  firstHourTimer_ = Clock::instance().startTimer(int(wait), this, [this] {
    firstHourTimer_.reset();
    refresh();
    hourly_ = std::make_unique<PeriodicTimer>();
    hourly_->start(3600 * 1000, this, [this] { refresh(); });
  });
}

// True for the labels whose list is split into days, and also when there is no controller.
bool TaskListScreen::isGroupLabel() const {
  if (!controller_)
    return true;
  const TaskLabelType t = controller_->currentTaskLabel().value().type;
  return t == TaskLabelType::all || t == TaskLabelType::color;
}

CompletedTaskOptionType TaskListScreen::completedOption() const {
  return taskActionServices().user().completedTaskOptionType.value_or(CompletedTaskOptionType::show);
}

void TaskListScreen::rebuild() {
  // Replacing the entries now could destroy the row the drag runs in, so only the wish is kept;
  // onDragEnded() carries it out.
  if (dragging_) {
    rebuildPending_ = true;
    return;
  }
  rebuildPending_ = false;
  static const std::vector<TaskEntity> noTasks;
  static const std::vector<std::optional<QDate>> noKeys;
  TaskListInput in;
  in.tasksOnView = controller_ ? &controller_->tasksOnView() : &noTasks;
  in.cache = &cache_;
  in.dayKeys = controller_ ? &controller_->sectionDates().value() : &noKeys;
  in.label = controller_ ? controller_->currentTaskLabel().value() : TaskLabelEntity{};
  in.completedOption = completedOption();
  // Read for each build, so the first rebuild after midnight already uses the new day.
  in.today = Clock::instance().now().date();
  items_ = buildTaskListItems(in);
  static_cast<QLabel *>(placeholder_)
      ->setText(items_.empty ? QString() : QString::fromLatin1(TaskListTexts::noTaskSelected));
  std::vector<ListDetailEntry> entries;
  entries.reserve(items_.items.size());
  std::weak_ptr<int> alive = alive_;
  for (size_t i = 0; i < items_.items.size(); ++i) {
    const TaskListItem &item = items_.items[i];
    ListDetailEntry e;
    e.id = item.id;
    // The builder keeps an index, not the item, so items_ and the entries must be replaced
    // together or a row would show another item.
    e.builder = [this, i](bool selected) { return buildRow(i, selected); };
    // Empty because the row widget handles the tap itself, through the onTap set in buildRow().
    e.onTap = [] {};
    if (item.kind == TaskListItemKind::task) {
      // Shares ownership of the task, so a pane built later still has it after items_ has been
      // replaced.
      const std::shared_ptr<const TaskEntity> task = item.task;
      const QString id = item.id;
      e.detailsBuilder = [this, alive, task, id](QWidget *parent, bool, std::function<void()>) -> QWidget * {
        if (alive.expired() || !detailsBuilder())
          return nullptr;
        const std::function<void()> close = params_.closeDetails;
        return detailsBuilder()(*task, id, focusTitleOnOpen_, close, parent);
      };
    }
    entries.push_back(std::move(e));
  }
  // The open pane keeps its working copy across list changes, but compares
  // it with the list's newest copy of its task.
  flow_->setItems(std::move(entries));
  // Matched by the task's id, not the item's, as one task can have several items. If the task has
  // left the list, the pane keeps the copy it has.
  if (auto *pane = qobject_cast<TaskListTaskDetailScreen *>(flow_->detailsContent()))
    for (const TaskListItem &item : items_.items)
      if (item.kind == TaskListItemKind::task && item.task && item.task->id == pane->taskId())
        pane->takeNewerCopy(*item.task);
  // Today and Completed answer that nothing more comes; back on the day
  // groups the list loads further days again.
  if (isGroupLabel())
    if (LoadMoreController *more = flow_->refreshController())
      more->resetNoData();
}

void TaskListScreen::bringIntoView(QWidget *inner) {
  VirtualListView *list = flow_ ? flow_->list() : nullptr;
  if (!list || !inner || !inner->isVisible() || !list->viewport()->isAncestorOf(inner))
    return;
  const QRect r(inner->mapTo(list->viewport(), QPoint(0, 0)), inner->size());
  // In a viewport 600 high, a widget from 610 to 649 scrolls by 50, just enough to show its last
  // pixel. One from 100 to 799 would need 200 but scrolls by 100, which puts its top edge at 0.
  const int height = list->viewport()->height();
  // The whole widget where it fits, else its top edge.
  if (r.bottom() >= height)
    list->setScrollOffset(list->scrollOffset() + std::min(r.bottom() + 1 - height, r.top()));
  else if (r.top() < 0)
    list->setScrollOffset(list->scrollOffset() + r.top());
}

QWidget *TaskListScreen::topAddTaskWidget(bool) {
  const std::optional<QDateTime> addDate = params_.addTaskDate ? params_.addTaskDate() : std::nullopt;
  // The overdue marker doubles as the add row's date for the top of the list; with any other date,
  // or none, the button is shown.
  const bool showRow = addDate && addDate->date() == TaskListMarkers::overdue() && params_.addTaskWidget;
  auto *holder = new AddRowHolder(showRow ? params_.addTaskWidget.data() : nullptr, this);
  auto *outer = new QHBoxLayout(holder);
  outer->setContentsMargins(zoomedPx(12), 0, zoomedPx(12), 0);
  if (showRow) {
    QWidget *row = params_.addTaskWidget;
    // Takes the row from whichever holder had it. Changing the parent hides a widget, hence the
    // show() below.
    row->setParent(holder);
    row->setMaximumWidth(zoomedPx(732));
    outer->addWidget(row);
    row->show();
    return holder;
  }
  ZarizoButtonStyle style;
  style.padding = EdgeInsets::symmetric(10, 8);
  style.borderRadius = CornerRadii::circular(8);
  style.border = BorderSide{ThemeContext::outline(), 1};
  style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, holder);
  button->setObjectName(QStringLiteral("topAddTaskButton"));
  button->setFocusPolicy(Qt::TabFocus);
  button->setMaximumWidth(zoomedPx(732));
  auto *content = new QWidget;
  auto *l = new QHBoxLayout(content);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(zoomedPx(8));
  l->addWidget(new IconView(ControlIcon::plus(), 16, &ThemeContext::outlineVariant, content));
  auto *text = new QLabel(QString::fromLatin1(TaskListTexts::addTask), content);
  text->setFont(ThemeContext::titleSmall().toFont(text->font()));
  QPalette pal = text->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::outlineVariant());
  text->setPalette(pal);
  l->addWidget(text);
  l->addStretch(1);
  button->setChild(content);
  ZarizoButtonOptions options;
  options.tabType = TabType::task;
  options.tooltipLocation = ZarizoButtonTooltipLocation::pointer;
  ZarizoButtonKeyboardShortcut shortcut;
  shortcut.keys = {LogicalKeyboardKey::meta(), LogicalKeyboardKey::fromQtKey(Qt::Key_N)};
  shortcut.title = QStringLiteral("Add task");
  options.shortcuts.push_back(shortcut);
  button->setOptions(options);
  // A copy of the callback, so the button does not reach back into the screen.
  const auto set = params_.setDateOnAddTask;
  // Sends the marker date tested above, so the next build of this item shows the row in place of
  // the button.
  button->setOnTap([set] {
    if (set)
      set(TaskListMarkers::overdueDateTime());
  });
  outer->addWidget(button);
  return holder;
}

QWidget *TaskListScreen::buildRow(size_t index, bool selected) {
  if (index >= items_.items.size())
    return nullptr;
  const TaskListItem &item = items_.items[index];
  if (item.kind == TaskListItemKind::topAdd)
    return topAddTaskWidget(selected);
  if (item.kind == TaskListItemKind::placeholder) {
    auto *label = centredText(item.placeholderText, nullptr);
    label->setObjectName(QStringLiteral("placeholder"));
    // Nearly fills the viewport so the text sits in its middle; the lower bound of 0 covers a
    // viewport under 21 pixels.
    label->setMinimumHeight(std::max(0, flow_->list() ? flow_->list()->viewport()->height() - 21 : 200));
    return label;
  }
  TaskListElementParams p;
  p.item = item;
  p.labelType = controller_ ? controller_->currentTaskLabel().value().type : TaskLabelType::all;
  p.isSelected = selected;
  p.hideFooter = !item.isGroupList();
  p.defaultDurationMinutes = taskActionServices().user().taskDefaultDurationInMinutes.value_or(60);
  const std::optional<QDateTime> addDate = params_.addTaskDate ? params_.addTaskDate() : std::nullopt;
  // The undivided lists compare with the clock's current day, the groups with their own.
  // Unscheduled items have no date, so the add row does not show there.
  if (item.group == TaskListGroupKind::today || item.group == TaskListGroupKind::completed)
    p.showAddTask = addDate && addDate->date() == Clock::instance().now().date();
  else
    p.showAddTask = addDate && item.date && addDate->date() == *item.date;
  p.addTaskWidget = params_.addTaskWidget.data();
  p.addTaskHome = this;
  p.onAddTask = params_.setDateOnAddTask;
  // Rows of an empty day get the drop callbacks too, so a task can be dropped on them, but only
  // task rows can be dragged.
  if (item.isGroupList()) {
    p.isDropTarget = taskListIsDropTarget(dragHoverDate_, dragStartDate_, item.group, item.dragKey());
    p.draggable = item.kind == TaskListItemKind::task;
    std::weak_ptr<int> alive = alive_;
    // The callbacks need a copy, since item refers into items_, which a rebuild replaces.
    const TaskListItem copy = item;
    p.onDragStarted = [this, alive, copy] {
      if (!alive.expired())
        onDragStarted(copy);
    };
    p.onDragHover = [this, alive, copy] {
      if (!alive.expired())
        onDragHover(copy);
    };
    p.onDragEnded = [this, alive] {
      if (!alive.expired())
        onDragEnded();
    };
    // Has to arrive before the drag's end is reported, because onDragEnded() takes the pending
    // drop. Overdue accepts none, and an unset date stands for Unscheduled.
    p.onDrop = [this, alive, copy](const TaskEntity &task) {
      if (alive.expired() || copy.group == TaskListGroupKind::overdue)
        return;
      // Saved once the drag has ended, so the rows it rebuilds are not the
      // ones the drag runs in.
      pendingDrop_ =
          std::make_pair(copy.group == TaskListGroupKind::unscheduled ? std::nullopt : copy.date, task);
    };
  }
  if (item.task) {
    const TaskEntity task = *item.task;
    const std::optional<QDate> date = item.date;
    std::weak_ptr<int> alive = alive_;
    p.onTap = [this, alive, task, date] {
      if (!alive.expired())
        openDetails(task, date);
    };
  }
  return new TaskListElementWidget(std::move(p));
}

// Gives only rows that have a widget at the moment. The element may be the row's widget, a direct
// child or deeper, and is looked for in that order.
std::vector<TaskListElementWidget *> TaskListScreen::shownRows() const {
  std::vector<TaskListElementWidget *> out;
  if (!flow_->list())
    return out;
  for (int i = 0; i < flow_->list()->rowCount(); ++i)
    if (QWidget *w = flow_->list()->rowWidget(i)) {
      if (auto *row = qobject_cast<TaskListElementWidget *>(w))
        out.push_back(row);
      else if (auto *inner = w->findChild<TaskListElementWidget *>(QString(), Qt::FindDirectChildrenOnly))
        out.push_back(inner);
      else if (auto *deep = w->findChild<TaskListElementWidget *>())
        out.push_back(deep);
    }
  return out;
}

// Null for an unknown id and also for an item whose row has no widget now.
TaskListElementWidget *TaskListScreen::rowFor(const QString &itemId) const {
  for (TaskListElementWidget *row : shownRows())
    if (row->params().item.id == itemId)
      return row;
  return nullptr;
}

void TaskListScreen::openDetails(const TaskEntity &task, const std::optional<QDate> &date) {
  const QString id =
      task.getEditedUniqueId(date ? std::optional<QDateTime>(date->startOfDay()) : std::nullopt);
  // A click on a row, the open one too, leaves the keys with the list, so
  // Up and Down go on through the tasks; the title takes them when it is
  // clicked itself.
  focusTitleOnOpen_ = false;
  // Remembered so the arrow keys can go on from this task after the pane has closed.
  lastOpenedId_ = id;
  if (params_.openDetails)
    params_.openDetails(id);
}

// Returns whether the key was used. Movement counts tasks only: with tasks at items 1, 2 and 4 and
// item 2 open, Down goes to item 4.
bool TaskListScreen::onListKey(bool up, bool down, bool enter) {
  if (!up && !down && !enter)
    return false;
  std::vector<int> tasks;
  for (size_t i = 0; i < items_.items.size(); ++i)
    if (items_.items[i].kind == TaskListItemKind::task)
      tasks.push_back(int(i));
  if (tasks.empty())
    return false;
  const ListDetailEntry *open = flow_->selectedItem();
  // An open task's pane has its own Enter.
  if (enter && open)
    return false;
  // The open item comes first, then the last one opened.
  const std::optional<QString> from = open ? std::optional<QString>(open->id) : lastOpenedId_;
  // Stays -1 when there is no earlier item or it has left the list. Down and Enter then take the
  // first task, Up the last.
  int at = -1;
  for (size_t t = 0; t < tasks.size() && from; ++t)
    if (items_.items[size_t(tasks[t])].id == *from)
      at = int(t);
  int target;
  if (enter)
    target = at >= 0 ? at : 0;
  else if (at < 0)
    target = down ? 0 : int(tasks.size()) - 1;
  else
    target = std::clamp(at + (down ? 1 : -1), 0, int(tasks.size()) - 1);
  const int index = tasks[size_t(target)];
  // At either end the clamp gives the same task again; the key still counts as used, but nothing
  // is reopened.
  if (open && at == target)
    return true;
  openItem(items_.items[size_t(index)].id);
  // The first and last visible rows count as needing a scroll too, since they may be only partly
  // in view.
  if (const std::optional<VisibleRange> range = flow_->list()->visibleRange())
    if (index <= range->first || index >= range->last)
      flow_->list()->jumpTo(index, down ? 1 : 0);
  return true;
}

void TaskListScreen::openItem(const QString &itemId) {
  focusTitleOnOpen_ = false;
  lastOpenedId_ = itemId;
  if (params_.openDetails)
    params_.openDetails(itemId);
}

void TaskListScreen::closeAddTaskWidget() {
  // An unset date matches no row, so no place in the list shows the add row.
  if (params_.setDateOnAddTask)
    params_.setDateOnAddTask(std::nullopt);
}

void TaskListScreen::onDragStarted(const TaskListItem &item) {
  dragging_ = true;
  // Stays set after the drag, as the delayed moveTaskDate() still reads it.
  dragStartDate_ = taskListDragStartDate(item);
}

void TaskListScreen::onDragHover(const TaskListItem &item) {
  // Unscheduled hovers as its marker date, because an unset key means that nothing is hovered.
  dragHoverDate_ = item.dragKey();
  applyHighlight();
}

void TaskListScreen::onDragEnded() {
  // Cleared before the delayed rebuild(), which would otherwise only postpone itself again.
  dragging_ = false;
  dragHoverDate_.reset();
  applyHighlight();
  // Taking the drop empties the member, so a later drag that ends without a drop does not repeat
  // this move.
  auto drop = std::exchange(pendingDrop_, std::nullopt);
  std::weak_ptr<int> alive = alive_;
  // After the drag's own event loop has returned.
  QTimer::singleShot(0, this, [this, alive, drop] {
    if (alive.expired())
      return;
    // The postponed rebuild runs before the move. The drop carries its own copy of the task, so
    // replacing the items does not affect it.
    if (rebuildPending_)
      rebuild();
    if (drop)
      moveTaskDate(drop->first, drop->second);
  });
}

// Updates the shown rows in place, since no rebuild happens during a drag. Once the hover date is
// unset, the same call clears the highlight.
void TaskListScreen::applyHighlight() {
  for (TaskListElementWidget *row : shownRows()) {
    const TaskListItem &item = row->params().item;
    if (item.isGroupList())
      row->setDropTarget(taskListIsDropTarget(dragHoverDate_, dragStartDate_, item.group, item.dragKey()));
  }
}

// Taken by value because the coroutine outlives the caller's arguments. Members are read only
// before the co_await, so nothing after it depends on the screen.
QCoro::Task<void> TaskListScreen::moveTaskDate(std::optional<QDate> target, TaskEntity task) {
  const QString owner = taskActionServices().user().id;
  const TaskMove move = moveTaskToDate(task, target, dragStartDate_,
                                       owner.isEmpty() ? std::nullopt : std::optional<QString>(owner));
  TaskUpsertOptions options;
  // The save gets the task as it was beside the moved copy, along with the start and end the move
  // worked out.
  options.originalTask = task;
  options.selectedStartDate = move.selectedStart;
  options.selectedEndDate = move.selectedEnd;
  co_await TaskAction::upsertTask(CalendarTaskEditSourceType::drag, TabType::task, move.task, options);
}

void TaskListScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
}

} // namespace zarizo

#include "moc_task_list_screen.cpp"
