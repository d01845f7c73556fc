/*
 * Builds two calendar header bars from Qt widgets and turns clicks, picked dates and key presses
 * into callbacks. Neither bar moves its own date: a tap or pick goes out through a callback, and
 * the title changes once setTitleDate or setDate is called with the result. The view range works
 * the other way round, since a view key first changes the larger bar's state and then reports it.
 * That bar's paging shortcuts are named after the view, so they are rebuilt whenever it changes.
 * Colours come from ThemeContext and are applied again on each theme change.
 */
#include "features/calendar/presentation/screens/calendar_screen_appbar.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/widgets/calendar_list_popup.h"
#include "features/common/popups/popup_menu.h"
#include "platform/async/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace zarizo {

namespace {

constexpr char32_t kTodayGlyph = 59592;
constexpr char32_t kPreviousGlyph = 59580;
constexpr char32_t kNextGlyph = 59581;
constexpr char32_t kCalendarListGlyph = 59494;
constexpr char32_t kChevronGlyph = 59682;

LogicalKeyboardKey key(int qtKey) {
  return LogicalKeyboardKey::fromQtKey(qtKey);
}

// Wraps an action for use as a key handler. The handler returns true even when the action is
// empty, so callers may pass an unset function.
ZarizoButtonKeyboardShortcut shortcut(const QString &title, LogicalKeyList keys,
                                      std::function<void()> action) {
  ZarizoButtonKeyboardShortcut s;
  s.title = title;
  s.keys = std::move(keys);
  s.onTrigger = [action = std::move(action)] {
    if (action)
      action();
    return true;
  };
  return s;
}

// Shared base for the today, paging and view-range options, so that their shortcuts all carry the
// same calendar tab setting.
ZarizoButtonOptions calendarTabOptions() {
  ZarizoButtonOptions o;
  o.tabType = TabType::calendar;
  o.doNotConvertCase = true;
  return o;
}

// The three joined buttons of the navigation group: only the outer corners
// are round.
ZarizoButton *groupButton(char32_t glyph, CornerRadii corners, const QString &name, QWidget *parent) {
  ZarizoButtonStyle style;
  style.width = 24;
  style.height = 24;
  style.borderRadius = corners;
  style.backgroundColor = ThemeContext::surfaceVariant();
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  button->setObjectName(name);
  // The colour is passed as a function, not as a value; paintTitleColours later sets the current
  // colour directly on every icon it finds.
  button->setChild(new IconView(ControlIcon::glyph(glyph), 14, &ThemeContext::outlineVariant));
  return button;
}

// A date-only picker below a title, starting at the date the title shows.
PopupMenu *datePickerTitle(QWidget *content, std::function<QDate()> date,
                           std::function<void(const QDate &)> picked, QWidget *parent) {
  PopupMenuOptions picker;
  picker.width = 296;
  picker.height = 300;
  picker.borderRadius = 6;
  // Runs each time a picker is needed and asks for the date at that moment, so the picker starts
  // from the present title and not from the one at construction.
  picker.popup = [date = std::move(date), picked = std::move(picked)] {
    InlineDateTimePicker::Options o;
    const QDate shown = date();
    // Before any title date is set the date is invalid, and the picker falls back to the current
    // time of the app's clock.
    o.value = shown.isValid() ? shown.startOfDay() : Clock::instance().now();
    o.type = InlineDateTimePickerType::date;
    // The picker gets its own copy of the callback, so it does not depend on this factory's
    // captures staying alive. Only the date part is passed on.
    o.onChanged = [picked](const QDateTime &at) {
      if (picked)
        picked(at.date());
    };
    return new InlineDateTimePicker(std::move(o));
  };
  ZarizoButtonStyle titleStyle;
  titleStyle.borderRadius = CornerRadii::circular(6);
  return new PopupMenu(content, PopupMenuLocation::bottom, titleStyle, MenuOpenTrigger::tap, picker, parent);
}

// The month in the text colour, the year in the tertiary one, icons muted:
// both app bars' titles.
void paintTitleColours(QWidget *bar, QLabel *month, QLabel *year) {
  // A widget's palette is read-only in place, so it is copied, changed in one role and set back;
  // the other roles keep their values.
  QPalette monthPalette = month->palette();
  monthPalette.setColor(QPalette::WindowText, ThemeContext::onBackground());
  month->setPalette(monthPalette);
  QPalette yearPalette = year->palette();
  yearPalette.setColor(QPalette::WindowText, ThemeContext::tertiary());
  year->setPalette(yearPalette);
  // The search goes through all levels below the bar, so it reaches the chevron inside the title
  // as well as the glyphs inside the buttons. Icons added after this call keep their colour until
  // the next theme change.
  for (IconView *icon : bar->findChildren<IconView *>())
    icon->setColor(ThemeContext::outlineVariant());
}

} // namespace

