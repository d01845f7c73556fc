/*
 * Lets a start or end time be typed as hour, minute and AM/PM, or picked from a list of
 * quarter-hour rows. DesktopTimeFieldState holds the three texts and the date-time they make,
 * DesktopTimeList works out the rows, and the list and field widgets show both. Keys go to nearly
 * invisible line edits; their edits, focus changes and arrow keys act on the state, and leaving a
 * part commits it. report() then repaints, moves the list's mark and calls the host, so the state
 * must be up to date before it runs. Once Enter or Escape ends the edit, closing_ stops the focus
 * loss from committing again.
 */
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/calendar/domain/event_entity.h"
#include "features/calendar/presentation/widgets/editor_controls.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zarizo {

namespace {
QString twoDigits(int n) {
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
// Rows and the selected time are compared for equality, so both must lie on whole minutes: 9:07:42
// would not match a 9:07 row.
QDateTime withoutSeconds(const QDateTime &value) {
  return QDateTime(value.date(), QTime(value.time().hour(), value.time().minute()), value.timeSpec());
}
} // namespace

DesktopTimeFieldState::DesktopTimeFieldState(QDateTime selected, QDateTime start, QDateTime end,
                                             bool isAllDay, bool isEndTime)
    : selected_(std::move(selected)), start_(std::move(start)), end_(std::move(end)), isAllDay_(isAllDay),
      isEndTime_(isEndTime) {
  writeParts();
}

// Midnight and noon both leave 0 from h % 12 and show as 12: 0:05 gives 12, 05, AM and 13:05 gives
// 01, 05, PM.
QString DesktopTimeFieldState::formatPart(const QDateTime &value, TimeFieldPart part) {
  const int h = value.time().hour();
  switch (part) {
  case TimeFieldPart::hour:
    return twoDigits(h % 12 == 0 ? 12 : h % 12);
  case TimeFieldPart::minute:
    return twoDigits(value.time().minute());
  case TimeFieldPart::meridiem:
    break;
  }
  return h < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
}

// Must follow a change of selected_ that the field should show, since the boxes paint parts_ and
// typedDateTime reads them back.
void DesktopTimeFieldState::writeParts() {
  for (TimeFieldPart part : {TimeFieldPart::hour, TimeFieldPart::minute, TimeFieldPart::meridiem})
    parts_[static_cast<int>(part)] = formatPart(selected_, part);
}

void DesktopTimeFieldState::setSelected(const QDateTime &selected) {
  selected_ = selected;
  writeParts();
}

// Changes the part's text alone; selected_ waits for a commit, so half-typed digits do not reach
// it.
void DesktopTimeFieldState::type(TimeFieldPart part, const QString &input) {
  QString text = input.left(2);
  if (part != TimeFieldPart::meridiem) {
    QString digits;
    for (QChar c : text)
      if (c.isDigit())
        digits += c;
    text = digits;
  }
  parts_[static_cast<int>(part)] = text;
}

bool DesktopTimeFieldState::isTypedOut(TimeFieldPart part) const {
  const QString &typed = text(part);
  if (part == TimeFieldPart::meridiem || typed.isEmpty())
    return false;
  if (typed.size() >= 2)
    return true;
  // A first digit of 0, 1 or 2 can still begin 09, 12 or 23, so the hour waits for a second one.
  return part == TimeFieldPart::hour && typed.front().digitValue() >= 3;
}

QDateTime DesktopTimeFieldState::leave(TimeFieldPart part) {
  QString &text = parts_[static_cast<int>(part)];
  switch (part) {
  // An hour of 24 or more is reduced modulo 12 and keeps its AM/PM, so 30 gives 06.
  case TimeFieldPart::hour:
    if (text.isEmpty())
      text = QStringLiteral("12");
    else if (text.toInt() > 12 && text.toInt() < 24) {
      // 15 becomes 03 and PM, whatever AM/PM showed before.
      text = twoDigits(text.toInt() - 12);
      parts_[static_cast<int>(TimeFieldPart::meridiem)] = QStringLiteral("PM");
    } else if (text.toInt() > 12)
      text = twoDigits(text.toInt() % 12);
    else if (text.size() == 1)
      text = QLatin1Char('0') + text;
    break;
  // Minutes past 59 wrap without a carry into the hour: 75 becomes 15.
  case TimeFieldPart::minute:
    if (text.isEmpty())
      text = QStringLiteral("00");
    else if (text.toInt() > 59)
      text = twoDigits(text.toInt() % 60);
    else if (text.size() == 1)
      text = QLatin1Char('0') + text;
    break;
  case TimeFieldPart::meridiem: {
    // A lone "a" or "p" reads as AM or PM, as "930p" does in any time field.
    QString upper = text.toUpper();
    if (upper == QStringLiteral("A") || upper == QStringLiteral("P"))
      upper += QLatin1Char('M');
    // Other text, or none, falls back to the AM or PM of the last committed value, so after
    // leaving the part exactly one of isAM and isPM holds.
    text = upper == QStringLiteral("AM") || upper == QStringLiteral("PM")
               ? upper
               : formatPart(selected_, TimeFieldPart::meridiem);
    break;
  }
  }
  return commit();
}

// A given value replaces selected_ but leaves the part texts alone; a caller that wants it shown
// also calls setSelected, as the list's callback does.
QDateTime DesktopTimeFieldState::commit(std::optional<QDateTime> given) {
  selected_ = given ? *given : typedDateTime();
  return selected_;
}

// Works on unfinished text too: an empty part counts as 0, and anything but PM reads as AM. The
// day comes from selected_, so typing a time does not change the date.
QDateTime DesktopTimeFieldState::typedDateTime() const {
  const int h = text(TimeFieldPart::hour).toInt();
  const bool pm = isPM();
  int hour = h;
  // 12 AM is hour 0 and 12 PM is hour 12; the other PM hours gain 12, so 3 PM is 15.
  if (h == 12)
    hour = pm ? 12 : 0;
  else if (pm)
    hour = h + 12;
  const int minute = text(TimeFieldPart::minute).toInt();
  // Half-typed text can run past the clock: 45 with PM makes 57, held at 23 here until leave()
  // turns the 45 into 09.
  return QDateTime(selected_.date(), QTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59)));
}

