/*
 * Builds the bar over the home calendar and turns clicks and keys into calls on the Callbacks it
 * was given. It holds no calendar state beyond the date and view last handed to it: the owner
 * calls setDate and setCalendarType, which refresh the texts and tooltips. A view picked from the
 * menu or by key goes through chooseView, which writes the preference before it tells the owner.
 * The key handler answers true or false to say whether the bar used the key. The date picker and
 * the calendar list open as context menus placed in window coordinates.
 */
#include "features/task/presentation/screens/task_calendar_appbar.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/button_tooltip.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/widgets/calendar_list_popup.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "platform/async/clock.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

namespace zarizo {

namespace {

// The tooltip of a bar button by the application's one rule (the name
// once, then its key), so these read as every button's tooltip does.
QString keyTooltip(const QString &name, const std::vector<std::pair<QString, LogicalKeyList>> &shortcuts) {
  // The texts travel in a ZarizoButtonOptions that no button is made from; it exists so that
  // ButtonTooltip can format them. An empty shortcut list leaves just the name.
  ZarizoButtonOptions o;
  o.message = name;
  for (const auto &[title, keys] : shortcuts) {
    ZarizoButtonKeyboardShortcut s;
    s.title = title;
    s.keys = keys;
    o.shortcuts.push_back(std::move(s));
  }
  return ButtonTooltip::plainText(o);
}

// The view menu lists each view's key beside it. A menu takes every key
// while it is open, so it answers those keys itself: a listed key picks its
// row, as it would with the menu closed.
class ViewRangeMenu : public QMenu {
public:
  using QMenu::QMenu;

protected:
  // Keypad digits arrive with KeypadModifier set, so it is masked off before the test for "no
  // modifier". Keys that name no row go to QMenu, which keeps arrows, Enter and Escape working.
  void keyPressEvent(QKeyEvent *event) override {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const QList<QAction *> rows = actions();
    int row = -1;
    // Rows are added in view index order, so a digit maps straight to its row: Key_3 gives row 2.
    // With seven rows the range ends at Key_7. W uses the enum value of the week as its row for
    // the same reason.
    if (mods == Qt::NoModifier && event->key() >= Qt::Key_1 && event->key() < Qt::Key_1 + rows.size())
      row = event->key() - Qt::Key_1;
    else if (mods == Qt::NoModifier && event->key() == Qt::Key_W)
      row = static_cast<int>(TaskCalendarType::week);
    if (row < 0 || row >= rows.size()) {
      QMenu::keyPressEvent(event);
      return;
    }
    // The menu is closed before the action runs, so the view changes with no popup left open. The
    // action still exists then, as closing hides the menu without deleting it.
    event->accept();
    QAction *action = rows.at(row);
    close();
    action->trigger();
  }
};

// Below the button, left-aligned with it, moved left as far as needed to
// end inside the window (and the screen), and never left of either.
QPoint menuPosition(const QWidget *button, QSize menu) {
  // Everything here is in screen coordinates. The window's rectangle is cut down to the screen's
  // available area, so a window partly off the screen does not pull the menu out of sight.
  QRect bounds = button->window()->geometry();
  if (const QScreen *screen = button->screen())
    bounds = bounds.intersected(screen->availableGeometry());
  QPoint at = button->mapToGlobal(QPoint(0, button->height()));
  // QRect::right() is one less than left plus width, hence the + 1. In a window from 0 to 1000, a
  // menu 150 wide under a button at 900 moves to min(900, 999 + 1 - 150) = 850. The outer max wins
  // for a menu wider than the bounds, which then starts at their left edge.
  at.setX(std::max(bounds.left(), std::min(at.x(), bounds.right() + 1 - menu.width())));
  // With too little room below, the menu goes above the button instead, but no higher than the top
  // of the bounds.
  if (at.y() + menu.height() > bounds.bottom() + 1)
    at.setY(std::max(bounds.top(), button->mapToGlobal(QPoint(0, 0)).y() - menu.height()));
  return at;
}

QToolButton *navButton(QWidget *parent, const char *name, const QString &text, const QString &tooltip) {
  auto *button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  return button;
}

} // namespace

// Ends by setting the week view, so that the range button and the arrow tooltips have text from
// the start; the owner then sets its own view. The title stays blank until setDate is called.
TaskCalendarAppbar::TaskCalendarAppbar(TabType tab, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), tab_(tab), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("TaskCalendarAppbar"));
  setFixedHeight(56);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 16, 0);
  row->setSpacing(1);
  // The title opens a date picker below it.
  title_ = new QToolButton(this);
  title_->setObjectName(QStringLiteral("TaskCalendarTitleButton"));
  title_->setAutoRaise(true);
  title_->setCursor(Qt::PointingHandCursor);
  auto *titleRow = new QHBoxLayout(title_);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(2);
  month_ = new QLabel(title_);
  month_->setObjectName(QStringLiteral("TaskCalendarTitle"));
  month_->setTextFormat(Qt::RichText);
  // The labels lie on top of the tool button; without this they would take the clicks meant for
  // it.
  month_->setAttribute(Qt::WA_TransparentForMouseEvents);
  titleRow->addWidget(month_);
  auto *drop = new QLabel(QStringLiteral("\u25BE"), title_);
  drop->setObjectName(QStringLiteral("TaskCalendarTitleDrop"));
  drop->setAttribute(Qt::WA_TransparentForMouseEvents);
  titleRow->addWidget(drop);
  connect(title_, &QToolButton::clicked, this, [this] { openDatePicker(); });
  row->addWidget(title_);
  row->addSpacing(8);
  row->addStretch(1);

  auto *today = navButton(
      this, "TaskCalendarTodayButton", tr("Today"),
      keyTooltip(
          tr("Today"),
          {{tr("Today"), {LogicalKeyboardKey::meta(), LogicalKeyboardKey::character(QLatin1Char('t'))}}}));
  prev_ = navButton(this, "TaskCalendarPrevButton", QStringLiteral("‹"), QString());
  next_ = navButton(this, "TaskCalendarNextButton", QStringLiteral("›"), QString());
  row->addWidget(today);
  row->addWidget(prev_);
  row->addWidget(next_);
  // Drawn as arrows: a reader needs their words.
  prev_->setAccessibleName(QStringLiteral("Previous"));
  next_->setAccessibleName(QStringLiteral("Next"));
  row->addSpacing(8);

  auto *visibility =
      navButton(this, "TaskCalendarVisibilityButton", QStringLiteral("◐"), tr("Show / Hide calendars"));
  row->addWidget(visibility);
  // Drawn as a glyph: a reader needs its words.
  visibility->setAccessibleName(tr("Show / Hide calendars"));
  row->addSpacing(8);
  connect(visibility, &QToolButton::clicked, this, [this, visibility] { openVisibility(visibility); });

  range_ = navButton(this, "TaskCalendarViewRangeButton", QString(), tr("View range (1~7, W)"));
  // Owned by the button, so it goes when the bar does, and it is reused each time the button is
  // clicked.
  auto *menu = new ViewRangeMenu(range_);
  menu->setObjectName(QStringLiteral("TaskCalendarViewRangeMenu"));
  for (int i = 0; i <= 6; ++i) {
    // Index 0 is shown with key 1, and so on to index 6 with key 7. The tab character makes QMenu
    // draw what follows it in the shortcut column. Index 7, which fromIndex also accepts, gets no
    // row.
    const TaskCalendarType type = TaskCalendarTypeX::fromIndex(i);
    // The row shows its key; the key itself belongs to the bar's key
    // scope, so the menu does not claim it a second time.
    QAction *action =
        menu->addAction(TaskCalendarTypeX::getTitle(type) + QLatin1Char('\t') + QString::number(i + 1));
    connect(action, &QAction::triggered, this, [this, type] { chooseView(type); });
  }
  // Opened by hand rather than as the button's own menu, which would hang
  // off the button's left edge past the window's right side.
  connect(range_, &QToolButton::clicked, menu, [this, menu] {
    menu->ensurePolished();
    menu->popup(menuPosition(range_, menu->sizeHint()));
  });
  row->addWidget(range_);

  connect(today, &QToolButton::clicked, this, [this] {
    if (callbacks_.onToday)
      callbacks_.onToday();
  });
  connect(prev_, &QToolButton::clicked, this, [this] {
    if (callbacks_.onPrev)
      callbacks_.onPrev();
  });
  connect(next_, &QToolButton::clicked, this, [this] {
    if (callbacks_.onNext)
      callbacks_.onNext();
  });

  // The bar's keys go through the application's key scopes, as every other
  // shortcut does: live only on the bar's own tab, never while a text field
  // is typed in, and one owner per key.
  KeyboardShortcutOptions keys;
  keys.tabType = tab_;
  // The single key event is ignored in favour of the whole set of held keys, since onKeyDown
  // matches combinations such as Meta with an arrow.
  keys.onKeyDown = [this](const KeyEvent &) { return onKeyDown(KeyRegistry::instance().heldKeys()); };
  new KeyboardShortcut(this, std::move(keys));
  setCalendarType(TaskCalendarType::week);
}