// The order carries meaning beyond the stored index: calendarPageShortcutTitle reads a day count
// from the position, and viewKeys derives the digit key from it. Inserting or moving a view
// changes both.
const std::vector<CalendarView> &calendarTabViews() {
  static const std::vector<CalendarView> views = {
      CalendarView::day,      CalendarView::twoDays, CalendarView::threeDays, CalendarView::fourDays,
      CalendarView::fiveDays, CalendarView::sixDays, CalendarView::week,      CalendarView::month};
  return views;
}

// The week has no case of its own: it shares the default with any view not named here.
QString calendarTabViewTitle(CalendarView view) {
  switch (view) {
  case CalendarView::day:
    return QStringLiteral("Day");
  case CalendarView::twoDays:
    return QStringLiteral("2 Days");
  case CalendarView::threeDays:
    return QStringLiteral("3 Days");
  case CalendarView::fourDays:
    return QStringLiteral("4 Days");
  case CalendarView::fiveDays:
    return QStringLiteral("5 Days");
  case CalendarView::sixDays:
    return QStringLiteral("6 Days");
  case CalendarView::month:
    return QStringLiteral("Month");
  default:
    return QStringLiteral("Week");
  }
}

// As with the titles, the default serves the week and any view without a case, so the button has a
// glyph for every value.
char32_t calendarTabViewGlyph(CalendarView view) {
  switch (view) {
  case CalendarView::day:
    return 59529;
  case CalendarView::twoDays:
    return 59601;
  case CalendarView::threeDays:
    return 59588;
  case CalendarView::fourDays:
    return 59451;
  case CalendarView::fiveDays:
    return 59452;
  case CalendarView::sixDays:
    return 59570;
  case CalendarView::month:
    return 59505;
  default:
    return 59616;
  }
}

QString calendarPageShortcutTitle(CalendarView view, bool next) {
  const QString way = next ? QStringLiteral("Next ") : QStringLiteral("Previous ");
  switch (view) {
  case CalendarView::day:
    // The empty title is a signal: bindPagingKeys then binds no paging shortcut and names the
    // button after the single day.
    return {};
  case CalendarView::week:
    return way + QStringLiteral("week");
  case CalendarView::month:
    return way + QStringLiteral("month");
  default: {
    const auto &views = calendarTabViews();
    const auto at = std::find(views.begin(), views.end(), view);
    // Position plus one is the number of days: threeDays sits at index 2, which gives 3 and "Next
    // 3 days". A view absent from the list counts as one day.
    const int days = at == views.end() ? 1 : static_cast<int>(at - views.begin()) + 1;
    return way + QString::number(days) + QStringLiteral(" days");
  }
  }
}