std::optional<QDateTime> DesktopTimeFieldState::step(TimeFieldPart part, bool up) {
  QString &hourText = parts_[0];
  QString &minuteText = parts_[1];
  QString &meridiem = parts_[2];
  const auto flip = [&meridiem] {
    meridiem = meridiem == QStringLiteral("AM") ? QStringLiteral("PM") : QStringLiteral("AM");
  };
  switch (part) {
  case TimeFieldPart::hour: {
    int h = hourText.toInt();
    // Turns within 1 to 12, from 12 up to 1 and from 1 down to 12, and leaves AM/PM as it is.
    h = up ? (h >= 12 ? 1 : h + 1) : (h <= 1 ? 12 : h - 1);
    hourText = twoDigits(h);
    return std::nullopt;
  }
  case TimeFieldPart::meridiem:
    flip();
    return std::nullopt;
  case TimeFieldPart::minute:
    break;
  }
  int m = minuteText.toInt();
  int h = hourText.toInt();
  if (up && m < 59) {
    minuteText = twoDigits(m + 1);
    return std::nullopt;
  }
  if (!up && m > 0) {
    minuteText = twoDigits(m - 1);
    return std::nullopt;
  }
  if (up) {
    minuteText = QStringLiteral("00");
    if (h == 11) {
      hourText = QStringLiteral("12");
      // Read before flip() changes the answer. 11:59 PM becomes 12:00 AM, which commit() places on
      // the old date, so a day is added; 11:59 AM becomes 12:00 PM on the same date.
      const bool toNextDay = isPM();
      flip();
      commit();
      if (toNextDay)
        selected_ = QDateTime(selected_.date().addDays(1), selected_.time());
      return selected_;
    }
    // 12:59 goes on to 1:00 in the same half of the day, so AM/PM is not flipped.
    hourText = twoDigits(h >= 12 ? 1 : h + 1);
    return std::nullopt;
  }
  minuteText = QStringLiteral("59");
  if (h == 12) {
    hourText = QStringLiteral("11");
    // The mirror case, also read before the flip: 12:00 AM goes back to 11:59 PM of the day
    // before, 12:00 PM to 11:59 AM of the same day.
    const bool toDayBefore = isAM();
    flip();
    commit();
    if (toDayBefore)
      selected_ = QDateTime(selected_.date().addDays(-1), selected_.time());
    return selected_;
  }
  hourText = twoDigits(h <= 1 ? 12 : h - 1);
  return std::nullopt;
}

