/*
 * Shows a calendar in which a day is picked from a month grid, or a month is reached through a
 * grid of years. The picker holds the selected date, the displayed month and the mode; its child
 * widgets read these through a pointer back to it and report taps by calling its methods. Months
 * are numbered as pages counted from the month of firstDate. An animated page turn changes the
 * displayed month when it settles, through onPageSettled; a jump makes no such call, so its caller
 * refreshes the title and arrows itself.
 */
#include "components/controls/calendar_date_picker/month_grid_picker.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/calendar_date_picker/picker_cell_label.h"
#include "components/controls/clock_animation/clock_animation.h"
#include "components/controls/refresh_indicator/glyph_icon.h"
#include "components/controls/virtual_list/tween_animation.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace zarizo {

// ---- arithmetic ----

namespace MonthGrid {

// Days are ignored, so 30 Nov 2023 to 1 Feb 2024 gives 12 + 2 - 11 = 3. The result is negative
// when `to` lies in an earlier month.
int monthDelta(const QDate &from, const QDate &to) {
  return (to.year() - from.year()) * 12 + to.month() - from.month();
}

QDate firstOfMonth(const QDate &date) {
  return QDate(date.year(), date.month(), 1);
}

QDate monthForPage(const QDate &first, int page) {
  // Starting from day 1 matters: addMonths shortens a day the target month lacks, so 31 January
  // plus one month would land on the last of February instead of the first.
  return firstOfMonth(first).addMonths(page);
}

int pageCount(const QDate &first, const QDate &last) {
  // Both end months count, so January to March of one year gives 2 + 1 = 3 pages. A reversed range
  // still gives one page, which keeps the callers' clamp to pageCount - 1 valid.
  return std::max(1, monthDelta(first, last) + 1);
}

// Empty cells before day 1. 1 March 2024 is a Friday (5), so a week starting on Monday (1) leaves
// 4 blanks and one starting on Sunday (0) leaves 5.
int leadingBlankCells(int year, int month, int firstDayOfWeekIndex) {
  const int weekday = QDate(year, month, 1).dayOfWeek() % 7; // Sunday = 0
  // The remainder of a negative number is negative in C++, hence the added 7: a month starting on
  // Sunday in a week starting on Monday gives -1, which becomes 6.
  return ((weekday - firstDayOfWeekIndex) % 7 + 7) % 7;
}

int weekRows(int year, int month, int firstDayOfWeekIndex) {
  const int cells = leadingBlankCells(year, month, firstDayOfWeekIndex) + QDate(year, month, 1).daysInMonth();
  // Adding 6 rounds the division up: 4 blanks and 31 days fill 35 cells, so 41 / 7 = 5 rows, while
  // 5 blanks make 36 cells and 6 rows.
  return (cells + 6) / 7;
}

// Also true for a month before the range, so stepping back stops there as well.
bool isFirstMonth(const QDate &displayedMonth, const QDate &first) {
  return !(firstOfMonth(displayedMonth) > firstOfMonth(first));
}

bool isLastMonth(const QDate &displayedMonth, const QDate &last) {
  return !(firstOfMonth(displayedMonth) < firstOfMonth(last));
}

int yearItemCount(const QDate &first, const QDate &last) {
  return last.year() - first.year() + 1;
}

int yearCellCount(int itemCount) {
  return std::max(itemCount, kMinYearCells);
}

// Filler cells placed before the first year when the range is too short to fill the grid. The
// halving rounds down, so an odd number of fillers leaves the extra one at the end.
int yearShift(int itemCount) {
  return itemCount < kMinYearCells ? (kMinYearCells - itemCount) / 2 : 0;
}

// With fillers in front, the first cells give years before the range; the years grid recognises
// these by comparing the year with the range's ends.
int yearForCell(int cell, const QDate &first, int itemCount) {
  return first.year() + cell - yearShift(itemCount);
}

// The offset, in logical units, that puts the year's row third from the top: a year in row 5
// scrolls by 3 rows. Rows 0 and 1 give a negative offset, which the caller must clamp. The year
// shift can be left out because it is 0 for the ranges that get past the first test.
double scrollOffsetForYear(const QDate &date, const QDate &first, int itemCount) {
  if (itemCount <= kMinYearCells - 1)
    return 0;
  return ((date.year() - first.year()) / kYearColumns - 2) * kYearRowHeight;
}

// Keeps the displayed month in the tapped year unless that leaves the range. With a range starting
// on 15 June 2020 and March displayed, tapping 2020 gives 1 March 2020, which is too early, so 15
// June is returned. The caller reduces the result to a month.
QDate yearTapValue(int year, const QDate &displayedMonth, const QDate &first, const QDate &last) {
  const QDate value(year, displayedMonth.month(), 1);
  if (value < first)
    return first;
  if (value > last)
    return last;
  return value;
}

// Left and right follow the reading direction, since the grid is mirrored in right-to-left
// layouts; up and down move by a week in both. No value means the key is not an arrow and should
// be passed on.
std::optional<int> arrowDayDelta(int key, Qt::LayoutDirection direction) {
  const bool rtl = direction == Qt::RightToLeft;
  switch (key) {
  case Qt::Key_Left:
    return rtl ? 1 : -1;
  case Qt::Key_Right:
    return rtl ? -1 : 1;
  case Qt::Key_Up:
    return -7;
  case Qt::Key_Down:
    return 7;
  default:
    return std::nullopt;
  }
}

// A step that would leave the range is dropped, not shortened: with the last date on the 30th,
// moving down from the 28th stays on the 28th.
QDate moveFocusedDay(const QDate &focused, int deltaDays, const QDate &first, const QDate &last) {
  const QDate next = focused.addDays(deltaDays);
  if (next < first || next > last)
    return focused;
  return next;
}

} // namespace MonthGrid