// Creates the widgets from left to right, then binds the paging keys and applies the theme. Those
// two steps come last because they use the buttons, labels and icons made before them. Every
// callback is optional and is tested when it is about to be called.
CalendarScreenAppbar::CalendarScreenAppbar(Callbacks callbacks, QWidget *parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("CalendarScreenAppbar"));
  setFixedHeight(56);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 16, 1); // the bottom line is painted below
  row->setSpacing(8);

  // Month and year, opening a date picker below.
  auto *titleRow = new QWidget;
  auto *titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(4, 0, 4, 0);
  titleLayout->setSpacing(4);
  month_ = new QLabel(titleRow);
  month_->setObjectName(QStringLiteral("CalendarTitleMonth"));
  year_ = new QLabel(titleRow);
  year_->setObjectName(QStringLiteral("CalendarTitleYear"));
  QFont bold = month_->font();
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  bold.setBold(true);
  month_->setFont(bold);
  year_->setFont(bold);
  QPalette monthPalette = month_->palette();
  monthPalette.setColor(QPalette::WindowText, ThemeContext::onBackground());
  month_->setPalette(monthPalette);
  QPalette yearPalette = year_->palette();
  yearPalette.setColor(QPalette::WindowText, ThemeContext::tertiary());
  year_->setPalette(yearPalette);
  titleLayout->addWidget(month_);
  titleLayout->addWidget(year_);
  titleLayout->addWidget(new IconView(ControlIcon::glyph(kChevronGlyph), 16, &ThemeContext::outlineVariant));
  // Picking a date only reports it. The title keeps its old text until setTitleDate is called.
  title_ = datePickerTitle(
      titleRow, [this] { return titleDate_; },
      [this](const QDate &picked) {
        if (callbacks_.onDateChanged)
          callbacks_.onDateChanged(picked);
      },
      this);
  title_->setObjectName(QStringLiteral("CalendarTitle"));
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addStretch(1);

  // Today, back and forth, joined.
  auto *group = new QWidget(this);
  auto *groupLayout = new QHBoxLayout(group);
  groupLayout->setContentsMargins(0, 0, 0, 0);
  // The one-pixel gap lets the bar show through as a thin divider between the joined buttons.
  groupLayout->setSpacing(1);
  today_ = groupButton(kTodayGlyph, CornerRadii{6, 0, 0, 6}, QStringLiteral("CalendarTodayButton"), group);
  previous_ =
      groupButton(kPreviousGlyph, CornerRadii::circular(0), QStringLiteral("CalendarPrevButton"), group);
  next_ = groupButton(kNextGlyph, CornerRadii{0, 6, 6, 0}, QStringLiteral("CalendarNextButton"), group);
  groupLayout->addWidget(today_);
  groupLayout->addWidget(previous_);
  groupLayout->addWidget(next_);
  // Drawn as arrows: a reader needs their words. The three are the
  // screen's first stops after the side bar.
  previous_->setAccessibleName(QStringLiteral("Previous"));
  next_->setAccessibleName(QStringLiteral("Next"));
  // Tab focus alone means the buttons can be reached from the keyboard, while a mouse click does
  // not move the focus to them.
  for (ZarizoButton *b : {today_, previous_, next_})
    b->setFocusPolicy(Qt::TabFocus);
  today_->setOnTap([this] {
    if (callbacks_.onToday)
      callbacks_.onToday();
  });
  previous_->setOnTap([this] {
    if (callbacks_.onPrevious)
      callbacks_.onPrevious();
  });
  next_->setOnTap([this] {
    if (callbacks_.onNext)
      callbacks_.onNext();
  });
  // Today's options do not depend on the view, so they are set once here; those of the two arrows
  // are left to bindPagingKeys.
  ZarizoButtonOptions todayOptions = calendarTabOptions();
  todayOptions.message = QStringLiteral("Today");
  todayOptions.shortcuts = {
      shortcut(QStringLiteral("Today"), {LogicalKeyboardKey::meta(), key(Qt::Key_T)}, [this] {
        if (callbacks_.onToday)
          callbacks_.onToday();
      })};
  today_->setOptions(todayOptions);
  row->addWidget(group, 0, Qt::AlignVCenter);

  // The calendars shown, once the settings have registered their list.
  if (CalendarListPopup::isRegistered()) {
    PopupMenuOptions o;
    o.width = 240;
    o.borderRadius = 6;
    ZarizoButtonOptions tip;
    tip.message = QStringLiteral("Show / Hide calendars");
    o.options = tip;
    // Builds a new scroll area and list on each call and captures nothing from the bar.
    o.popup = [] {
      auto *scroll = new QScrollArea;
      scroll->setObjectName(QStringLiteral("CalendarListScroll"));
      scroll->setFrameShape(QFrame::NoFrame);
      // Lets the list take the width of the scroll area, which fits with the horizontal scroll bar
      // being switched off.
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      QWidget *list = CalendarListPopup::build(false, scroll);
      scroll->setWidget(list);
      scroll->setMaximumHeight(360);
      // As tall as the list, up to 360; longer lists scroll.
      if (list && list->sizeHint().height() > 0)
        scroll->setFixedHeight(std::min(360, list->sizeHint().height()));
      return scroll;
    };
    ZarizoButtonStyle style;
    style.width = 24;
    style.height = 24;
    style.borderRadius = CornerRadii::circular(4);
    calendarListIcon_ =
        new IconView(ControlIcon::glyph(kCalendarListGlyph), 16, &ThemeContext::outlineVariant);
    calendarList_ =
        new PopupMenu(calendarListIcon_, PopupMenuLocation::bottom, style, MenuOpenTrigger::tap, o, this);
    calendarList_->setObjectName(QStringLiteral("CalendarListButton"));
    calendarList_->button()->setFocusPolicy(Qt::TabFocus);
    row->addWidget(calendarList_, 0, Qt::AlignVCenter);
  }

  // The view range: its menu lists the views with their keys.
  PopupMenuOptions viewOptions;
  viewOptions.width = 96;
  viewOptions.borderRadius = 6;
  ZarizoButtonStyle viewStyle;
  viewStyle.width = 24;
  viewStyle.height = 24;
  viewStyle.borderRadius = CornerRadii::circular(4);
  // One set of options serves both purposes: the keys that switch the view and the rows of the
  // menu.
  viewOptions.options = viewKeys();
  // The view is still the week at this point, so the button starts with the week's glyph until
  // setView changes it.
  viewIcon_ =
      new IconView(ControlIcon::glyph(calendarTabViewGlyph(view_)), 16, &ThemeContext::outlineVariant);
  viewMenu_ =
      new PopupMenu(viewIcon_, PopupMenuLocation::bottom, viewStyle, MenuOpenTrigger::tap, viewOptions, this);
  viewMenu_->setObjectName(QStringLiteral("CalendarViewButton"));
  // Both menus follow the paging buttons in the Tab order; Return or Space
  // opens them as a click does.
  viewMenu_->button()->setFocusPolicy(Qt::TabFocus);
  row->addWidget(viewMenu_, 0, Qt::AlignVCenter);

  // Needs previous_ and next_ to exist, and view_ to hold the starting view.
  bindPagingKeys();
  // Must follow the creation of all icons, because it colours the ones it finds below the bar.
  applyTheme();
  ThemeContext::onChanged(this, [this] { applyTheme(); });
}