QDateTime DesktopTimeFieldState::pickEndDate(const QDateTime &picked, int defaultDurationMinutes) {
  selected_ = picked;
  end_ = picked;
  // With a start of 10:00, an end picked at 9:00 and a default of 60 minutes, the start moves to
  // 8:00. An all-day start takes the picked value itself, and a start no later than the pick
  // stays.
  if (start_ > picked)
    start_ = isAllDay_ ? picked : picked.addSecs(-60LL * defaultDurationMinutes);
  writeParts();
  return selected_;
}

DesktopTimeList DesktopTimeList::build(bool isEndTime, const QDateTime &selected, const QDateTime &start,
                                       const QDateTime &end) {
  DesktopTimeList out;
  std::vector<QDateTime> times;
  // A day has 96 quarter hours; the selected time makes one more.
  times.reserve(97);
  // Here the rows count from the start and run a full 24 hours: a start at 22:10 offers 22:25,
  // 22:40 and so on up to 22:10 of the next day. The start itself is not offered.
  if (isEndTime && start.date() == end.date()) {
    const QDateTime from = withoutSeconds(start);
    for (int i = 1; i <= 96; ++i)
      times.push_back(from.addSecs(i * 15 * 60));
  } else {
    const QDate day = isEndTime ? end.date() : selected.date();
    for (int i = 0; i < 96; ++i)
      times.push_back(QDateTime(day, QTime(i / 4, (i % 4) * 15)));
  }
  const QDateTime current = withoutSeconds(selected);
  // A time off the steps gets its own row, such as 9:07 between 9:00 and 9:15. One that is on a
  // step is now in the list twice, and std::unique drops the second; it compares neighbours only,
  // so the sort has to come first.
  times.push_back(current);
  std::stable_sort(times.begin(), times.end());
  // A gap of a daylight-saving change can give the same instant twice.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  // current was added above, so the search finds it and the index is a valid row.
  out.selectedIndex = static_cast<int>(std::find(times.begin(), times.end(), current) - times.begin());
  out.times = std::move(times);
  return out;
}

// With rows 36 high, row 10 gives 288, which leaves two rows above it; rows 0 to 2 give 0.
int DesktopTimeList::scrollOffset(double rowHeight) const {
  return std::max(0, static_cast<int>((selectedIndex - 2) * rowHeight));
}

// An end before the start gives a negative count, which takes the first branch: -30 reads "-30m".
QString DesktopTimeList::durationText(qint64 minutes) {
  if (minutes < 60)
    return QString::number(minutes) + QLatin1Char('m');
  if (minutes % 60 == 0)
    return QString::number(minutes / 60) + QLatin1Char('h');
  return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) +
         QLatin1Char('m');
}

// --- list -------------------------------------------------------------------

CalendarDesktopTimeListSimpleCreate::CalendarDesktopTimeListSimpleCreate(
    bool isEndTime, QDateTime selected, QDateTime start, QDateTime end,
    std::function<void(const QDateTime &)> onChanged, QWidget *parent)
    : QAbstractScrollArea(parent), isEndTime_(isEndTime), selected_(std::move(selected)),
      start_(std::move(start)), end_(std::move(end)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("CalendarDesktopTimeListSimpleCreate"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves arrive only while a button is held, and the hover mark would not
  // follow the pointer.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  resetTimeList();
}

// The range is set before the value, because a scroll bar clamps a value to the range it has at
// that moment.
void CalendarDesktopTimeListSimpleCreate::resetTimeList() {
  list_ = DesktopTimeList::build(isEndTime_, selected_, start_, end_);
  updateRange();
  verticalScrollBar()->setValue(zoomedPx(list_.scrollOffset(kRowHeight)));
  viewport()->update();
}

// Uses the same height per row as paintEvent and rowAt, so the end of the scroll range meets the
// last painted row.
void CalendarDesktopTimeListSimpleCreate::updateRange() {
  const int total = zoomedPx(kRowHeight) * static_cast<int>(list_.times.size());
  verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(zoomedPx(kRowHeight) / 2);
}

void CalendarDesktopTimeListSimpleCreate::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  // Read first, since updateRange may clamp it. An offset of 0 counts as not placed yet and brings
  // the selected row into place; another one is kept as far as the new range allows.
  const int offset = verticalScrollBar()->value();
  updateRange();
  verticalScrollBar()->setValue(offset == 0 ? zoomedPx(list_.scrollOffset(kRowHeight)) : offset);
}