namespace {

// No haptic engine on the desktop: the tick the grids give on taps is silent.
void pickerTick() {}

TextStyle colored(const TextStyle &style, const QColor &color) {
  return style.textColor(color).appFont();
}

// Scales the alpha the colour already has instead of replacing it: 0.5 applied to a colour at
// alpha 0.5 gives 0.25.
QColor withOpacity(QColor c, double opacity) {
  c.setAlphaF(c.alphaF() * opacity);
  return c;
}

// CSS "ease": the curve of page turns.
QEasingCurve pageCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1, 1));
  return curve;
}

} // namespace

// The chevron of the mode toggle, turned by the toggle's animation.
class MonthGridChevron : public QWidget {
public:
  explicit MonthGridChevron(QWidget *parent) : QWidget(parent) {
    // The chevron lies inside the toggle's button; without this it would take the clicks meant for
    // the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(zoomedPx(16), zoomedPx(16));
  }
  void setTurns(double turns) {
    turns_ = turns;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the middle first, so that the rotation turns the glyph about its own
    // centre and not about the widget's corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(turns_ * 360);
    const QRectF box(-width() / 2.0, -height() / 2.0, width(), height());
    glyphIcon(ZazevaviGlyph::chevronDown).draw(p, box, ThemeContext::inverseSurface());
  }

private:
  double turns_ = 0;
};

// ---- mode toggle ----

class MonthGridToggle : public QWidget {
public:
  // Holds the button that shows the month and switches between days and years. The animation's
  // tick uses chevron_, so the chevron is created before any value is set on the animation.
  MonthGridToggle(MonthGridPicker *picker, QWidget *parent)
      : QWidget(parent), picker_(picker), turn_(200, this, [this] { chevron_->setTurns(turns()); }) {
    ZarizoButtonStyle style;
    style.padding = EdgeInsets::only(8, 0, 8, 0);
    style.borderRadius = CornerRadii::circular(4);
    style.height = 35; // the 46-high row less its top inset
    button_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(zoomedPx(8));
    title_ = new PickerCellLabel(content);
    title_->setElide(true);
    row->addWidget(title_, 1);
    chevron_ = new MonthGridChevron(content);
    row->addWidget(chevron_, 0);
    button_->setChild(content);
    button_->setOnTap([this] { picker_->toggleMode(); });
    // Starts at rest in the end position that fits the mode. The chevron is then turned directly,
    // so that its first look does not depend on an animation tick.
    turn_.setValue(picker->mode() == PickerMode::year ? 1 : 0);
    chevron_->setTurns(turns());
    refresh();
  }

  ZarizoButton *button() const { return button_; }
  QString title() const { return title_->text(); }
  // The animation's 0 to 1 becomes 0 to half a turn, so the chevron points down in day mode and up
  // in year mode.
  double turns() const { return turn_.value() * 0.5; }

  void setMode(PickerMode mode) {
    if (mode == PickerMode::year)
      turn_.forward();
    else
      turn_.reverse();
  }

  // Call after the displayed month or the theme changes. The new title may have another width, so
  // the button is laid out again at the end.
  void refresh() {
    QColor color = ThemeContext::outlineVariant();
    TextStyle style = colored(ThemeContext::titleSmall(), color);
    style.fontWeight = 400;
    title_->setLook(picker_->localizations().formatMonthYear(picker_->displayedMonth()), style);
    relayout();
  }

  // The button is as wide as its content wants, up to the room available; beyond that the title is
  // elided. The room depends on the mode, so this must run again after a mode change as well as
  // after a resize.
  void relayout() {
    const double z = appZoomFactor();
    const int left = qRound(16 * z), top = qRound(11 * z), right = qRound(4 * z);
    // In day mode the button ends 108 + 4 = 112 units from the right edge, which clears the two
    // month arrows: they take up 2 * 35 + 16 = 86 units there.
    const int blank = picker_->mode() == PickerMode::day ? qRound(108 * z) : 0;
    const int available = std::max(0, width() - left - right - blank);
    const QSize hint = button_->sizeHint();
    button_->setGeometry(left, top, std::min(hint.width(), available), qRound(35 * z));
  }

protected:
  void resizeEvent(QResizeEvent *) override { relayout(); }

private:
  MonthGridPicker *picker_;
  ZarizoButton *button_ = nullptr;
  PickerCellLabel *title_ = nullptr;
  MonthGridChevron *chevron_ = nullptr;
  ClockAnimation turn_;
};

