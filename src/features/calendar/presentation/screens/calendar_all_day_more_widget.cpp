/*
 * Builds the popup list of one day's events and links its rows to the event editor and the day
 * view. The constructor does nearly all the work: it sorts the events into events_, then lays out
 * the title bar, one button per event and the button at the bottom. Each row is painted by the
 * same EventTile the month grid uses, fed by eventTileFacts, so a change there shows here too. A
 * tap on a row goes through openEvent, which opens a second popup, while the close and day view
 * buttons pop the overlay that holds this widget.
 */
#include "features/calendar/presentation/screens/calendar_all_day_more_widget.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/screens/calendar_event_tiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace zarizo {

namespace {

// One event as the list shows it: the wide month's look (timed events
// without fill, their start time first in the calendar colour).
class OverflowTile : public QWidget {
public:
  // The facts are taken once, here, so a later change to the event does not reach a tile already
  // built. The theme's brightness is read again at each paint.
  OverflowTile(const EventEntity &event, const QDate &day, QWidget *parent)
      : QWidget(parent), facts_(eventTileFacts(event, day)) {
    setFixedHeight(17);
    setMinimumWidth(176); // the popup's 200 less its side spaces
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Lets the mouse reach the ZarizoButton around this tile, which handles the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override { return QSize(176, 17); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    EventTileContext context;
    // Month view and wide together make EventTile choose its full look, with the inline start time
    // for timed events.
    context.view = CalendarView::month;
    context.wide = true;
    context.dark = ThemeContext::colorScheme().brightness == Brightness::dark;
    // The huge visible height keeps the view's limit in EventTile::lineCount out of play, so the
    // tile's own height decides. The extra unit of width makes up for the one EventTile::paint
    // takes off the right of each share.
    EventTile({facts_}, context, 1000000).paint(p, QRectF(rect()).adjusted(0, 0, 1, 0));
  }

private:
  EventTileFacts facts_;
};

// Drops the date: an event that began yesterday at 22:00 sorts after one that begins today at
// 09:00.
QTime startTimeOfDay(const EventEntity &event) {
  return event.startDate().toLocalTime().time();
}

} // namespace

std::vector<EventEntity> sortedForOverflow(std::vector<EventEntity> events) {
  // Stable, so events that tie on every key keep the order they came in.
  std::stable_sort(events.begin(), events.end(), [](const EventEntity &a, const EventEntity &b) {
    if (a.isAllDay() != b.isAllDay())
      return a.isAllDay();
    const QTime ta = startTimeOfDay(a), tb = startTimeOfDay(b);
    if (ta != tb)
      return ta < tb;
    // The ids make the order of events at the same time independent of the input: calendar id
    // first, unique id only within one calendar.
    if (a.calendar().id == b.calendar().id)
      return a.uniqueId() < b.uniqueId();
    return a.calendar().id < b.calendar().id;
  });
  return events;
}

// events_ is sorted in the initialiser list, before the rows are built from it, so tiles()[i]
// shows shownEvents()[i].
CalendarAllDayMoreWidget::CalendarAllDayMoreWidget(TabType tab, std::vector<EventEntity> events, QDate day,
                                                   std::function<void(const QDate &)> onGoToDayView,
                                                   QWidget *parent)
    : QWidget(parent), tab_(tab), events_(sortedForOverflow(std::move(events))), day_(day),
      onGoToDayView_(std::move(onGoToDayView)) {
  setObjectName(QStringLiteral("CalendarAllDayMoreWidget"));
  const TextTheme &t = ThemeContext::textTheme();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 0);
  column->setSpacing(0);