// Repeating the call with the same date is useful: colours are read from the theme here, so the
// screen calls it again after a theme change to repaint the title.
void TaskCalendarAppbar::setDate(const QDate &date) {
  date_ = date;
  const QLocale locale(QLocale::English);
  const QColor ink = ThemeContext::colorScheme().onBackground;
  const QColor accent = ThemeContext::colorScheme().tertiary;
  month_->setText(QStringLiteral("<span style=\"font-size:18pt;font-weight:700;color:%1\">%2</span>"
                                 "<span style=\"font-size:18pt;font-weight:700;color:%3\"> %4</span>")
                      .arg(ink.name(), locale.toString(date, QStringLiteral("MMM")), accent.name(),
                           locale.toString(date, QStringLiteral("yyyy"))));
  // The label's own text is HTML, so the plain form is kept in a property for titleText() to
  // return.
  month_->setProperty("plainTitle", locale.toString(date, QStringLiteral("MMM yyyy")));
  // The button's words are its label's: a reader reads them as its name.
  title_->setAccessibleName(locale.toString(date, QStringLiteral("MMMM yyyy")));
  if (auto *drop = title_->findChild<QLabel *>(QStringLiteral("TaskCalendarTitleDrop")))
    drop->setStyleSheet(QStringLiteral("color:%1;font-size:12pt").arg(ThemeContext::inverseSurface().name()));
  // QToolButton works out its size from its own text and icon, both empty here, and ignores the
  // labels laid out inside it. The size therefore has to be set again whenever the text changes.
  title_->setFixedSize(titleRowHint());
}

