#include "components/calendar/view/calendar_pager.h"

#include "components/calendar/model/display_repeats.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/render/time_ruler.h"
#include "components/calendar/view/appointment_drag.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/pager_interaction.h"
#include "components/controls/button/accessible_control.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"

#include <QCoreApplication>
#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace zarizo {

QString shortZoneName(const QString &zone) {
  QString name = zone.contains(QLatin1Char('/')) ? zone.section(QLatin1Char('/'), -1) : zone;
  return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The two zone names over the ruler, stacked at the bottom right of the
// header block; shown only with a second zone.
class CalendarPager::ZoneLabels : public QWidget {
public:
  using QWidget::QWidget;
  void setZones(QString first, QString second) {
    first_ = std::move(first);
    second_ = std::move(second);
    update();
  }
  void setColors(QColor first, QColor second) {
    firstColor_ = first;
    secondColor_ = second;
    update();
  }
  // Room kept free under the names (the all-day toggle sits there).
  void setBottomInset(double inset) {
    if (inset == bottomInset_)
      return;
    bottomInset_ = inset;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    if (second_.isEmpty())
      return;
    QPainter painter(this);
    beginLogicalPaint(painter);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF box = QRectF(QPointF(), logicalSize(this)).adjusted(12, 4, -12, -4 - bottomInset_);
    const double line = metrics.height();
    painter.setPen(secondColor_);
    painter.drawText(QRectF(box.left(), box.bottom() - line, box.width(), line),
                     Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(shortZoneName(second_), Qt::ElideRight, box.width()));
    painter.setPen(firstColor_);
    painter.drawText(QRectF(box.left(), box.bottom() - 2 * line, box.width(), line),
                     Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(shortZoneName(first_), Qt::ElideRight, box.width()));
  }

private:
  QString first_, second_;
  double bottomInset_ = 0;
  QColor firstColor_ = Qt::black;
  QColor secondColor_ = QColor(0, 0, 0, 153);
};

// The all-day toggle's chevron: pointing down while the band is closed, a
// half turn as it opens.
class CalendarPager::ToggleIcon : public QWidget {
public:
  using QWidget::QWidget;
  void setTurns(double turns) {
    if (turns == turns_)
      return;
    turns_ = turns;
    update();
  }
  double turns() const { return turns_; }
  // The button lays its content out at the content's own size: without
  // one the chevron would get no room and draw nothing.
  QSize sizeHint() const override { return QSize(toWindow(kIconSide), toWindow(kIconSide)); }
  QSize minimumSizeHint() const override { return sizeHint(); }
  void setColor(const QColor &color) {
    color_ = color;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    beginLogicalPaint(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = logicalSize(this);
    painter.translate(size.width() / 2, size.height() / 2);
    painter.rotate(turns_ * 360);
    const ControlIcon chevron =
        ControlIcon::glyphOr(59682, [](QPainter &p, const QRectF &r, const QColor &c) {
          p.setPen(QPen(c, r.width() / 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
          p.drawPolyline(QPolygonF({QPointF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.35),
                                    QPointF(r.center().x(), r.top() + r.height() * 0.65),
                                    QPointF(r.right() - r.width() * 0.2, r.top() + r.height() * 0.35)}));
        });
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    chevron.draw(painter, QRectF(-kIconSide / 2, -kIconSide / 2, kIconSide, kIconSide), color_);
  }

private:
  static constexpr double kIconSide = 12;
  double turns_ = 0;
  QColor color_ = QColor(0x31, 0x30, 0x33);
};

namespace {

constexpr double kToggleWidth = 32;
constexpr double kToggleHeight = 12 + 2 * 8; // the icon and its padding

} // namespace

CalendarPager::CalendarPager(const CalendarPage::Clock &clock, QWidget *parent)
    : QWidget(parent), pageArea_(new QWidget(this)), rulerHeader_(new ZoneLabels(this)),
      rulerScroll_(new QScrollArea(this)), ruler_(new TimeRuler) {
  ZarizoButtonStyle toggleStyle;
  toggleStyle.padding = EdgeInsets::all(8);
  toggleStyle.hoverColor = QColor(Qt::transparent);
  toggleStyle.width = kToggleWidth;
  allDayToggle_ = new ZarizoButton(toggleStyle, ZarizoButtonAnimationType::scaleAndOpacity, rulerHeader_);
  allDayToggle_->setObjectName(QStringLiteral("allDayToggle"));
  toggleIcon_ = new ToggleIcon;
  allDayToggle_->setChild(toggleIcon_);
  allDayToggle_->setOnTap([this] {
    if (onToggleAllDay_)
      onToggleAllDay_();
  });
  allDayToggle_->hide();
  rulerScroll_->setFocusPolicy(Qt::ClickFocus);
  rulerScroll_->setFrameShape(QFrame::NoFrame);
  rulerScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rulerScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rulerScroll_->setWidget(ruler_);
  group_.addMember(rulerScroll_->verticalScrollBar(), rulerScroll_->viewport());
  for (auto &slot : slots_) {
    slot = new CalendarPage(clock, pageArea_);
    group_.addMember(slot->verticalBar(), slot->body());
    // The ruler's header block follows the current page's band as it moves.
    slot->setOnBandChanged([this, slot] {
      if (slot == pageSlot(0))
        placeChildren();
    });
  }
  interaction_ = new CalendarPagerInteraction(*this);
  for (CalendarPage *slot : slots_)
    interaction_->attachPage(slot);
  interaction_->watch(rulerHeader_);
}

namespace {

// The event that lays out a waiting neighbour once the frame is drawn.
const QEvent::Type kNeighbourLayout = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

CalendarPage *CalendarPager::pageSlot(int role) const {
  return slots_[static_cast<std::size_t>((current_ + role + 3) % 3)];
}

CalendarPage *CalendarPager::page(int role) const {
  CalendarPage *p = pageSlot(role);
  p->layOutPending();
  return p;
}

void CalendarPager::layOutNeighbours() {
  pageSlot(1)->layOutPending();
  pageSlot(-1)->layOutPending();
}

void CalendarPager::postNeighbourLayout() {
  if (neighbourLayoutPosted_)
    return;
  neighbourLayoutPosted_ = true;
  QCoreApplication::postEvent(this, new QEvent(kNeighbourLayout), Qt::LowEventPriority);
}

bool CalendarPager::event(QEvent *event) {
  if (event->type() != kNeighbourLayout)
    return QWidget::event(event);
  // One page per event, the one that comes next first, so input waiting
  // behind the frame is not held up by both.
  neighbourLayoutPosted_ = false;
  for (int role : {1, -1})
    if (pageSlot(role)->isLayoutPending()) {
      pageSlot(role)->layOutPending();
      break;
    }
  if (pageSlot(1)->isLayoutPending() || pageSlot(-1)->isLayoutPending())
    postNeighbourLayout();
  return true;
}

QScrollBar *CalendarPager::rulerBar() const {
  return rulerScroll_->verticalScrollBar();
}

void CalendarPager::setLook(const ViewHeaderLook &look, const QColor &cellBorder) {
  for (CalendarPage *p : slots_)
    p->setLook(look, cellBorder);
  toggleIcon_->setColor(look.countText);
  if (look.dateStyle.color && look.dayStyle.color) {
    ruler_->setColors(*look.dateStyle.color, *look.dayStyle.color);
    QColor second = *look.dateStyle.color;
    second.setAlphaF(0.6f);
    rulerHeader_->setColors(*look.dateStyle.color, second);
  }
}

void CalendarPager::setZones(const QString &calendarZone, const QString &secondaryZone) {
  ruler_->setZones(calendarZone, secondaryZone);
  rulerHeader_->setZones(calendarZone, secondaryZone);
}

std::vector<WallTime> CalendarPager::datesFor(const std::vector<WallTime> &current, int direction) const {
  // Calendar days, never 24-hour steps: a page across a change of UTC
  // offset still starts at midnight.
  if (view_ == CalendarView::month || view_ == CalendarView::timelineMonth) {
    // A month page holds 42 days around the month of its middle date; the
    // timeline month only that month's own days.
    const WallTime middle = current[current.size() / 2];
    const QDate month = QDate(middle.year(), middle.month(), 1).addMonths(direction);
    const auto dates =
        getVisibleDates(WallTime::fromFields(month.year(), month.month(), 1), {}, firstDay_, 42);
    return view_ == CalendarView::month ? dates : CalendarDateOps::getCurrentMonthDates(dates);
  }
  const WallTime first = addDays(current.front(), static_cast<std::int64_t>(direction) * step_);
  (void)current;
  return getVisibleDates(first, nonWorkingDays_, 1, datesShown(view_));
}

void CalendarPager::takeRecords(bool always) {
  if (!records_) {
    taken_ = nullptr;
    takenFrom_ = nullptr;
    expansions_.clear();
    return;
  }
  // Records the component says are unchanged since the copy are not
  // copied (or compared) again.
  const bool unchanged =
      taken_ && takenFrom_ == records_ && recordsVersion_ && takenVersion_ == recordsVersion_;
  if (unchanged)
    return;
  if (always || !taken_ || *taken_ != *records_) {
    // The rules are read into the component's own records, once: this copy
    // and every later one (each view switch takes one) share what was read.
    for (const CalendarItem &record : *records_)
      readRepeatRule(record);
    taken_ = std::make_shared<const std::vector<CalendarItem>>(*records_);
    takenFrom_ = records_;
    takenVersion_ = recordsVersion_;
    expansions_.clear();
  }
}

std::shared_ptr<const PageRecords> CalendarPager::recordsFor(std::pair<WallTime, WallTime> range) const {
  if (!taken_)
    return nullptr;
  for (const std::shared_ptr<const PageRecords> &kept : expansions_)
    if (kept->expandsLike(taken_, QString(), range.first, range.second))
      return kept;
  auto made = std::make_shared<const PageRecords>(taken_, QString(), range.first, range.second);
  // A switch to another view and back reads the first dates again; a few
  // kept cover both views and a move either way.
  constexpr std::size_t kKept = 4;
  if (expansions_.size() >= kKept)
    expansions_.erase(expansions_.begin());
  expansions_.push_back(made);
  return made;
}

void CalendarPager::fill(CalendarPage *p, std::vector<WallTime> dates) {
  std::shared_ptr<const PageRecords> records = recordsFor(CalendarPage::readRange(view_, dates));
  fill(p, std::move(dates), std::move(records));
}

void CalendarPager::fill(CalendarPage *p, std::vector<WallTime> dates,
                         std::shared_ptr<const PageRecords> records, bool later) {
  p->setPage(view_, std::move(dates), std::move(records), isRtl_, later);
}

void CalendarPager::setPages(CalendarView view, const std::vector<WallTime> &current, int step,
                             const std::vector<int> &nonWorkingDays, const std::vector<CalendarItem> *records,
                             bool isRtl) {
  view_ = view;
  step_ = step;
  nonWorkingDays_ = nonWorkingDays;
  records_ = records;
  isRtl_ = isRtl;
  // The pages take the new view's width (a month page has no ruler beside
  // it) before their dates, or each would be laid out twice.
  for (CalendarPage *p : slots_)
    p->holdLayout(true);
  placeChildren();
  for (CalendarPage *p : slots_)
    p->holdLayout(false);
  // One copy of the records and one expansion of each series for all three
  // pages: the range from the previous page's first read date to the next
  // page's last.
  takeRecords(true);
  std::vector<WallTime> next = datesFor(current, 1);
  std::vector<WallTime> previous = datesFor(current, -1);
  std::pair<WallTime, WallTime> reach = CalendarPage::readRange(view_, current);
  for (const std::vector<WallTime> *dates : {&next, &previous}) {
    if (dates->empty())
      continue;
    const auto [first, last] = CalendarPage::readRange(view_, *dates);
    reach = {std::min(reach.first, first), std::max(reach.second, last)};
  }
  const std::shared_ptr<const PageRecords> shared = recordsFor(reach);
  // Only the page on show is laid out for this frame: the neighbours take
  // their dates and records now and their layout once the frame is drawn,
  // or earlier when anything asks for them (a swipe, a move, page()).
  fill(pageSlot(0), current, shared);
  fill(pageSlot(1), std::move(next), shared, true);
  fill(pageSlot(-1), std::move(previous), shared, true);
  postNeighbourLayout();
  ruler_->setRuler(current.front(), 24, slotHeight_, 60, false, isRtl_);
  placeChildren();
}

void CalendarPager::positionTimelines(bool toEnd) {
  if (!isTimelineView(page(0)->view()))
    return;
  positionTimelineView({page(-1)->horizontalBar(), page(0)->horizontalBar(), page(1)->horizontalBar()}, 1,
                       toEnd);
}

void CalendarPager::moveForward() {
  positionTimelines(false);
  // The next page comes on show complete.
  const std::vector<WallTime> next = page(1)->dates();
  CalendarPage *left = page(0);
  current_ = (current_ + 1) % 3;
  // The old previous page becomes the new next one.
  takeRecords(false);
  fill(pageSlot(1), datesFor(next, 1));
  updateAllDayPanel(left);
  updateAppointmentPainter();
  placeChildren();
}

void CalendarPager::moveBackward(bool timelineToEnd) {
  positionTimelines(timelineToEnd);
  const std::vector<WallTime> previous = page(-1)->dates();
  CalendarPage *left = page(0);
  current_ = (current_ + 2) % 3;
  takeRecords(false);
  fill(pageSlot(-1), datesFor(previous, -1));
  updateAllDayPanel(left);
  updateAppointmentPainter();
  placeChildren();
}

void CalendarPager::updateAppointmentPainter() {
  if (!records_)
    return;
  // The neighbours keep drawing their records: they lie beside the current
  // page and show at once in every swipe and slide, so an emptied one
  // would come in blank. A page whose records fell behind takes them too.
  takeRecords(false);
  for (CalendarPage *p : slots_)
    if (p->recordList() != taken_)
      fill(p, p->dates());
}

void CalendarPager::updateAllDayPanel(CalendarPage *left) {
  // Moves run once a slide has settled, with the page that left out of
  // sight: it takes the choice every page shares (a page laid out anew
  // after a month page starts closed whatever the choice), never a choice
  // of its own that a later toggle would have to undo first.
  if (left && isDayColumnView(view_))
    left->settleAllDay(allDayExpanded_);
}

void CalendarPager::setAllDayExpanded(bool expanded) {
  allDayExpanded_ = expanded;
  for (CalendarPage *p : slots_)
    p->setAllDayExpanded(expanded);
  placeChildren();
}

void CalendarPager::setSlotHeight(double height) {
  if (!(height > 0) || height == slotHeight_)
    return;
  slotHeight_ = height;
  for (CalendarPage *p : slots_)
    p->setSlotHeight(height);
  if (!page(0)->dates().empty())
    ruler_->setRuler(page(0)->dates().front(), 24, slotHeight_, 60, false, isRtl_);
  placeChildren();
}

void CalendarPager::setOnToggleAllDay(std::function<void()> onToggle) {
  onToggleAllDay_ = onToggle;
  for (CalendarPage *p : slots_)
    p->setOnToggleAllDay(onToggle);
}

void CalendarPager::setLayoutSizes(double timeRulerSize, double viewHeaderHeight) {
  timeRulerSize_ = timeRulerSize;
  for (CalendarPage *p : slots_)
    p->setViewHeaderHeight(viewHeaderHeight);
}

double CalendarPager::rulerWidth() const {
  if (view_ == CalendarView::month || isTimelineView(view_))
    return 0;
  return timeRulerSize_ != -1 ? std::max(timeRulerSize_, 0.0) : kDefaultRulerWidth;
}

void CalendarPager::setBuilders(const AppointmentTileBuilder &appointment, const MonthCellBuilder &monthCell,
                                const MoreTileBuilder &monthMore) {
  for (CalendarPage *p : slots_)
    p->setBuilders(appointment, monthCell, monthMore);
}

void CalendarPager::setAllDayBuilder(const AppointmentTileBuilder &builder) {
  for (CalendarPage *p : slots_)
    p->setAllDayBuilder(builder);
}

void CalendarPager::tickMinute() {
  for (CalendarPage *p : slots_)
    p->tickMinute();
}

void CalendarPager::setSwipeOffset(double offset) {
  if (!std::isfinite(offset) || offset == swipe_)
    return;
  // A neighbour coming into sight is complete before it shows.
  if (offset != 0)
    layOutNeighbours();
  swipe_ = offset;
  placeChildren();
}

double CalendarPager::pageWidth() const {
  return pageArea_->width() / calendarZoom();
}

void CalendarPager::resizeEvent(QResizeEvent *) {
  placeChildren();
}

void CalendarPager::placeChildren() {
  // Month and timeline pages carry no ruler column.
  // Logical sizes meet the window here: the ruler's column and the header
  // band grow with the zoom as the pages' own layout does.
  const int rulerColumn = toWindow(this->rulerWidth());
  const int rulerWidth = rulerColumn;
  rulerHeader_->setVisible(rulerWidth > 0);
  rulerScroll_->setVisible(rulerWidth > 0);
  ruler_->resize(rulerColumn, toWindow(24 * slotHeight_));
  const int pageWidth = std::max(width() - rulerWidth, 0);
  const int pageLeft = isRtl_ ? 0 : rulerWidth;
  const int rulerLeft = isRtl_ ? pageWidth : 0;
  CalendarPage *current = pageSlot(0);
  const int band = toWindow(current->headerHeight() + current->allDayHeight());
  rulerHeader_->setGeometry(rulerLeft, 0, rulerColumn, band);
  // The toggle shows while the band has rows beyond its collapsed height,
  // and turns with the band's opening.
  const bool toggle = rulerWidth > 0 && current->allDayExtent() > CalendarPage::kCollapsedAllDay;
  allDayToggle_->setVisible(toggle);
  rulerHeader_->setBottomInset(toggle ? kToggleHeight : 0);
  if (toggle) {
    allDayToggle_->setGeometry(
        QRect(QPoint(rulerColumn - toWindow(kToggleWidth), band - toWindow(kToggleHeight)),
              QSize(toWindow(kToggleWidth), toWindow(kToggleHeight))));
    toggleIcon_->setTurns(current->allDayExpansion() / 2);
    // Drawn as a chevron: a reader needs its words and whether it is open.
    const bool open = current->allDayExpansion() >= 1;
    AccessibleControl read;
    read.name =
        open ? QStringLiteral("Show fewer all-day events") : QStringLiteral("Show all all-day events");
    read.expanded = open;
    setAccessibleControl(allDayToggle_, std::move(read));
  }
  rulerScroll_->setGeometry(rulerLeft, band, rulerColumn, std::max(height() - band, 0));
  // The neighbours sit just outside the visible area, laid out and scrolled
  // with the current page, so a swipe or a move shows them at once.
  pageArea_->setGeometry(pageLeft, 0, pageWidth, height());
  for (int role = -1; role <= 1; ++role) {
    CalendarPage *p = pageSlot(role);
    const int offset = (isRtl_ ? -role : role) * pageWidth + toWindow(swipe_);
    p->setGeometry(offset, 0, pageWidth, height());
  }
  interaction_->place(QRect(pageLeft, 0, pageWidth, height()), rulerWidth);
  // Shown but outside the clipping page area, the neighbours keep real
  // scroll ranges and so the group's offset.
  // A page's own band can differ (its own all-day rows); the ruler follows
  // the current one, so scroll offsets of all members stay aligned.
}

} // namespace zarizo

#include "moc_calendar_pager.cpp"