// ---- one month ----

class MonthGridDays : public QWidget {
public:
  // Builds the headers and one button per day for a single month. The grid is not reused for
  // another month: the pages make a new one. Positions are set in resizeEvent, colours in restyle.
  MonthGridDays(MonthGridPicker *picker, const QDate &month, QWidget *parent)
      : QWidget(parent), picker_(picker), month_(month) {
    const PickerLocalizations &l10n = picker->localizations();
    const QStringList names = l10n.narrowWeekdays();
    const int firstDay = l10n.firstDayOfWeekIndex();
    for (int i = 0; i < 7; ++i) {
      auto *header = new PickerCellLabel(this);
      // The names start at Sunday, matching the Sunday = 0 count in leadingBlankCells. With a
      // first day of 1 the headers run from names[1] to names[6] and end with names[0].
      header->setLook(names[(firstDay + i) % 7],
                      colored(ThemeContext::labelMedium(), ThemeContext::inverseSurface()));
      headers_.push_back(header);
    }
    blanks_ = MonthGrid::leadingBlankCells(month.year(), month.month(), firstDay);
    const int days = month.daysInMonth();
    for (int d = 1; d <= days; ++d) {
      ZarizoButtonStyle style;
      style.margin = EdgeInsets::only(1, 0, 1, 0);
      style.borderRadius = CornerRadii::circular(4);
      auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
      auto *label = new PickerCellLabel;
      label->setBoxSize(QSizeF(26, 24));
      button->setChild(label);
      const QDate day(month.year(), month.month(), d);
      button->setAccessibleName(l10n.formatFullDate(day));
      // The handler holds a guarded pointer, so a tap does nothing once the picker is gone.
      QPointer<MonthGridPicker> guard(picker);
      button->setOnTap([guard, day] {
        if (guard)
          guard->selectDay(day);
      });
      days_.push_back({button, label});
    }
    restyle(std::nullopt);
  }

  QDate month() const { return month_; }
  int blanks() const { return blanks_; }
  QStringList headerTexts() const {
    QStringList out;
    for (auto *h : headers_)
      out << h->text();
    return out;
  }
  ZarizoButton *button(int day) const {
    return day >= 1 && day <= int(days_.size()) ? days_[day - 1].button : nullptr;
  }

  // Sets the colours again from the picker's current state and the theme; the day texts and the
  // buttons stay in place. The ring is independent of the fill, so the focused day may also be the
  // selected one or today.
  void restyle(std::optional<QDate> focused) {
    const PickerLocalizations &l10n = picker_->localizations();
    const ColorScheme &scheme = ThemeContext::colorScheme();
    const QColor normal = withOpacity(scheme.onSurface, 0.87);
    for (int i = 0; i < int(days_.size()); ++i) {
      const QDate day(month_.year(), month_.month(), i + 1);
      PickerCellLabel *label = days_[i].label;
      QColor text = normal;
      std::optional<QColor> fill, border;
      // Selection is tested before today, so a selected today gets the fill and no border.
      if (day == picker_->selectedDate()) {
        fill = scheme.secondary;
        text = scheme.onSecondary;
      } else if (day == picker_->options().currentDate) {
        border = scheme.primary;
        if (ThemeContext::isDarkMode())
          text = scheme.onPrimary;
      }
      label->setBox(fill, border, 4);
      label->setFocusRing(focused && *focused == day
                              ? std::optional<QColor>(withOpacity(scheme.outlineVariant, 0.5))
                              : std::nullopt);
      label->setLook(l10n.formatDecimal(i + 1), colored(ThemeContext::labelLarge(), text));
    }
  }

protected:
  // Lays out headers and days as one grid of seven columns, centred in the width. The mirroring
  // for right-to-left is done by hand, because explicit geometry ignores the layout direction.
  void resizeEvent(QResizeEvent *) override {
    const double z = appZoomFactor();
    const double cellW = 40 * z, cellH = 34 * z;
    const bool rtl = picker_->localizations().textDirection() == Qt::RightToLeft;
    const double blockW = 7 * cellW;
    const double left = (width() - blockW) / 2;
    const double top = 6 * z;
    auto place = [&](QWidget *w, int index, const QMargins &inset = {}) {
      const int col = index % 7, row = index / 7;
      const int visualCol = rtl ? 6 - col : col;
      // Each cell is rounded from its exact position, so rounding errors do not add up across the
      // row at fractional zooms.
      QRect r(qRound(left + visualCol * cellW), qRound(top + row * cellH), qRound(cellW), qRound(cellH));
      w->setGeometry(r - inset);
    };
    const int pad = qRound(2 * z);
    for (int i = 0; i < 7; ++i)
      place(headers_[i], i, QMargins(pad, 0, pad, 0));
    // Index 7 is the first cell below the headers. With 4 blanks day 1 has index 11: row 1, column
    // 4, thus 160 units from the block's left and 6 + 34 = 40 from the top, or visual column 2 in
    // right-to-left.
    for (int i = 0; i < int(days_.size()); ++i)
      place(days_[i].button, 7 + blanks_ + i);
  }

private:
  struct Day {
    ZarizoButton *button;
    PickerCellLabel *label;
  };
  MonthGridPicker *picker_;
  QDate month_;
  int blanks_ = 0;
  std::vector<PickerCellLabel *> headers_;
  std::vector<Day> days_;
};