QSize TaskCalendarAppbar::titleRowHint() const {
  return title_->layout() ? title_->layout()->sizeHint() : QSize();
}

void TaskCalendarAppbar::openDatePicker() {
  InlineDateTimePicker::Options options;
  // Falls back to today while setDate has not yet given a valid date.
  options.value = QDateTime(date_.isValid() ? date_ : Clock::instance().now().date(), QTime(0, 0));
  options.type = InlineDateTimePickerType::date;
  // The picker sits in a popup of its own and may call back after the bar has gone, so the
  // callback goes through a QPointer.
  QPointer<TaskCalendarAppbar> self(this);
  options.onChanged = [self](const QDateTime &picked) {
    if (self && self->callbacks_.onDateChanged)
      self->callbacks_.onDateChanged(picked.date());
  };
  ContextMenuRequest request;
  request.child = new InlineDateTimePicker(std::move(options));
  request.context = this;
  QWidget *w = window();
  const QPoint below = title_->mapTo(w, QPoint(0, title_->height() + 4));
  request.position = QPointF(below);
  request.width = 296;
  request.height = 300;
  request.borderRadius = 6;
  request.barrierDismissible = true;
  ContextMenuZone::showContextMenu(std::move(request));
}

void TaskCalendarAppbar::openVisibility(QWidget *anchor) {
  // The list is supplied through a registration; with none made, the button does nothing.
  if (!CalendarListPopup::isRegistered())
    return;
  // The calendars, the "Show tasks" switch and the task colours of the home
  // calendar; changes reach the calendar through the preferences.
  auto *scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("TaskCalendarVisibilityPopup"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(CalendarListPopup::build(true, nullptr));
  ContextMenuRequest request;
  request.child = scroll;
  request.context = this;
  QWidget *w = window();
  // Lines up the right edges of popup and button. For a button 24 wide at x 100 this gives 100 +
  // 24 - 240 = -116, which the max below turns into 0 so the popup does not start outside the
  // window.
  const QPoint below = anchor->mapTo(w, QPoint(anchor->width() - 240, anchor->height() + 4));
  request.position = QPointF(std::max(0, below.x()), below.y());
  request.width = 240;
  // Keeps the height between 120 and 360: a list of 80 gets 120, one of 500 gets 360 and is
  // scrolled, without visible bars.
  request.height = std::min(360, std::max(120, scroll->widget()->sizeHint().height()));
  request.borderRadius = 6;
  request.barrierDismissible = true;
  ContextMenuZone::showContextMenu(std::move(request));
}

QString TaskCalendarAppbar::titleText() const {
  return month_->property("plainTitle").toString();
}

// Changes what the bar shows and nothing else: no preference is written and no callback runs, so
// the screen can call it when a view arrives from the preferences without starting a loop.
void TaskCalendarAppbar::setCalendarType(TaskCalendarType type) {
  type_ = type;
  range_->setText(TaskCalendarTypeX::getTitle(type));
  for (const bool forward : {false, true}) {
    using K = LogicalKeyboardKey;
    const K arrow = forward ? K::arrowRight() : K::arrowLeft();
    const QString day = forward ? tr("Next day") : tr("Previous day");
    // The bare arrow moves by a day and is listed in each view. The Meta entry is added when there
    // is a range to move by, and that range then becomes the tooltip's name.
    std::vector<std::pair<QString, LogicalKeyList>> keys{{day, {arrow}}};
    const QString range = rangeTooltip(type, forward);
    if (!range.isEmpty())
      keys.push_back({range, {K::meta(), arrow}});
    (forward ? next_ : prev_)->setToolTip(keyTooltip(range.isEmpty() ? day : range, keys));
  }
}

// The enum value plus one is the number of days, so value 2 gives "Previous 3 days". The empty
// text for the day view is what tells setCalendarType to leave out the Meta shortcut.
QString TaskCalendarAppbar::rangeTooltip(TaskCalendarType type, bool next) {
  const QString word = next ? QStringLiteral("Next") : QStringLiteral("Previous");
  switch (type) {
  case TaskCalendarType::day:
    return QString();
  case TaskCalendarType::week:
    return word + QStringLiteral(" week");
  case TaskCalendarType::month:
    return word + QStringLiteral(" month");
  default:
    return word + QLatin1Char(' ') + QString::number(static_cast<int>(type) + 1) + QStringLiteral(" days");
  }
}

// True claims the key; false leaves it to other handlers. That is why the branches differ in what
// they return when a callback is missing or refuses.
bool TaskCalendarAppbar::onKeyDown(const LogicalKeyList &held) {
  using K = LogicalKeyboardKey;
  const auto is = [&held](const LogicalKeyList &combination) {
    return KeyboardShortcutX::combinationMatches(combination, held);
  };
  if (is({K::meta(), K::character(QLatin1Char('t'))})) {
    if (callbacks_.onToday)
      callbacks_.onToday();
    return true;
  }
  if (is({K::meta(), K::arrowLeft()}) || is({K::meta(), K::arrowRight()})) {
    // In the day view the step would equal that of the bare arrow, so the key is left alone, in
    // line with the tooltip that does not list it.
    const auto &move = is({K::meta(), K::arrowLeft()}) ? callbacks_.onPrev : callbacks_.onNext;
    if (!move || type_ == TaskCalendarType::day)
      return false;
    move();
    return true;
  }
  // The owner's answer is passed on: the screen returns false when it has no date to move from,
  // and the arrow then stays unclaimed.
  if (is({K::arrowLeft()}))
    return callbacks_.onPrevDay && callbacks_.onPrevDay();
  if (is({K::arrowRight()}))
    return callbacks_.onNextDay && callbacks_.onNextDay();
  // Digit i + 1 picks index i, the same pairing as the menu rows.
  for (int i = 0; i <= 6; ++i)
    if (is({K::character(QChar(u'1' + i))}))
      return chooseView(TaskCalendarTypeX::fromIndex(i));
  if (is({K::character(QLatin1Char('w'))}))
    return chooseView(TaskCalendarType::week);
  return false;
}

// Shared by the menu and the keys. The preferences must be loaded, or the view would change on
// screen and not be remembered; in that case nothing happens and false is returned.
bool TaskCalendarAppbar::chooseView(TaskCalendarType type) {
  ProviderContainer *c = currentContainer();
  auto prefs = c ? c->readIfExists(localPrefControllerProvider) : nullptr;
  if (!prefs || !prefs->current())
    return false;
  // Starts from an empty entity and fills one field, so what is handed over is a change and not a
  // full set of preferences.
  LocalPrefEntity change;
  change.inboxCalendarTypeIndex = static_cast<int>(type);
  prefs->set(change);
  if (callbacks_.onCalendarTypeChanged)
    callbacks_.onCalendarTypeChanged(type);
  return true;
}

} // namespace zarizo

#include "moc_task_calendar_appbar.cpp"