void CalendarScreenAppbar::applyTheme() {
  paintTitleColours(this, month_, year_);
  for (ZarizoButton *button : {today_, previous_, next_}) {
    // The style is read back and only its background replaced, so each button keeps its size and
    // its own rounded corners.
    ZarizoButtonStyle style = button->buttonStyle();
    style.backgroundColor = ThemeContext::surfaceVariant();
    button->setStyle(style);
  }
  // Repaints the bottom line, whose colour paintEvent reads from the theme while drawing.
  update();
}

// Gives both arrow buttons fresh options for the current view. The plain arrow key moves by one
// day in every view; with Command it does what a click on the button does. It has to run again
// after each change of view_, or the titles would name the old range.
void CalendarScreenAppbar::bindPagingKeys() {
  // Takes a pointer to a member of Callbacks, so one helper serves four hooks. The function behind
  // it is looked up when the key is pressed, not when it is bound.
  const auto call = [this](std::function<void()> Callbacks::*hook) {
    return [this, hook] {
      if (callbacks_.*hook)
        (callbacks_.*hook)();
    };
  };
  for (const bool forward : {false, true}) {
    ZarizoButtonOptions o = calendarTabOptions();
    const LogicalKeyboardKey arrow =
        forward ? LogicalKeyboardKey::arrowRight() : LogicalKeyboardKey::arrowLeft();
    o.shortcuts.push_back(shortcut(forward ? QStringLiteral("Next day") : QStringLiteral("Previous day"),
                                   {arrow},
                                   call(forward ? &Callbacks::onNextDay : &Callbacks::onPreviousDay)));
    // In the week view the right arrow gets "Next week" as its second shortcut and tooltip. In the
    // day view the title is empty, so there is one shortcut and the tooltip reads "Next day".
    const QString page = calendarPageShortcutTitle(view_, forward);
    if (!page.isEmpty())
      o.shortcuts.push_back(shortcut(page, {LogicalKeyboardKey::meta(), arrow},
                                     call(forward ? &Callbacks::onNext : &Callbacks::onPrevious)));
    o.message =
        page.isEmpty() ? (forward ? QStringLiteral("Next day") : QStringLiteral("Previous day")) : page;
    (forward ? next_ : previous_)->setOptions(o);
  }
}