// ---- pages of months ----

class MonthGridPages : public QWidget {
public:
  // Shows one month and slides to a neighbour. incoming_ is set while a turn is under way; until
  // it settles, page_ and current_ still describe the month being left.
  MonthGridPages(MonthGridPicker *picker, QWidget *parent) : QWidget(parent), picker_(picker), slide_(this) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Day Grid"));
  }

  int page() const { return page_; }
  // The page on screen once the running turn ends.
  int targetPage() const { return incoming_ ? incomingPage_ : page_; }
  MonthGridDays *current() const { return current_; }
  bool isAnimating() const { return slide_.isRunning(); }
  std::optional<QDate> focusedDay() const { return focused_; }
  // `month` must be the first day of its month, since it is compared for equality with one.
  void dropFocusedDayOutside(const QDate &month) {
    if (focused_ && MonthGrid::firstOfMonth(*focused_) != month)
      focused_.reset();
  }
  void setFocusedDay(std::optional<QDate> day) {
    focused_ = day;
    restyle();
  }

  // Replaces the grid without a slide and without telling the picker. The caller has to update the
  // displayed month, the arrows and the title.
  void jumpTo(int page) {
    slide_.stop();
    retire(incoming_);
    incoming_ = nullptr;
    page = std::clamp(page, 0, pageCount() - 1);
    if (current_ && page == page_)
      return;
    page_ = page;
    retire(current_);
    current_ = makeGrid(page_);
    layoutGrids(0, 0);
  }

  void animateTo(int page) {
    page = std::clamp(page, 0, pageCount() - 1);
    if (page == page_ && !incoming_)
      return;
    // A turn still running is completed at once, which moves page_ on. Asked for page 6 while
    // turning from 4 to 5, this settles on 5 and then slides to 6; asked for 5 again, it settles
    // and the next test returns.
    if (slide_.isRunning())
      finishSlide();
    if (page == page_)
      return;
    // A later page comes in from the right, an earlier one from the left.
    const int direction = page > page_ ? 1 : -1;
    incoming_ = makeGrid(page);
    incomingPage_ = page;
    slide_.run(
        0, 1, MonthGridPicker::kPageMs, pageCurve(),
        [this, direction](double t) { layoutGrids(t, direction); }, [this] { finishSlide(); });
  }

  void restyle() {
    // The ring is passed on while the pages have keyboard focus; the focused day itself is kept
    // when the focus leaves, so it is ringed again on return.
    if (current_)
      current_->restyle(hasFocus() ? focused_ : std::nullopt);
  }

protected:
  void resizeEvent(QResizeEvent *) override { layoutGrids(0, 0); }

  void focusInEvent(QFocusEvent *event) override {
    QWidget::focusInEvent(event);
    // A day kept from an earlier focus wins. Otherwise the selected date is preferred, then today,
    // if they lie in the settled month, and last the month's first day.
    if (!focused_) {
      const QDate month = MonthGrid::monthForPage(picker_->options().firstDate, page_);
      const QDate selected = picker_->selectedDate();
      const QDate today = picker_->options().currentDate;
      if (MonthGrid::firstOfMonth(selected) == month)
        focused_ = selected;
      else if (MonthGrid::firstOfMonth(today) == month)
        focused_ = today;
      else
        focused_ = month;
    }
    restyle();
  }
  void focusOutEvent(QFocusEvent *event) override {
    QWidget::focusOutEvent(event);
    restyle();
  }

  void keyPressEvent(QKeyEvent *event) override {
    if (const auto delta = MonthGrid::arrowDayDelta(event->key(), picker_->localizations().textDirection())) {
      // Arrow keys are consumed even when no day is focused, so they do not reach the parent
      // widget.
      event->accept();
      if (!focused_)
        return;
      const auto &o = picker_->options();
      const QDate next = MonthGrid::moveFocusedDay(*focused_, *delta, o.firstDate, o.lastDate);
      // The focused day moves before the page turns, so that the incoming grid can be made with
      // its ring already drawn.
      focused_ = next;
      const int page = MonthGrid::monthDelta(o.firstDate, next);
      if (page != page_)
        animateTo(page);
      // Takes the ring off the day just left, also when the new day is on another page.
      restyle();
      return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        focused_) {
      event->accept();
      picker_->selectDay(*focused_);
      return;
    }
    QWidget::keyPressEvent(event);
  }

  void wheelEvent(QWheelEvent *event) override {
    // Sideways touchpad swipes turn the pages.
    const QPoint d = event->angleDelta();
    // A mainly vertical movement is left for a parent widget to handle.
    if (std::abs(d.x()) <= std::abs(d.y())) {
      event->ignore();
      return;
    }
    event->accept();
    // Touchpads send many small steps, so they are summed until they reach 120, the angle delta of
    // one ordinary wheel notch: four steps of -30 show the next month. The rest is dropped, so a
    // single step of 300 still turns one page.
    sideways_ += d.x();
    if (std::abs(sideways_) >= 120) {
      if (sideways_ < 0)
        picker_->showNextMonth();
      else
        picker_->showPreviousMonth();
      sideways_ = 0;
    }
  }