  // Title bar: close, the day centred, a spacer as wide as the close button.
  auto *bar = new QWidget(this);
  bar->setFixedHeight(28);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(10, 0, 10, 0);
  ZarizoButtonStyle closeStyle;
  closeStyle.width = 28;
  closeStyle.height = 28;
  closeStyle.borderRadius = CornerRadii::circular(6);
  auto *close = new ZarizoButton(closeStyle, ZarizoButtonAnimationType::scaleAndOpacity, bar);
  close->setObjectName(QStringLiteral("close"));
  close->setChild(new IconView(ControlIcon::close(), 16, &ThemeContext::outlineVariant));
  close->setOnTap([this] { OverlayRoute::maybePopOf(this); });
  // The English locale is fixed, so the weekday does not follow the system language: 5 March 2024
  // gives "5 TUE" as title_.
  const QString weekday = QLocale(QLocale::English).toString(day, QStringLiteral("ddd")).toUpper();
  title_ = QString::number(day.day()) + QLatin1Char(' ') + weekday;
  auto *title = new QLabel(bar);
  title->setObjectName(QStringLiteral("title"));
  title->setTextFormat(Qt::RichText);
  // Each single arg call fills the lowest marker left, so the order of the calls matters; the last
  // call fills %3 and %4 together.
  title->setText(QStringLiteral("<span style=\"%1\">%2 </span><span style=\"%3\">%4</span>")
                     .arg(t.titleMedium.textColor(ThemeContext::outlineVariant()).toCss())
                     .arg(day.day())
                     .arg(t.labelMedium.textColor(ThemeContext::inverseSurface()).toCss(), weekday));
  title->setAlignment(Qt::AlignCenter);
  row->addWidget(close);
  row->addWidget(title, 1);
  row->addSpacing(28);
  column->addWidget(bar);

  auto *body = new QWidget(this);
  auto *list = new QVBoxLayout(body);
  list->setContentsMargins(10, 6, 10, 12);
  list->setSpacing(1);
  for (const EventEntity &event : events_) {
    ZarizoButtonStyle style;
    style.height = 17;
    style.borderRadius = CornerRadii::circular(2);
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    auto *tile = new ZarizoButton(style, ZarizoButtonAnimationType::none, body);
    tile->setObjectName(QStringLiteral("overflowTile"));
    auto *content = new OverflowTile(event, day_, tile);
    // Lifts the 176 minimum set in OverflowTile's constructor, so the row can shrink with its
    // button.
    content->setMinimumWidth(0);
    tile->setChild(content);
    // The lambda keeps its own copy of the event, so it does not rely on a reference into events_.
    // The tap's global position goes along because the editor popup opens there.
    tile->setOnTapUp([this, event](const TapUpDetails &d) { openEvent(event, d.globalPosition); });
    tiles_.push_back(tile);
    list->addWidget(tile);
  }
  list->addSpacing(12);
  ZarizoButtonStyle goStyle;
  goStyle.height = 28;
  goStyle.padding = EdgeInsets{16, 0, 16, 0};
  goStyle.borderRadius = CornerRadii::circular(6);
  goStyle.backgroundColor = ThemeContext::secondary();
  goToDay_ = new ZarizoButton(goStyle, ZarizoButtonAnimationType::scaleAndOpacity, body);
  goToDay_->setObjectName(QStringLiteral("goToDayView"));
  auto *goLabel = new QLabel(QStringLiteral("Go to Day View"));
  goLabel->setFont(t.bodyMedium.toFont());
  QPalette palette = goLabel->palette();
  palette.setColor(QPalette::WindowText, ThemeContext::onSecondary());
  goLabel->setPalette(palette);
  goToDay_->setChild(goLabel);
  // The callback and the day are copied to locals before the pop, because popping may end this
  // widget's life and the members with it. With an empty callback the button just closes the list.
  goToDay_->setOnTap([this] {
    // The list closes before the host changes its view.
    const auto go = onGoToDayView_;
    const QDate day = day_;
    OverlayRoute::maybePopOf(this);
    if (go)
      go(day);
  });
  list->addWidget(goToDay_, 0, Qt::AlignLeft);
  column->addWidget(body);
}

QString CalendarAllDayMoreWidget::titleText() const {
  return title_;
}

void CalendarAllDayMoreWidget::openEvent(const EventEntity &event, QPointF globalPosition) {
  EventEditorParams params;
  params.event = event;
  params.tabType = tab_;
  // The editor gets the listed day with the event's local start time, not the event's first day:
  // an event from 3 May 09:00, tapped in the list of 5 May, gives 5 May 09:00.
  params.selectedDate = QDateTime(day_, event.startDate().toLocalTime().time());
  params.sourceType = CalendarTaskEditSourceType::editOriginal;
  ContextMenuRequest request;
  request.child = new CalenderSimpleCreateWidget(std::move(params));
  request.context = this;
  request.hideShadow = true;
  request.backgroundColor = QColor(Qt::transparent);
  request.width = 276;
  // The tap arrives in screen coordinates and is mapped into the window's own, rounded to whole
  // pixels on the way.
  request.position = window() ? QPointF(window()->mapFromGlobal(globalPosition.toPoint())) : globalPosition;
  ContextMenuZone::showContextMenu(std::move(request));
}

} // namespace zarizo

#include "moc_calendar_all_day_more_widget.cpp"