// The early return keeps the scroll position when a value the list has just reported comes back
// through the field's report().
void CalendarDesktopTimeListSimpleCreate::setSelected(const QDateTime &selected) {
  if (selected == selected_)
    return;
  selected_ = selected;
  resetTimeList();
}

// The range check also takes in the -1 that rowAt gives for a click below the last row.
void CalendarDesktopTimeListSimpleCreate::choose(int row) {
  if (row < 0 || row >= static_cast<int>(list_.times.size()))
    return;
  const QDateTime chosen = withoutSeconds(list_.times[row]);
  selected_ = chosen;
  resetTimeList();
  // The callback is copied before the popup is closed, in case that destroys the list; after it
  // only local values are used.
  auto report = onChanged_;
  OverlayRoute::maybePopOf(this);
  if (report)
    report(chosen);
}

// Scrolls as little as needed, up to the row's top or down to its bottom; a row in full view moves
// nothing.
void CalendarDesktopTimeListSimpleCreate::bringIntoView(int row) {
  const int rowH = zoomedPx(kRowHeight);
  QScrollBar *bar = verticalScrollBar();
  if (row * rowH < bar->value())
    bar->setValue(row * rowH);
  else if ((row + 1) * rowH > bar->value() + viewport()->height())
    bar->setValue((row + 1) * rowH - viewport()->height());
}

void CalendarDesktopTimeListSimpleCreate::keyPressEvent(QKeyEvent *event) {
  const int rows = static_cast<int>(list_.times.size());
  switch (event->key()) {
  case Qt::Key_Up:
  case Qt::Key_Down:
    if (rows > 0) {
      // Moves the mark and stops at either end. selected_ stays and onChanged_ is not called until
      // Enter goes through choose().
      list_.selectedIndex =
          std::clamp(list_.selectedIndex + (event->key() == Qt::Key_Up ? -1 : 1), 0, rows - 1);
      bringIntoView(list_.selectedIndex);
      viewport()->update();
      if (onMarked)
        onMarked(list_.times[std::size_t(list_.selectedIndex)]);
    }
    return;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    choose(list_.selectedIndex);
    return;
  default:
    // The base class does not accept keys it has no use for, so Escape travels up to the field's
    // keyPressEvent.
    QAbstractScrollArea::keyPressEvent(event);
  }
}

// Adds the scrolled distance to the viewport position: with rows of 36 pixels, a scroll of 72 and
// y at 40, 112 / 36 is row 3. The divisor is at least 1, so a tiny zoom cannot divide by zero.
int CalendarDesktopTimeListSimpleCreate::rowAt(const QPoint &pos) const {
  const int row = (pos.y() + verticalScrollBar()->value()) / std::max(1, zoomedPx(kRowHeight));
  return row >= 0 && row < static_cast<int>(list_.times.size()) ? row : -1;
}

void CalendarDesktopTimeListSimpleCreate::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const int rowH = zoomedPx(kRowHeight);
  const int top = verticalScrollBar()->value();
  const int first = top / std::max(1, rowH);
  // Counts in the row cut off at the bottom edge, but stops at the list's last one.
  const int last = std::min<int>(static_cast<int>(list_.times.size()) - 1,
                                 (top + viewport()->height()) / std::max(1, rowH));
  const QFont font = ThemeContext::bodyMedium().toFont(this->font());
  p.setFont(font);
  const int pad = zoomedPx(12);
  for (int i = first; i <= last; ++i) {
    const QRect r(0, i * rowH - top, viewport()->width(), rowH);
    const bool selected = i == list_.selectedIndex;
    if (selected || i == hovered_) {
      QColor fill = selected ? ThemeContext::primary() : ThemeContext::outlineVariant();
      fill.setAlphaF(selected ? 0.2 : 0.08);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(QRectF(r).adjusted(zoomed(4), zoomed(2), -zoomed(4), -zoomed(2)), zoomed(4),
                        zoomed(4));
    }
    p.setPen(selected ? ThemeContext::primary() : ThemeContext::onBackground());
    p.drawText(r.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter,
               EventEntity::getTimeForEditWithMinutes(list_.times[i]));
    if (isEndTime_) {
      // Measured from the start's whole minute, so a start of 10:00:30 still shows 90 minutes at
      // the 11:30 row.
      const qint64 minutes = withoutSeconds(start_).secsTo(list_.times[i]) / 60;
      p.setPen(ThemeContext::outlineVariant());
      p.drawText(r.adjusted(pad, 0, -pad, 0), Qt::AlignRight | Qt::AlignVCenter,
                 DesktopTimeList::durationText(minutes));
    }
  }
}

