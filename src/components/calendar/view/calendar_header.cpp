/*
 * Works out the calendar's title text from the view and its dates, and shows it in a label inside
 * a button. Setting a header stores the new text, passes it to the label and then announces a name
 * change to accessibility clients. A mouse tap and an accessibility press end in the same tap
 * method, which runs the callback if one is set. The accessible interface comes from a factory
 * registered when the first header is built, and it takes its name from the widget.
 */
#include "components/calendar/view/calendar_header.h"

#include "components/calendar/model/calendar_date_ops.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/controls/button/zarizo_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace zarizo {
namespace {

// The language is fixed to "en", so month names do not follow the system locale.
QString format(WallTime date, const QString &pattern) {
  return CalendarViewOps::getLocalizedString(date, CalendarViewOps::getListFromString(pattern),
                                             QStringLiteral("en"));
}

QString monthAndYear(WallTime date) {
  return format(date, QStringLiteral("MMMM")) + QLatin1Char(' ') + QString::number(date.year());
}

// Read as a button named by the header's text; pressing it is the tap.
class HeaderInterface final : public QAccessibleWidget {
public:
  explicit HeaderInterface(CalendarHeaderView *header) : QAccessibleWidget(header, QAccessible::Button) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name)
      return header()->text();
    return QAccessibleWidget::text(t);
  }
  // The label inside only repeats the name.
  int childCount() const override { return 0; }
  // These lookups must agree with the zero count above, or a client could still reach the label by
  // index or position.
  QAccessibleInterface *child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QStringList actionNames() const override { return {pressAction()}; }
  // Actions other than press are dropped, not passed to the base class, which matches the single
  // name offered above.
  void doAction(const QString &action) override {
    if (action == pressAction())
      header()->tap();
  }
  // The month views draw no header: the empty strip is no button to read.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // Either condition is enough: a schedule without a date has empty text even when the strip has
    // height.
    if (header()->text().isEmpty() || header()->height() <= 0)
      s.invisible = true;
    return s;
  }

private:
  CalendarHeaderView *header() const { return static_cast<CalendarHeaderView *>(widget()); }
};

// Qt offers objects of other classes here too; returning null lets it try its other factories.
QAccessibleInterface *headerFactory(const QString &, QObject *object) {
  if (auto *header = qobject_cast<CalendarHeaderView *>(object))
    return new HeaderInterface(header);
  return nullptr;
}

} // namespace

QString CalendarHeaderView::headerText(CalendarView view, const std::vector<WallTime> &dates,
                                       std::optional<WallTime> scheduleDate) {
  switch (view) {
  case CalendarView::month:
  case CalendarView::timelineMonth:
    return QString();
  case CalendarView::schedule:
    return scheduleDate ? monthAndYear(*scheduleDate) : QString();
  case CalendarView::timelineWeek:
  case CalendarView::timelineWorkWeek: {
    if (dates.empty())
      return QString();
    // Relies on the dates being in ascending order. Only the last year is printed, so 30 December
    // 2024 to 5 January 2025 reads "30 Dec - 5 Jan 2025".
    const WallTime first = dates.front(), last = dates.back();
    const auto dayMonth = [](WallTime d) {
      return QString::number(d.day()) + QLatin1Char(' ') + format(d, QStringLiteral("MMM"));
    };
    return dayMonth(first) + QStringLiteral(" - ") + dayMonth(last) + QLatin1Char(' ') +
           QString::number(last.year());
  }
  // The first date decides the month: a week from 29 January to 4 February is titled January.
  default:
    return dates.empty() ? QString() : monthAndYear(dates.front());
  }
}

QString CalendarHeaderView::viewName(CalendarView view) {
  switch (view) {
  case CalendarView::day:
    return QStringLiteral("Day");
  case CalendarView::workWeek:
    return QStringLiteral("Work Week");
  case CalendarView::timelineDay:
    return QStringLiteral("Timeline Day");
  case CalendarView::timelineWeek:
    return QStringLiteral("Timeline Week");
  case CalendarView::timelineWorkWeek:
    return QStringLiteral("Timeline Work Week");
  case CalendarView::timelineMonth:
    return QStringLiteral("Timeline Month");
  case CalendarView::month:
    return QStringLiteral("Month");
  case CalendarView::schedule:
    return QStringLiteral("Schedule");
  default:
    return QStringLiteral("Week");
  }
}

WallTime CalendarHeaderView::tappedDate(CalendarView view, WallTime currentDate,
                                        const std::vector<WallTime> &visibleDates) {
  // A month grid may begin with days of the previous month, so the first visible date could name
  // the wrong one. With 15 March as the current date this gives 1 March.
  if (view == CalendarView::month)
    return WallTime::fromFields(currentDate.year(), currentDate.month(), 1);
  return visibleDates.empty() ? currentDate.midnight() : visibleDates.front().midnight();
}

CalendarHeaderView::CalendarHeaderView(QWidget *parent) : QWidget(parent), label_(new QLabel) {
  static const bool installed = [] {
    QAccessible::installFactory(headerFactory);
    return true;
  }();
  (void)installed;
  ZarizoButtonStyle style;
  style.padding = EdgeInsets::symmetric(5, 0);
  style.height = 0;
  button_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(false);
  button_->setChild(label_);
  button_->setOnTap([this] { tap(); });
  button_->setOnLongPress([this] {
    if (onLongPress_)
      onLongPress_();
  });
}

void CalendarHeaderView::setHeader(CalendarView view, const std::vector<WallTime> &visibleDates,
                                   std::optional<WallTime> scheduleDate, bool isRtl) {
  view_ = view;
  const QString text = headerText(view, visibleDates, scheduleDate);
  setLayoutDirection(isRtl ? Qt::RightToLeft : Qt::LeftToRight);
  // The view and layout direction are set before this return because they can change while the
  // text stays the same, as when going from day to week within one month.
  if (text == text_)
    return;
  text_ = text;
  label_->setText(text);
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void CalendarHeaderView::tap() {
  if (onTap_)
    onTap_();
}

} // namespace zarizo

#include "moc_calendar_header.cpp"
