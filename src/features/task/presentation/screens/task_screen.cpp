/*
 * Puts the task tab together and, during static initialisation, registers its page, its detail
 * pane builder and its reload. TaskScreen hosts the label side bar and the task list in one
 * scaffold. A chosen label goes to the list controller, and the controller's notifications come
 * back through refreshSideBar, so the bar's entries are derived from controller state rather than
 * from the click. The open add row is described by addTaskDate_, which the list reads through a
 * callback whenever it needs it. Callbacks handed to the list, the scaffold and timers test a weak
 * copy of alive_ before touching the screen.
 */
#include "features/task/presentation/screens/task_screen.h"

#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/side_pane/side_pane_scaffold.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/analytics/log_event.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/task_action.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/screens/task_list_add_task_widget.h"
#include "features/task/presentation/screens/task_list_model.h"
#include "features/task/presentation/screens/task_list_screen.h"
#include "features/task/presentation/screens/task_list_task_detail_screen.h"

#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace {

QColor withAlpha(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}

// Colours are resolved to plain values here, so a bar keeps the look of the moment it was made;
// keysLive by contrast asks for the current tab on each call.
SidePaneOptions sideBarOptions(QString route, double width,
                               std::function<void(const SidePaneItem &)> onSelected) {
  SidePaneOptions o;
  o.selectedRoute = std::move(route);
  o.width = width;
  o.onSelected = std::move(onSelected);
  o.backgroundColor = ThemeContext::surface();
  o.selectedColor = withAlpha(ThemeContext::outlineVariant(), ThemeContext::isDarkMode() ? 0.12 : 0.06);
  o.hoverColor = withAlpha(ThemeContext::outlineVariant(), 0.05);
  o.borderColor = ThemeContext::outline();
  o.textStyle = ThemeContext::titleSmall().textColor(ThemeContext::outlineVariant());
  o.subtitleStyle = ThemeContext::bodySmall().textColor(ThemeContext::outlineVariant());
  o.keysLive = [] { return tabNotifier().value() == TabType::task; };
  return o;
}

// Empty when there is no container, no preference controller or no loaded preferences; the
// constructor then falls back to 180.
std::optional<double> prefSidebarWidth() {
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      if (const LocalPrefEntity *p = prefs->current())
        return p->taskSidebarWidth;
  return std::nullopt;
}

// The task tab's page and its refresh button's reload.
const bool registered = [] {
  // The bool exists to run this lambda before main. The lambda just stores callbacks, and the
  // container is looked up when a reload runs, not here.
  TabScreens::registerScreen(TabType::task, [](QWidget *parent) { return new TaskScreen(parent); });
  TaskListScreen::setDetailsBuilder([](const TaskEntity &task, const QString &, bool autofocusTitle,
                                       std::function<void()> onClose, QWidget *parent) -> QWidget * {
    return new TaskListTaskDetailScreen(task, std::move(onClose), autofocusTitle, parent);
  });
  // A reload without a container or a list controller completes at once and changes nothing.
  TabScreens::registerReload(TabType::task, []() -> QCoro::Task<void> {
    if (ProviderContainer *c = currentContainer())
      if (auto controller = c->readIfExists(taskListControllerProvider))
        co_await controller->refresh();
  });
  return true;
}();

} // namespace

TaskSideBar::TaskSideBar(QString selectedRoute, double width,
                         std::function<void(const SidePaneItem &)> onSelected, QWidget *parent)
    : SidePane(sideBarOptions(std::move(selectedRoute), width, std::move(onSelected)), parent) {
  setObjectName(QStringLiteral("TaskSideBar"));
  setAccessibleName(QStringLiteral("Task lists"));
}

// Depends on its arguments alone and keeps the order of labels, so the caller decides both the
// order and the day that counts as today.
std::vector<SidePaneItem> TaskSideBar::entries(const std::vector<TaskLabelEntity> &labels,
                                               const std::vector<TaskEntity> &tasksOnView,
                                               CompletedTaskOptionType completedOption, const QDate &today) {
  std::vector<SidePaneItem> out;
  for (const TaskLabelEntity &label : labels) {
    // When completed tasks are deleted there is nothing for this list to show, so the entry is
    // left out.
    if (label.type == TaskLabelType::completed && completedOption == CompletedTaskOptionType::delete_)
      continue;
    SidePaneItem item;
    item.title = TaskLabelTypeX::getTitle(label.type, label.colorHex);
    item.route = label.route();
    const bool color = label.type == TaskLabelType::color;
    if (label.type == TaskLabelType::today)
      item.badgeCount = todayOpenTaskCount(tasksOnView, today);
    // A colour label without a hex value still gets its compact row, but with the item's default
    // colour.
    if (color && label.colorHex)
      item.color = QColor(*label.colorHex);
    item.compact = color;
    item.tileHeight = color ? 25 : 32;
    out.push_back(std::move(item));
  }
  return out;
}