void CalendarDesktopTimeListSimpleCreate::mouseMoveEvent(QMouseEvent *event) {
  const int row = rowAt(event->position().toPoint());
  if (row != hovered_) {
    hovered_ = row;
    viewport()->update();
  }
  viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CalendarDesktopTimeListSimpleCreate::leaveEvent(QEvent *) {
  hovered_ = -1;
  viewport()->update();
}

void CalendarDesktopTimeListSimpleCreate::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton)
    choose(rowAt(event->position().toPoint()));
}

// --- field ------------------------------------------------------------------

namespace {
// One part of the typed time: its text painted over an invisible input.
class PartBox : public QWidget {
public:
  // Both callbacks are asked at each paint and the box keeps no copy, so a change of text or focus
  // needs an update(), which refreshTexts() gives.
  PartBox(double width, std::function<QString()> text, std::function<bool()> focused, QWidget *parent)
      : QWidget(parent), text_(std::move(text)), focused_(std::move(focused)) {
    setFixedSize(zoomedPx(width), zoomedPx(16));
    setCursor(Qt::IBeamCursor);
  }
  std::function<void()> onPress;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = focused_();
    if (on) {
      p.setPen(Qt::NoPen);
      p.setBrush(ThemeContext::primary());
      p.drawRoundedRect(QRectF(rect()), zoomed(4), zoomed(4));
    }
    QFont f = ThemeContext::bodyLarge().toFont(font());
    f.setStyleHint(QFont::Monospace);
    p.setFont(f);
    p.setPen(on ? ThemeContext::onPrimary() : ThemeContext::outlineVariant());
    p.drawText(rect(), Qt::AlignCenter, text_());
  }
  // The input has a single pixel to click on, so a press on the box is passed on to move the focus
  // there.
  void mousePressEvent(QMouseEvent *) override {
    if (onPress)
      onPress();
  }

private:
  std::function<QString()> text_;
  std::function<bool()> focused_;
};
} // namespace