private:
  // A grid goes later: one of its day buttons may be the caller.
  static void retire(MonthGridDays *grid) {
    // The grid is hidden at once because its deletion waits for the event loop. Null is accepted;
    // the caller must replace or clear its own pointer.
    if (grid) {
      grid->hide();
      grid->deleteLater();
    }
  }
  int pageCount() const {
    return MonthGrid::pageCount(picker_->options().firstDate, picker_->options().lastDate);
  }

  MonthGridDays *makeGrid(int page) {
    auto *grid =
        new MonthGridDays(picker_, MonthGrid::monthForPage(picker_->options().firstDate, page), this);
    grid->restyle(hasFocus() ? focused_ : std::nullopt);
    // A child created after its parent has been shown stays hidden until it is shown explicitly.
    grid->show();
    return grid;
  }

  // Places both grids for progress t from 0 to 1. The two stay exactly one width apart before
  // rounding: at width 300, t = 0.25 and direction 1 the current grid is at -75 and the incoming
  // one at 225. With t = 0 the current grid fills the widget.
  void layoutGrids(double t, int direction) {
    const int w = width();
    if (current_)
      current_->setGeometry(qRound(-t * w * direction), 0, w, height());
    if (incoming_)
      incoming_->setGeometry(qRound((1 - t) * w * direction), 0, w, height());
  }

  // Runs when the slide ends and also early, from animateTo. With no incoming grid there is
  // nothing left to settle, so a second call has no effect.
  void finishSlide() {
    slide_.stop();
    if (!incoming_)
      return;
    retire(current_);
    current_ = incoming_;
    incoming_ = nullptr;
    page_ = incomingPage_;
    layoutGrids(0, 0);
    // Comes last because the picker reads the page number back to set the arrows and restyles the
    // current grid; both must already be the new ones.
    picker_->onPageSettled(current_->month());
  }

  MonthGridPicker *picker_;
  TweenAnimation slide_;
  MonthGridDays *current_ = nullptr;
  MonthGridDays *incoming_ = nullptr;
  int page_ = 0;
  int incomingPage_ = 0;
  std::optional<QDate> focused_;
  int sideways_ = 0;
};

class MonthGridPager : public QWidget {
public:
  MonthGridPager(MonthGridPicker *picker, QWidget *parent) : QWidget(parent), picker_(picker) {
    auto makeArrow = [this](char32_t glyph, std::function<void()> fn) {
      ZarizoButtonStyle style;
      style.width = 35;
      style.height = 35;
      style.borderRadius = CornerRadii::circular(4);
      auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
      b->setChild(new IconView(glyphIcon(glyph), 16, &ThemeContext::outlineVariant));
      // Kept apart from the button, because refreshArrows takes the handler off at an end of the
      // range and needs it again later.
      handlers_[b] = std::move(fn);
      return b;
    };
    previous_ = makeArrow(ZazevaviGlyph::chevronLeft, [this] { picker_->showPreviousMonth(); });
    next_ = makeArrow(ZazevaviGlyph::chevronRight, [this] { picker_->showNextMonth(); });
    pages_ = new MonthGridPages(picker, this);
    // Jumping is required here: it makes no call to the picker, whose own pointer to this pager is
    // not set until this constructor returns.
    pages_->jumpTo(MonthGrid::monthDelta(picker->options().firstDate, picker->displayedMonth()));
    refreshArrows();
  }

  MonthGridPages *pages() const { return pages_; }
  ZarizoButton *previous() const { return previous_; }
  ZarizoButton *next() const { return next_; }

  // Goes by the settled page, so the arrows change when a turn ends. Clicks during a turn are
  // checked against the target page by the picker's month steps.
  void refreshArrows() {
    const QDate month = MonthGrid::monthForPage(picker_->options().firstDate, pages_->page());
    auto arm = [this](ZarizoButton *b, bool disabled) {
      // At the ends of the range the arrow has no tap handler at all.
      b->setOnTap(disabled ? std::function<void()>() : handlers_[b]);
    };
    arm(previous_, MonthGrid::isFirstMonth(month, picker_->options().firstDate));
    arm(next_, MonthGrid::isLastMonth(month, picker_->options().lastDate));
  }