void TaskSideBar::setEntries(std::vector<SidePaneItem> items) {
  setItems(std::move(items));
}

TaskScreen::TaskScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TaskScreen"));
  if (ProviderContainer *c = currentContainer()) {
    // The list controller lives while the tab does (it is disposed with its
    // last listener).
    subscriptions_.push_back(
        c->listen(taskListControllerProvider, [](const TaskListState &, const TaskListState &) {}));
    controller_ = c->read(taskListControllerProvider);
  }
  // Read before buildScaffold, which passes this width to both the bar and the scaffold.
  sidebarWidth_ = prefSidebarWidth().value_or(180);

  // The callbacks below are stored in other objects and may run while the screen is being torn
  // down, so they hold this token as well as the raw pointer.
  std::weak_ptr<int> alive = alive_;
  addRow_ = new TaskListAddTaskWidget({.date = std::nullopt,
                                       .color = std::nullopt,
                                       .onClose =
                                           [this, alive] {
                                             if (!alive.expired())
                                               setDateOnAddTask(std::nullopt);
                                           }},
                                      this);
  addRow_->hide();

  TaskListScreenParams p;
  p.addTaskWidget = addRow_;
  // Handed over as a function, so the list sees the date of the moment it rebuilds and not a copy
  // from construction.
  p.addTaskDate = [this] { return addTaskDate_; };
  p.setDateOnAddTask = [this, alive](const std::optional<QDateTime> &d) {
    if (!alive.expired())
      setDateOnAddTask(d);
  };
  p.openDetails = [this, alive](const std::optional<QString> &id) {
    if (!alive.expired())
      openDetails(id);
  };
  p.closeDetails = [this, alive] {
    if (!alive.expired())
      closeDetails();
  };
  // Made without the screen as parent; buildScaffold passes it on as the scaffold's body, which is
  // why it has to exist before that call.
  list_ = new TaskListScreen(controller_, std::move(p));

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  buildScaffold();
  // The side bar takes its colours when it is made: a new look makes it again.
  ThemeContext::onChanged(this, [this, alive] {
    if (alive.expired())
      return;
    buildScaffold();
    list_->rebuild();
  });

  if (controller_) {
    subscriptions_.push_back(
        controller_->listen([this](const TaskListState &, const TaskListState &) { refreshSideBar(); }));
    subscriptions_.push_back(
        controller_->taskLabels().listen([this](const std::vector<TaskLabelEntity> &,
                                                const std::vector<TaskLabelEntity> &) { refreshSideBar(); }));
    // The highlight follows the controller's label here, so a label changed by something other
    // than a click moves it too.
    subscriptions_.push_back(
        controller_->currentTaskLabel().listen([this](const TaskLabelEntity &, const TaskLabelEntity &next) {
          if (sideBar_)
            sideBar_->setSelectedRoute(next.route());
          refreshSideBar();
        }));
  }
  if (ProviderContainer *c = currentContainer())
    subscriptions_.push_back(
        c->listen(authControllerProvider, [this](const UserEntity &a, const UserEntity &b) {
          // Of the user's fields, the entries depend on just this one, so other profile changes do
          // not refill the bar.
          if (a.completedTaskOptionType != b.completedTaskOptionType)
            refreshSideBar();
        }));
  subscriptions_.push_back(
      tabNotifier().listen([this](const TabType &, const TabType &) { tabNotifierListener(); }));
  refreshSideBar();
}

TaskScreen::~TaskScreen() {
  // Released before anything else, so a callback fired during the rest of the teardown finds the
  // token expired and returns.
  alive_.reset();
  if (resizeTimer_)
    Clock::instance().cancelTimer(*resizeTimer_);
}

// Serves both the first build and a rebuild after a theme change. The side bar and scaffold are
// made anew, while the one list widget is carried over with whatever it is showing.
void TaskScreen::buildScaffold() {
  std::weak_ptr<int> alive = alive_;
  const QString route = controller_ ? controller_->currentTaskLabel().value().route() : QStringLiteral("all");
  sideBar_ = new TaskSideBar(route, sidebarWidth_, [this, alive](const SidePaneItem &item) {
    if (!alive.expired())
      onLabelSelected(item);
  });
  SidePaneScaffold *old = scaffold_;
  // Deleting the old scaffold deletes its children, so the list is taken out of it first.
  if (old)
    list_->setParent(this);
  SidePaneScaffoldOptions so;
  so.sideBar = sideBar_;
  so.body = list_;
  so.sidebarWidth = sidebarWidth_;
  so.onResize = [this, alive](double w) {
    if (!alive.expired())
      onSidebarResize(w);
  };
  scaffold_ = new SidePaneScaffold(std::move(so), this);
  if (old) {
    // Swapped in the layout before the delete, so the new scaffold takes over the old one's slot.
    layout()->replaceWidget(old, scaffold_);
    delete old;
  } else {
    layout()->addWidget(scaffold_);
  }
  scaffold_->show();
  refreshSideBar();
}