CalendarDesktopTimeFieldSimpleCreate::CalendarDesktopTimeFieldSimpleCreate(
    QDateTime selectedDateTime, bool isAllDay, bool isEndTime, QDateTime startDateTime, QDateTime endDateTime,
    std::function<void(const QDateTime &)> onChanged, QWidget *parent)
    : QWidget(parent), state_(selectedDateTime, startDateTime, endDateTime, isAllDay, isEndTime),
      onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("CalendarDesktopTimeFieldSimpleCreate"));
  setFixedHeight(zoomedPx(240));
  // Tab from the list goes on to the editor's next control, as from a
  // field's drop-down list.
  setProperty(kTabLeavesPopupProperty, true);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *top = new QWidget(this);
  auto *row = new QHBoxLayout(top);
  row->setContentsMargins(zoomedPx(12), zoomedPx(11), zoomedPx(12), zoomedPx(11));
  row->setSpacing(0);
  const TimeFieldPart parts[] = {TimeFieldPart::hour, TimeFieldPart::minute, TimeFieldPart::meridiem};
  for (TimeFieldPart part : parts) {
    const int i = static_cast<int>(part);
    auto *input = new QLineEdit(top);
    input->setObjectName(QStringLiteral("timePart%1").arg(i));
    input->setMaxLength(2);
    // The AM/PM input takes any two characters; leave() decides what they mean.
    if (part != TimeFieldPart::meridiem)
      input->setValidator(
          new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), input));
    // Typing goes to the input; the box paints what it holds.
    input->setFixedSize(1, 1);
    // A hidden widget cannot hold the keyboard focus, so the input stays shown, tiny and
    // transparent.
    input->setStyleSheet(QStringLiteral("background: transparent; border: none; color: transparent;"));
    input->installEventFilter(this);
    // textEdited comes from the user's edits and not from clear(), so emptying an input on focus
    // does not blank its part. Typing 930: the 9 completes the hour, which is left as 09, and 30
    // then fills the minutes and moves on to AM/PM.
    connect(input, &QLineEdit::textEdited, this, [this, part](const QString &text) {
      state_.type(part, text);
      refreshTexts();
      markTyped();
      // A full hour goes on to the minutes, full minutes to AM/PM; leaving
      // the part completes and reports it.
      if (state_.isTypedOut(part))
        focusPart(part == TimeFieldPart::hour ? TimeFieldPart::minute : TimeFieldPart::meridiem);
    });
    inputs_[i] = input;
    auto *box = new PartBox(
        part == TimeFieldPart::meridiem ? 22 : 17, [this, part] { return state_.text(part); },
        [input] { return input->hasFocus(); }, top);
    box->onPress = [this, part] { focusPart(part); };
    boxes_[i] = box;
    input->move(box->pos());
    if (part == TimeFieldPart::minute) {
      auto *colon = makeEditorLabel(QStringLiteral(":"), ThemeContext::outlineVariant(), false, top);
      row->addWidget(colon);
    }
    if (part == TimeFieldPart::meridiem)
      row->addSpacing(zoomedPx(2));
    row->addWidget(box);
  }
  row->addStretch(1);
  if (isEndTime) {
    // state_ is read when this function runs, so the picker starts from the value selected at that
    // time.
    dateButton_ = new EditorDropdownField(
        EventEntity::getDateForEditSimple(state_.selectedDateTime()),
        [this] {
          InlineDateTimePicker::Options o;
          o.type = InlineDateTimePickerType::date;
          o.value = state_.selectedDateTime();
          o.backgroundColor =
              ThemeContext::isDarkMode() ? ThemeContext::inversePrimary() : ThemeContext::scrim();
          o.onChanged = [this](const QDateTime &picked) { pickEndDate(picked); };
          return static_cast<QWidget *>(new InlineDateTimePicker(std::move(o)));
        },
        296.0, 300.0, top);
    dateButton_->setObjectName(QStringLiteral("endDate"));
    dateButton_->setFixedWidth(zoomedPx(96));
    dateButton_->setFixedHeight(zoomedPx(24));
    row->addWidget(dateButton_);
  }
  column->addWidget(top);
  auto *line = makeEditorDivider(this, 0.5);
  column->addWidget(line);
  list_ = new CalendarDesktopTimeListSimpleCreate(
      isEndTime, state_.selectedDateTime(), state_.startDateTime(), state_.endDateTime(),
      [this](const QDateTime &v) {
        // commit() takes the exact value and setSelected() writes its part texts; both come before
        // report(), which only repaints what the state holds.
        state_.commit(v);
        state_.setSelected(v);
        report(v);
      },
      this);
  // The typed time shows the row Enter would pick.
  list_->onMarked = [this](const QDateTime &marked) {
    // The host is not told here: moving the mark changes what the field shows, and Enter reports
    // the row.
    state_.setSelected(marked);
    refreshTexts();
  };
  column->addWidget(list_, 1);
}

void CalendarDesktopTimeFieldSimpleCreate::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), ThemeContext::isDarkMode() ? ThemeContext::inversePrimary() : ThemeContext::scrim());
}

void CalendarDesktopTimeFieldSimpleCreate::refreshTexts() {
  for (auto &box : boxes_)
    if (box)
      box->update();
}

void CalendarDesktopTimeFieldSimpleCreate::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The keys go to the list as it opens: the arrows move through it at once.
  if (!shownOnce_ && list_) {
    // Later shows leave the focus where it is.
    shownOnce_ = true;
    list_->setFocus(Qt::PopupFocusReason);
  }
}

void CalendarDesktopTimeFieldSimpleCreate::keyPressEvent(QKeyEvent *event) {
  // Escape from the list or a part goes on to the popup, which closes.
  if (event->key() == Qt::Key_Escape)
    discard();
  // Ignoring the event passes it to the parent widget, whatever the key.
  event->ignore();
}