  void refreshColors() {
    for (ZarizoButton *b : {previous_, next_})
      if (auto *icon = qobject_cast<IconView *>(b->child()))
        icon->setColor(ThemeContext::outlineVariant());
  }

protected:
  void resizeEvent(QResizeEvent *) override {
    const double z = appZoomFactor();
    const int s = qRound(35 * z), top = qRound(11 * z), right = qRound(16 * z);
    next_->setGeometry(width() - right - s, top, s, s);
    previous_->setGeometry(width() - right - 2 * s, top, s, s);
    // The pages start directly below the arrows, using the same rounded sizes so that no gap or
    // overlap can appear.
    const int pagesTop = top + s;
    pages_->setGeometry(0, pagesTop, width(), height() - pagesTop);
  }

private:
  MonthGridPicker *picker_;
  ZarizoButton *previous_ = nullptr;
  ZarizoButton *next_ = nullptr;
  MonthGridPages *pages_ = nullptr;
  std::map<ZarizoButton *, std::function<void()>> handlers_;
};

// ---- years ----

class MonthGridYears : public QScrollArea {
public:
  // Builds all year cells once, at the zoom and range of that moment. The picker makes a new
  // instance whenever the year mode opens, so nothing here is laid out again later.
  MonthGridYears(MonthGridPicker *picker, QWidget *parent) : QScrollArea(parent), picker_(picker) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    const auto &o = picker->options();
    itemCount_ = MonthGrid::yearItemCount(o.firstDate, o.lastDate);
    const int cells = MonthGrid::yearCellCount(itemCount_);
    const double z = appZoomFactor();
    for (int i = 0; i < cells; ++i) {
      const int year = MonthGrid::yearForCell(i, o.firstDate, itemCount_);
      ZarizoButtonStyle style;
      style.borderRadius = CornerRadii::circular(4);
      style.width = 56;
      style.height = 32;
      // The selected year's label is on-primary: give it the primary fill to sit on.
      style.selectedColor = ThemeContext::primary();
      style.selectedBorderRadius = CornerRadii::circular(4);
      auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, content);
      auto *label = new PickerCellLabel;
      button->setChild(label);
      const int col = i % MonthGrid::kYearColumns, row = i / MonthGrid::kYearColumns;
      const QRect cell(qRound(col * 88 * z), qRound(row * MonthGrid::kYearRowHeight * z), qRound(89 * z),
                       qRound(MonthGrid::kYearRowHeight * z));
      const QSize hint = button->sizeHint();
      // The button keeps its own preferred size, centred in the larger grid cell.
      button->setGeometry(QRect(cell.center() - QPoint(hint.width() / 2, hint.height() / 2), hint));
      // Filler years outside the range get no tap handler, and restyle draws their labels fainter.
      const bool outside = year < o.firstDate.year() || year > o.lastDate.year();
      if (!outside) {
        QPointer<MonthGridPicker> guard(picker);
        button->setOnTap([guard, year] {
          if (guard)
            guard->selectYear(year);
        });
      }
      years_[year] = {button, label, outside};
    }
    const int rows = (cells + MonthGrid::kYearColumns - 1) / MonthGrid::kYearColumns;
    // The width reaches the right edge of the third column, 2 * 88 + 89 = 265 units, the same
    // width layoutParts gives the view. The size is set here because the scroll area does not
    // resize its widget by default.
    content->resize(qRound((2 * 88 + 89) * z), qRound(rows * MonthGrid::kYearRowHeight * z));
    setWidget(content);
    // setWidget turns the background fill on; the popup's own colour shows through.
    content->setAutoFillBackground(false);
    restyle();
  }

  ZarizoButton *button(int year) const {
    auto it = years_.find(year);
    return it == years_.end() ? nullptr : it->second.button;
  }

  // The year of the displayed month counts as selected. The tests run in order of rank: selected,
  // outside the range, the current year, then the remaining years.
  void restyle() {
    const ColorScheme &scheme = ThemeContext::colorScheme();
    const QColor base = scheme.outlineVariant.isValid() ? scheme.outlineVariant : scheme.onBackground;
    for (auto &[year, cell] : years_) {
      QColor color;
      const bool selected = year == picker_->displayedMonth().year();
      if (selected)
        color = scheme.onPrimary;
      else if (cell.outside)
        color = withOpacity(base, 0.38);
      else if (year == picker_->options().currentDate.year())
        color = base;
      else
        color = withOpacity(base, 0.87);
      cell.button->setSelected(selected);
      cell.label->setLook(QString::number(year), colored(ThemeContext::titleMedium(), color));
    }
  }

  void scrollToSelected() {
    const auto &o = picker_->options();
    const double offset = MonthGrid::scrollOffsetForYear(picker_->selectedDate(), o.firstDate, itemCount_);
    // The offset is scaled from logical units to pixels. Clamping turns the negative offset of the
    // first two rows into the top position and stops late years at the bottom.
    verticalScrollBar()->setValue(std::clamp(qRound(offset * appZoomFactor()), verticalScrollBar()->minimum(),
                                             verticalScrollBar()->maximum()));
  }