ZarizoButtonOptions CalendarScreenAppbar::viewKeys() {
  ZarizoButtonOptions o = calendarTabOptions();
  o.message = QStringLiteral("View range");
  o.customShortcutTooltip = QStringLiteral("1~7, W, M");
  const auto &views = calendarTabViews();
  for (std::size_t i = 0; i < views.size(); ++i) {
    const CalendarView view = views[i];
    // Qt numbers the digit keys consecutively: the day at index 0 gets 1 and the week at index 6
    // gets 7. The month at index 7 would get 8, but is given M instead.
    const int digit = static_cast<int>(Qt::Key_1) + static_cast<int>(i);
    ZarizoButtonKeyboardShortcut s = shortcut(
        calendarTabViewTitle(view), {key(view == CalendarView::month ? Qt::Key_M : digit)}, [this, view] {
          // The bar changes first, so view() already returns the new value inside the callback.
          // Choosing the view already shown leaves the bar alone but still calls onViewChanged.
          setView(view);
          if (callbacks_.onViewChanged)
            callbacks_.onViewChanged(view);
        });
    // The week answers to W as well as to 7.
    if (view == CalendarView::week)
      s.subkeys = {{key(Qt::Key_W)}};
    s.itemTitle = s.title;
    o.shortcuts.push_back(std::move(s));
  }
  return o;
}

void CalendarScreenAppbar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // Fills the lowest pixel row, y = 55 at the fixed height of 56. The layout's bottom margin of 1
  // keeps the children off it.
  p.fillRect(QRect(0, height() - 1, width(), 1), ThemeContext::outline());
}

// Does not call onViewChanged, so code that handles that callback can call this without starting a
// loop. Setting the current view again does nothing.
void CalendarScreenAppbar::setView(CalendarView view) {
  if (view == view_)
    return;
  view_ = view;
  viewIcon_->setIcon(ControlIcon::glyph(calendarTabViewGlyph(view)));
  bindPagingKeys();
}

// Stores the date for the picker and writes the title in English whatever the system language,
// such as "Mar" and "2025". An invalid date leaves both labels empty.
void CalendarScreenAppbar::setTitleDate(const QDate &date) {
  titleDate_ = date;
  const QLocale locale(QLocale::English);
  month_->setText(locale.toString(date, QStringLiteral("MMM")));
  year_->setText(locale.toString(date, QStringLiteral("yyyy")));
}

void CalendarScreenAppbar::setLayoutFlags(bool compact, bool wide) {
  title_->setVisible(!wide);
  // The button exists only if the calendar list was registered at construction. Button and icon
  // grow together, from 24 and 16 to 32 and 20.
  if (calendarList_) {
    const int side = compact ? 32 : 24;
    calendarList_->button()->setFixedSize(side, side);
    calendarListIcon_->setFixedSize(compact ? 20 : 16, compact ? 20 : 16);
  }
}

QString CalendarScreenAppbar::titleText() const {
  return month_->text() + QLatin1Char(' ') + year_->text();
}

bool CalendarScreenAppbar::titleVisible() const {
  // Asks whether the title was explicitly hidden, not whether it is on screen, so the answer is
  // right even before the window is shown.
  return !title_->isHidden();
}

} // namespace zarizo