// Follows typing without committing or telling the host. A time between the steps gets its own row
// as the list rebuilds, and an invalid date-time leaves the list as it was.
void CalendarDesktopTimeFieldSimpleCreate::markTyped() {
  const QDateTime typed = state_.typedDateTime();
  if (list_ && typed.isValid())
    list_->setSelected(typed);
}

// Must run before the popup's closing takes the focus away. Nothing sets the flag back, so from
// here on a part that loses focus reports nothing.
void CalendarDesktopTimeFieldSimpleCreate::discard() {
  closing_ = true;
}

// Expects state_ to hold the value already. The host is called last; if it passes the same value
// back, setSelectedDateTime returns at once and the round ends.
void CalendarDesktopTimeFieldSimpleCreate::report(const QDateTime &value) {
  refreshTexts();
  if (list_)
    list_->setSelected(value);
  if (onChanged_)
    onChanged_(value);
}

// Has a side effect: the part that loses the focus gets a FocusOut, on which eventFilter completes
// and reports it.
void CalendarDesktopTimeFieldSimpleCreate::focusPart(TimeFieldPart part) {
  if (QLineEdit *input = inputs_[static_cast<int>(part)])
    input->setFocus(Qt::MouseFocusReason);
}

void CalendarDesktopTimeFieldSimpleCreate::setSelectedDateTime(const QDateTime &value) {
  if (value == state_.selectedDateTime())
    return;
  state_.setSelected(value);
  // Clearing does not emit textEdited, so the part texts just written to state_ remain.
  for (auto &input : inputs_)
    if (input)
      input->clear();
  refreshTexts();
  if (list_)
    list_->setSelected(value);
}

void CalendarDesktopTimeFieldSimpleCreate::pickEndDate(const QDateTime &picked) {
  // 60 minutes stand in when the signed-in user has no default length.
  const int duration = editorSignedInUser().defaultDurationInMinutes.value_or(60);
  const QDateTime value = state_.pickEndDate(picked, duration);
  if (dateButton_) {
    // The label is the field's own; rebuild it by swapping the text.
    if (auto *label = dateButton_->findChild<QLabel *>(QStringLiteral("dropdownLabel")))
      label->setText(EventEntity::getDateForEditSimple(value));
  }
  report(value);
}

bool CalendarDesktopTimeFieldSimpleCreate::eventFilter(QObject *watched, QEvent *event) {
  int index = -1;
  for (int i = 0; i < 3; ++i)
    if (inputs_[i] == watched)
      index = i;
  if (index < 0)
    return QWidget::eventFilter(watched, event);
  const auto part = static_cast<TimeFieldPart>(index);
  switch (event->type()) {
  // The text in state_ remains, so the box goes on showing it, and leaving without typing commits
  // it as it stood.
  case QEvent::FocusIn:
    // Typing starts afresh in a part that takes the focus.
    inputs_[index]->clear();
    refreshTexts();
    break;
  case QEvent::FocusOut:
    if (!closing_)
      report(state_.leave(part));
    break;
  case QEvent::KeyPress: {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
      // Before the input sees it: the popup it goes on to closes.
      discard();
      return false;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      report(state_.leave(part));
      // Set before the popup closes: the input then loses the focus, and its FocusOut would
      // otherwise commit and report a second time.
      closing_ = true;
      OverlayRoute::maybePopOf(this);
      return true;
    }
    // A held Up or Down is swallowed, so each press makes one step; other repeated keys go on to
    // the input.
    if (key->isAutoRepeat())
      return key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      // A value comes back only when the minutes carry across 11 and 12. After any other step the
      // boxes and the list's mark follow, and the host hears of it when the part is left.
      if (std::optional<QDateTime> committed = state_.step(part, key->key() == Qt::Key_Up))
        report(*committed);
      refreshTexts();
      markTyped();
      return true;
    }
    if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Left) {
      // Adding 2 modulo 3 steps left without a negative index: Left from the hour gives 2, AM/PM,
      // and Right from AM/PM returns to the hour.
      const int next = key->key() == Qt::Key_Right ? (index + 1) % 3 : (index + 2) % 3;
      focusPart(static_cast<TimeFieldPart>(next));
      return true;
    }
    break;
  }
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace zarizo

#include "moc_calendar_desktop_time_field.cpp"