private:
  struct Cell {
    ZarizoButton *button;
    PickerCellLabel *label;
    bool outside;
  };
  MonthGridPicker *picker_;
  int itemCount_ = 0;
  std::map<int, Cell> years_;
};

// ---- the picker ----

MonthGridPicker::MonthGridPicker(Options options, const PickerLocalizations &l10n, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), l10n_(l10n) {
  // The order of these defaults matters: the initial date and the last date fall back on the
  // current date, and the last date also on the first.
  if (!options_.currentDate.isValid())
    options_.currentDate = QDate::currentDate();
  if (!options_.initialDate.isValid())
    options_.initialDate = options_.currentDate;
  if (!options_.firstDate.isValid())
    options_.firstDate = QDate(1970, 1, 1);
  if (!options_.lastDate.isValid() || options_.lastDate < options_.firstDate)
    options_.lastDate = std::max(options_.firstDate, options_.currentDate);
  setLayoutDirection(l10n_.textDirection());
  // The selected date is taken over as given; the range limits the displayed month alone.
  selectedDate_ = options_.initialDate;
  // An initial date outside the range shows the nearest month of the range.
  const int page = std::clamp(MonthGrid::monthDelta(options_.firstDate, options_.initialDate), 0,
                              MonthGrid::pageCount(options_.firstDate, options_.lastDate) - 1);
  displayedMonth_ = MonthGrid::monthForPage(options_.firstDate, page);
  // The pager and the toggle read the options, the displayed month and the localizations while
  // being built, so all of these must be set by now.
  pager_ = new MonthGridPager(this, this);
  toggle_ = new MonthGridToggle(this, this);
  ThemeContext::onChanged(this, [this] {
    toggle_->refresh();
    pager_->refreshColors();
    pager_->pages()->restyle();
    if (years_)
      years_->restyle();
  });
  // Fixed after the parts exist, because the resize handler lays them out. The zoom is read here
  // once.
  setFixedSize(sizeHint());
  showMode();
  announce(l10n_.formatFullDate(selectedDate_));
}

MonthGridPicker::~MonthGridPicker() {
  // A picker shown as a window of its own closes in QWidget's destructor,
  // after these members are gone: the focus leaving the pages then would
  // restyle them with localizations already destroyed. It closes first.
  if (isWindow() && isVisible())
    hide();
}

QSize MonthGridPicker::sizeHint() const {
  return {zoomedPx(kWidth), zoomedPx(kHeight)};
}

// Repeating the previous initial date changes nothing, so a host that passes the same value again
// does not undo the day picked since. The mode is kept and onDateChanged is not called.
void MonthGridPicker::setInitialDate(const QDate &date) {
  if (!date.isValid() || date == options_.initialDate)
    return;
  options_.initialDate = date;
  selectedDate_ = date;
  const int page = std::clamp(MonthGrid::monthDelta(options_.firstDate, date), 0,
                              MonthGrid::pageCount(options_.firstDate, options_.lastDate) - 1);
  displayedMonth_ = MonthGrid::monthForPage(options_.firstDate, page);
  pager_->pages()->jumpTo(page);
  // Needed even after the jump, which keeps the existing grid when the page is the same; the
  // selected day may still have moved within it.
  pager_->pages()->restyle();
  pager_->refreshArrows();
  toggle_->refresh();
  if (years_) {
    years_->restyle();
    years_->scrollToSelected();
  }
}

std::optional<QDate> MonthGridPicker::focusedDay() const {
  return pager_->pages()->focusedDay();
}

ZarizoButton *MonthGridPicker::modeToggleButton() const {
  return toggle_->button();
}

QString MonthGridPicker::modeToggleTitle() const {
  return toggle_->title();
}

double MonthGridPicker::modeToggleTurns() const {
  return toggle_->turns();
}

// Null in year mode, when the pager with its arrows is hidden.
ZarizoButton *MonthGridPicker::previousMonthButton() const {
  return mode_ == PickerMode::day ? pager_->previous() : nullptr;
}

ZarizoButton *MonthGridPicker::nextMonthButton() const {
  return mode_ == PickerMode::day ? pager_->next() : nullptr;
}

ZarizoButton *MonthGridPicker::dayButton(int day) const {
  auto *grid = pager_->pages()->current();
  return mode_ == PickerMode::day && grid ? grid->button(day) : nullptr;
}

QStringList MonthGridPicker::weekdayHeaders() const {
  auto *grid = pager_->pages()->current();
  return grid ? grid->headerTexts() : QStringList();
}

int MonthGridPicker::leadingBlankCount() const {
  auto *grid = pager_->pages()->current();
  return grid ? grid->blanks() : 0;
}

ZarizoButton *MonthGridPicker::yearButton(int year) const {
  return mode_ == PickerMode::year && years_ ? years_->button(year) : nullptr;
}

double MonthGridPicker::yearScrollOffset() const {
  // Turned back from pixels into logical units, the reverse of what scrollToSelected does.
  return years_ && mode_ == PickerMode::year ? years_->verticalScrollBar()->value() / appZoomFactor() : 0;
}