namespace zarizo {

// Builds the arrows first, then the title, and lays them out with the title in the middle. The
// callback may be empty; taps and picks then have no effect.
SideCalendarAppBar::SideCalendarAppBar(std::function<void(const QDate &)> onDateChanged, QWidget *parent)
    : QWidget(parent), onDateChanged_(std::move(onDateChanged)) {
  setObjectName(QStringLiteral("SideCalendarAppBar"));
  setFixedHeight(56);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);

  const auto arrow = [this](char32_t glyph, const QString &name, const QString &tip, int months) {
    ZarizoButtonStyle style;
    style.width = 24;
    style.height = 24;
    style.borderRadius = CornerRadii::circular(6);
    auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
    button->setObjectName(name);
    button->setChild(new IconView(ControlIcon::glyph(glyph), 14, &ThemeContext::outlineVariant));
    ZarizoButtonOptions o;
    o.message = tip;
    button->setOptions(o);
    button->setOnTap([this, months] {
      // The target is worked out from the date held at the time of the tap, and that date does not
      // move here. Two taps without a setDate between them report the same month. With no valid
      // date set, the tap is ignored.
      if (onDateChanged_ && date_.isValid())
        onDateChanged_(monthAway(date_, months));
    });
    return button;
  };
  previous_ =
      arrow(kPreviousGlyph, QStringLiteral("SideCalendarPrevButton"), QStringLiteral("Previous month"), -1);
  next_ = arrow(kNextGlyph, QStringLiteral("SideCalendarNextButton"), QStringLiteral("Next month"), 1);

  auto *titleRow = new QWidget;
  auto *titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(4, 0, 4, 0);
  titleLayout->setSpacing(4);
  month_ = new QLabel(titleRow);
  month_->setObjectName(QStringLiteral("SideCalendarTitleMonth"));
  year_ = new QLabel(titleRow);
  year_->setObjectName(QStringLiteral("SideCalendarTitleYear"));
  QFont headline = month_->font();
  headline.setPointSizeF(headline.pointSizeF() * 1.3);
  headline.setWeight(QFont::DemiBold);
  month_->setFont(headline);
  year_->setFont(headline);
  titleLayout->addWidget(month_);
  titleLayout->addWidget(year_);
  titleLayout->addWidget(new IconView(ControlIcon::glyph(kChevronGlyph), 16, &ThemeContext::outlineVariant));
  title_ = datePickerTitle(
      titleRow, [this] { return date_; },
      [this](const QDate &picked) {
        if (onDateChanged_)
          onDateChanged_(picked);
      },
      this);
  title_->setObjectName(QStringLiteral("SideCalendarTitle"));

  row->addWidget(previous_, 0, Qt::AlignVCenter);
  // Equal stretches on both sides keep the title centred between the two arrows of equal width.
  row->addStretch(1);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addWidget(next_, 0, Qt::AlignVCenter);
  // The labels get their first colours here, so this has to come after they and the icons are
  // created.
  applyTheme();
  ThemeContext::onChanged(this, [this] { applyTheme(); });
}

void SideCalendarAppBar::applyTheme() {
  paintTitleColours(this, month_, year_);
  update();
}

// Sets both the title and the starting point for the arrows and the picker. It does not call
// onDateChanged_, so the callback's handler can call it.
void SideCalendarAppBar::setDate(const QDate &date) {
  date_ = date;
  const QLocale locale(QLocale::English);
  month_->setText(locale.toString(date, QStringLiteral("MMM")));
  year_->setText(locale.toString(date, QStringLiteral("yyyy")));
}

QString SideCalendarAppBar::titleText() const {
  return month_->text() + QLatin1Char(' ') + year_->text();
}

// Clamping is not undone on the way back: 31 March 2025 less one month is 28 February, and one
// month on from there is 28 March.
QDate SideCalendarAppBar::monthAway(const QDate &date, int months) {
  // QDate clamps a day the target month lacks to its last day.
  return date.addMonths(months);
}

} // namespace zarizo

#include "moc_calendar_screen_appbar.cpp"
