// Renders the schedule list light and dark, left to right and right to
// left: around today with all-day, long and short items, a week with a
// month header inside it, and a tall row scrolled half out with its day
// label held at the top. PNGs under ui-screens/calendar-schedule.
#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/view/schedule_list.h"
#include "support/test_env.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// Pictures the schedule list at three scroll positions in four combinations of theme and
// direction. SetUp expands the sample appointments into records, builds a list with a fixed clock
// and hands it a pointer to those records. A test then resets the list to a date, scrolls it by
// some pixels and saves what is visible. Apart from checking that the file was written, the result
// is left to the eye.
WallTime day(int m, int d, int h = 0, int mi = 0) {
  return WallTime::fromFields(2025, m, d, h, mi);
}

AppointmentItemSource sampleSource() {
  AppointmentItemSource s;
  const auto add = [&](WallTime a, WallTime b, const char *title, quint32 color, bool allDay = false,
                       const char *rule = "") {
    s.appointments.emplace_back(a, b, allDay, QString::fromLatin1(title), color, QString::fromLatin1(rule),
                                noExceptionDates(), QString(), QString::fromLatin1(title));
  };
  // Eight Mondays from 10 March to 28 April, which puts items into weeks that would otherwise be
  // empty.
  add(day(3, 10, 9), day(3, 10, 9, 30), "Standup", 0xFF1E88E5, false, "FREQ=WEEKLY;COUNT=8");
  add(day(3, 11, 13), day(3, 11, 16), "Long review", 0xFF8E24AA);
  add(day(3, 12), day(3, 12), "Company holiday", 0xFF3949AB, true);
  add(day(3, 13, 23), day(3, 14, 1), "Late release", 0xFF00897B);
  // A timed event over three days, from the 14th at 8:00 to the 16th at 18:00, unlike the holiday
  // above, which is flagged all-day.
  add(day(3, 14, 8), day(3, 16, 18), "Offsite", 0xFFD81B60);
  add(day(3, 31, 10), day(3, 31, 11), "Quarter close", 0xFFFB8C00);
  add(day(4, 2, 15), day(4, 2, 16), "April kickoff", 0xFF43A047);
  // Starts are 30 minutes apart and each interview lasts 1500 seconds, or 25 minutes, so none
  // overlap. The last one runs from 13:30 to 13:55, and together they make one very tall day.
  for (int i = 0; i < 12; ++i)
    add(day(3, 19, 8).plusSeconds(i * 1800LL), day(3, 19, 8).plusSeconds(i * 1800LL + 1500), "Interview",
        0xFF546E7A);
  return s;
}

struct Variant {
  const char *name;
  bool dark;
  bool rtl;
};

// GoogleTest uses this to name the parameter in its messages, and finds it through the namespace
// of Variant.
void PrintTo(const Variant &v, std::ostream *os) {
  *os << v.name;
}

// A thin rule with the month's name over the week that follows.
struct MonthRule : AppointmentTile {
  QString name;
  QColor colour;
  void paint(QPainter &p, const QRectF &r) const override {
    p.setPen(QPen(colour, 1));
    p.drawLine(QPointF(r.left() + 44, r.top()), QPointF(r.right() - 12, r.top()));
    QFont f = p.font();
    // A size in pixels keeps the label the same on displays with different resolutions.
    f.setPixelSize(10);
    p.setFont(f);
    p.drawText(QRectF(r.right() - 160, r.top() + 2, 140, 14), Qt::AlignRight | Qt::AlignVCenter, name);
  }
};

class ScheduleScreens : public ::testing::TestWithParam<Variant> {
protected:
  static void SetUpTestSuite() { QDir().mkpath(test::screenDir(QStringLiteral("calendar-schedule"))); }

  void SetUp() override {
    records_ = AppointmentOps::generateCalendarItems(source_, QString());
    // Now is pinned to 12 March at 10:00, so the day marked as today does not depend on when the
    // test runs.
    list_ = std::make_unique<ScheduleList>([] { return day(3, 12, 10); });
    ScheduleLook look;
    look.dark = GetParam().dark;
    look.onSurface = look.dark ? QColor(0xE6, 0xE1, 0xE5) : QColor(0x1C, 0x1B, 0x1F);
    list_->setLook(look);
    list_->setRtl(GetParam().rtl);
    // 7 is Sunday, which makes 30 March the first day of its week. The month header test depends
    // on that.
    list_->setFirstDayOfWeek(7);
    const QColor rule = look.dark ? QColor(0x93, 0x8F, 0x99) : QColor(0x79, 0x74, 0x7E);
    // The colour is captured by value because the builder is called after SetUp has returned.
    list_->setMonthHeaderBuilder([rule](const ScheduleMonthLabelInfo &info) {
      auto tile = std::make_unique<MonthRule>();
      tile->name =
          CalendarViewOps::getFormattedString(info.date, QStringLiteral("MMMM"), QStringLiteral("en"));
      tile->colour = rule;
      return tile;
    });
    list_->resize(900, 640);
    list_->setRecords(&records_);
  }

  void save(const char *what) {
    QImage image(list_->size(), QImage::Format_ARGB32_Premultiplied);
    // The list's own background is not drawn by DrawChildren, so the theme's surface colour goes
    // in first.
    image.fill(GetParam().dark ? QColor(0x1C, 0x1B, 0x1F) : QColor(Qt::white));
    QPainter painter(&image);
    list_->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    const QString name = QStringLiteral("%1/%2-%3.png")
                             .arg(test::screenDir(QStringLiteral("calendar-schedule")),
                                  QString::fromLatin1(what), QString::fromLatin1(GetParam().name));
    EXPECT_TRUE(image.save(name)) << name.toStdString();
  }

  AppointmentItemSource source_ = sampleSource();
  std::vector<CalendarItem> records_;
  // Declared after records_, so it is destroyed first. The list was given a pointer to that
  // vector, which must outlive it.
  std::unique_ptr<ScheduleList> list_;
};

TEST_P(ScheduleScreens, AroundToday) {
  list_->reset(day(3, 12));
  // A negative distance scrolls back, so some of what comes before the 12th is in the picture as
  // well.
  list_->scrollBy(-120);
  save("schedule-today");
}

TEST_P(ScheduleScreens, MonthHeaderInsideAWeek) {
  // The week from Sunday 30 March to 5 April contains the 1st of April, so the new month's header
  // falls between two of its days.
  list_->reset(day(3, 30));
  list_->scrollBy(-60);
  save("schedule-month-inside-week");
}

TEST_P(ScheduleScreens, StickyLabelMidScroll) {
  list_->reset(day(3, 19));
  // Into the middle of the day of twelve interviews.
  list_->scrollBy(260);
  save("schedule-sticky");
}

INSTANTIATE_TEST_SUITE_P(Looks, ScheduleScreens,
                         ::testing::Values(Variant{"light-ltr", false, false},
                                           Variant{"dark-ltr", true, false},
                                           Variant{"light-rtl", false, true},
                                           Variant{"dark-rtl", true, true}),
                         [](const auto &info) {
                           // Test names may not contain hyphens, so they become underscores; the
                           // picture names are not affected.
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

} // namespace
} // namespace zarizo