QWidget *MonthGridPicker::dayGridFocusArea() const {
  return pager_->pages();
}

bool MonthGridPicker::isPaging() const {
  return pager_->pages()->isAnimating();
}

void MonthGridPicker::toggleMode() {
  pickerTick();
  mode_ = mode_ == PickerMode::day ? PickerMode::year : PickerMode::day;
  showMode();
  announce(mode_ == PickerMode::day ? l10n_.formatMonthYear(selectedDate_) : l10n_.formatYear(selectedDate_));
}

// Brings the widgets in line with mode_, which the caller sets beforehand. It creates the years
// grid on entering year mode and drops it on leaving.
void MonthGridPicker::showMode() {
  toggle_->setMode(mode_);
  const bool day = mode_ == PickerMode::day;
  pager_->setVisible(day);
  if (day) {
    // Later: a year button's own tap may be what brought us here.
    if (years_) {
      // Hidden at once, since the deletion comes later; clearing the pointer makes the theme and
      // date updates skip the old grid.
      years_->hide();
      years_->deleteLater();
    }
    years_ = nullptr;
  } else if (!years_) {
    years_ = new MonthGridYears(this, this);
    // The grid needs its height before it is scrolled: the scroll bar's range, to which the
    // position is clamped, depends on it.
    layoutParts();
    years_->show();
    years_->scrollToSelected();
  }
  // The room for the title differs between the modes, as the space beside it is reserved in day
  // mode alone.
  toggle_->relayout();
  toggle_->raise();
}

void MonthGridPicker::showPreviousMonth() {
  // Steps count from where a running turn will end, so quick clicks add up: a second click while
  // turning from page 5 to 4 goes on to page 3.
  const int target = pager_->pages()->targetPage();
  if (MonthGrid::isFirstMonth(MonthGrid::monthForPage(options_.firstDate, target), options_.firstDate))
    return;
  pager_->pages()->animateTo(target - 1);
}

void MonthGridPicker::showNextMonth() {
  const int target = pager_->pages()->targetPage();
  if (MonthGrid::isLastMonth(MonthGrid::monthForPage(options_.firstDate, target), options_.lastDate))
    return;
  pager_->pages()->animateTo(target + 1);
}

// Called by the pages when a turn has ended. The title therefore keeps the old month during the
// slide.
void MonthGridPicker::onPageSettled(const QDate &month) {
  pager_->refreshArrows();
  if (month == displayedMonth_)
    return;
  displayedMonth_ = month;
  toggle_->refresh();
  // A day reached with the arrow keys lies in the new month and stays focused; one left behind by
  // an arrow button is dropped.
  pager_->pages()->dropFocusedDayOutside(month);
  pager_->pages()->restyle();
  announce(l10n_.formatMonthYear(month));
}

// Also called for the focused day by Return, Enter and Space. The range is not checked here.
void MonthGridPicker::selectDay(const QDate &day) {
  pager_->pages()->setFocusedDay(day);
  pickerTick();
  selectedDate_ = day;
  // setFocusedDay has already restyled the grid, but with the old selection; this second pass
  // shows the new one.
  pager_->pages()->restyle();
  // The host may close (and delete) the picker from the callback: nothing
  // of this runs after it.
  if (options_.onDateChanged)
    options_.onDateChanged(day);
}

// Moves to the tapped year and returns to the days. The selected date stays as it was and the host
// is not told.
void MonthGridPicker::selectYear(int year) {
  pickerTick();
  const QDate value = MonthGrid::yearTapValue(year, displayedMonth_, options_.firstDate, options_.lastDate);
  mode_ = PickerMode::day;
  // Set before the calls below, which read it. The jump does not report back, so the focused day,
  // arrows and title are refreshed one by one.
  displayedMonth_ = MonthGrid::firstOfMonth(value);
  pager_->pages()->jumpTo(MonthGrid::monthDelta(options_.firstDate, displayedMonth_));
  pager_->pages()->dropFocusedDayOutside(displayedMonth_);
  pager_->pages()->restyle();
  pager_->refreshArrows();
  toggle_->refresh();
  showMode();
}

// Keeps the text as the widget's accessible description and sends the change event when an
// accessibility client is active.
void MonthGridPicker::announce(const QString &text) {
  announcement_ = text;
  setAccessibleDescription(text);
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void MonthGridPicker::layoutParts() {
  const double z = appZoomFactor();
  pager_->setGeometry(rect());
  toggle_->setGeometry(0, 0, width(), qRound(46 * z));
  if (years_) {
    // 30 + 16 = 46 units, the height of the toggle's row, so the years begin right below it.
    const int top = qRound((30 + 16) * z);
    const int w = qRound((2 * 88 + 89) * z);
    years_->setGeometry((width() - w) / 2, top, w, height() - top);
  }
}

void MonthGridPicker::resizeEvent(QResizeEvent *) {
  layoutParts();
}

} // namespace zarizo

#include "moc_month_grid_picker.cpp"