// Recomputes the whole entry list from the controller's present state. Calling it early or
// repeatedly is harmless: without a controller or a bar it returns.
void TaskScreen::refreshSideBar() {
  if (!controller_ || !sideBar_)
    return;
  // A user who has made no choice counts as show, so the Completed entry stays.
  const CompletedTaskOptionType option =
      taskActionServices().user().completedTaskOptionType.value_or(CompletedTaskOptionType::show);
  sideBar_->setEntries(TaskSideBar::entries(controller_->taskLabels().value(), controller_->tasksOnView(),
                                            option, Clock::instance().now().date()));
}

// Each call restarts the timer, so a drag that reports 200, 210 and 220 in quick succession stores
// 220 alone, both in the preferences and in sidebarWidth_.
void TaskScreen::onSidebarResize(double width) {
  if (resizeTimer_)
    Clock::instance().cancelTimer(*resizeTimer_);
  resizeTimer_ = Clock::instance().startTimer(100, this, [this, width] {
    // The timer has fired, so its id is dropped; otherwise the next resize or the destructor would
    // cancel a finished timer.
    resizeTimer_.reset();
    if (ProviderContainer *c = currentContainer())
      if (auto prefs = c->readIfExists(localPrefControllerProvider))
        [](std::shared_ptr<LocalPrefController> prefs, double width) -> QCoro::Task<void> {
          // The preferences and the width are parameters because a coroutine keeps those in its
          // own frame; captures would be gone with the temporary lambda after the first
          // suspension.
          auto setting = prefs->set({.taskSidebarWidth = width});
          co_await setting;
        }(prefs, width);
    sidebarWidth_ = width;
  });
}

void TaskScreen::onLabelSelected(const SidePaneItem &item) {
  logAnalyticsEvent(QStringLiteral("task_tab_change"), Json{{"tab", item.label().toStdString()}});
  if (controller_)
    controller_->setCurrentTaskLabelByRoute(item.route);
  closeDetails();
  // The deferred part of this call reads the current label, which by then is the one just chosen,
  // so the add row picks up the new list's colour.
  setDateOnAddTask(std::nullopt);
}

// Works in two steps: the date is cleared at once, and the row is set up on a later turn of the
// event loop. Until then addTaskDate() reports no open row, even when a date was given.
void TaskScreen::setDateOnAddTask(const std::optional<QDateTime> &date) {
  addTaskDate_.reset();
  std::weak_ptr<int> alive = alive_;
  QTimer::singleShot(0, this, [this, alive, date] {
    if (alive.expired())
      return;
    if (addRow_) {
      std::optional<QColor> color;
      if (controller_) {
        const TaskLabelEntity label = controller_->currentTaskLabel().value();
        // A task added inside a colour list starts with that colour; other lists pass none.
        if (label.type == TaskLabelType::color && label.colorHex)
          color = QColor(*label.colorHex);
      }
      std::weak_ptr<int> a = alive_;
      addRow_->setParams({.date = date, .color = color, .onClose = [this, a] {
                            if (!a.expired())
                              setDateOnAddTask(std::nullopt);
                          }});
      if (date)
        addRow_->initiate(date);
    }
    // Set before the rebuild, because the list asks for this date through addTaskDate to decide
    // where the row goes.
    addTaskDate_ = date;
    // The row moves with the list's rebuild to its new group, and is
    // scrolled into view there once laid out.
    list_->rebuild();
    if (date && addRow_)
      QTimer::singleShot(0, this, [this, alive] {
        if (!alive.expired() && list_)
          list_->bringIntoView(addRow_);
      });
  });
}

// Without an id nothing happens. With one, the task action is recorded even if the list has no
// flow to open the details in.
void TaskScreen::openDetails(const std::optional<QString> &id) {
  if (!id)
    return;
  if (list_ && list_->flow())
    list_->flow()->openDetails(*id);
  ContextSwitchRecorder::current().onTaskAction();
}

void TaskScreen::closeDetails() {
  if (list_ && list_->flow())
    list_->flow()->closeDetails();
}

void TaskScreen::tabNotifierListener() {
  // The date is tested first because setDateOnAddTask rebuilds the list even when no row is open.
  if (tabNotifier().value() != TabType::task && addTaskDate_)
    setDateOnAddTask(std::nullopt);
}

} // namespace zarizo

#include "moc_task_screen.cpp"
