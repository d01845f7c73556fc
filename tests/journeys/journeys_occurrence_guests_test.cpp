// A new user adds a guest to one day of the sample's daily stand-up in the
// event popup, signed out, in a real window, answers "This event only", then
// opens that day again and adds a second guest: the day keeps one stand-up,
// now with both guests, and the other days keep the series' own.
#include "journey_world.h"

#include "calendar_grid.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/presentation/calendar_items/event_item_source.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/event_editor/event_editor_sections.h"
#include "features/calendar/presentation/screens/calendar_screen.h"

#include <QLineEdit>
#include <QScrollBar>

#include <map>

namespace zarizo::test {
namespace {

class OccurrenceGuestsJourney : public Journey {
protected:
  static constexpr int kEdited = 3; // the fourth day of the series

  struct Tile {
    QRect rect; // in window coordinates
    QDate day;
  };
  std::vector<Tile> standUpTiles(ZarizoCalendar &calendar) {
    std::vector<Tile> out;
    CalendarPage &p = calendar_grid::page(calendar);
    const PageFrame f = p.frame();
    const double z = calendarZoom();
    for (ItemPlacement *v : p.itemLayout().views()) {
      if (!v->rect || !v->appointment || v->appointment->subject != QStringLiteral("Stand-up"))
        continue;
      const QRectF r = v->rect->translated(f.rulerWidth, f.slotsTop() - f.scrollOffset);
      out.push_back(
          {QRect(calendar.mapTo(window_.get(), (r.topLeft() * z).toPoint()), (r.size() * z).toSize()),
           calendar_grid::dayOf(v->appointment->actualStartTime)});
    }
    return out;
  }
  // How many stand-ups each shown day draws, by days after the series' first.
  std::map<int, int> drawnDays(ZarizoCalendar &calendar, const QDate &first) {
    std::map<int, int> out;
    for (const Tile &t : standUpTiles(calendar))
      ++out[int(first.daysTo(t.day))];
    return out;
  }
  static std::string text(const std::map<int, int> &days) {
    std::string out;
    for (const auto &[day, count] : days)
      out += " " + std::to_string(day) + "x" + std::to_string(count);
    return out;
  }
  CalenderSimpleCreateWidget *shownPopup() {
    const QList<CalenderSimpleCreateWidget *> open = shown<CalenderSimpleCreateWidget>();
    return open.isEmpty() ? nullptr : open.back();
  }
  // The popup of the day's stand-up, opened with a click on its tile.
  CalenderSimpleCreateWidget *openDay(ZarizoCalendar &calendar, const QDate &day) {
    std::optional<Tile> tile;
    EXPECT_TRUE(waitFor([&] {
      for (const Tile &t : standUpTiles(calendar))
        if (t.day == day)
          tile = t;
      return tile.has_value();
    })) << describe();
    if (!tile)
      return nullptr;
    click(QPoint(tile->rect.left() + 8, tile->rect.top() + tile->rect.height() / 2));
    EXPECT_TRUE(waitFor([&] { return shownPopup() && shownPopup()->state().hasEvent(); })) << describe();
    settle(300);
    return shownPopup();
  }
  void addGuest(CalenderSimpleCreateWidget *popup, const QString &address) {
    ASSERT_NE(popup->guestEditor(), nullptr) << describe();
    QLineEdit *field = popup->guestEditor()->textField();
    ASSERT_EQ(field->placeholderText(), QStringLiteral("Add guest"));
    click(field);
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); })) << describe();
    type(address);
    key(Qt::Key_Return);
  }
  static QStringList guestsOf(const EventEntity &e) {
    QStringList out;
    for (const EventAttendeeEntity &a : e.attendees())
      out << a.email.value_or(QString());
    out.sort();
    return out;
  }
};

TEST_F(OccurrenceGuestsJourney, CalendarASecondGuestOnAChangedDayOfTheStandUpKeepsOneStandUpThatDay) {
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (screen = window_->findChild<CalendarScreen *>()) && screen->source().count() > 0; },
      8000));
  ZarizoCalendar &calendar = screen->calendar();
  auto controller = container_->read(calendarEventListControllerProvider(TabType::calendar));
  std::optional<EventEntity> series;
  ASSERT_TRUE(waitFor([&] {
    for (const EventRef &e : controller->events())
      if (e && e->eventId() == QStringLiteral("sample0standup"))
        series = *e;
    return series.has_value();
  })) << describe();
  const QDateTime seriesStart = series->startDate().toLocalTime();
  const QDate first = seriesStart.date();
  const QDate edited = first.addDays(kEdited);
  QScrollBar *bar = calendar_grid::page(calendar).verticalBar();
  bar->setValue(int((seriesStart.time().hour() - 1) * calendar_grid::page(calendar).frame().hourHeight() *
                    calendarZoom()));
  settle(200);
  const std::map<int, int> before = drawnDays(calendar, first);
  ASSERT_EQ(before.count(kEdited), 1u) << text(before);
  ASSERT_EQ(before.at(kEdited), 1) << text(before);

  auto changedDay = [&]() -> std::optional<EventEntity> {
    for (const EventRef &e : controller->events())
      if (e && !e->recurrence() && e->startDate().toLocalTime().date() == edited &&
          event_item_facts::subject(*e) == QStringLiteral("Stand-up"))
        return *e;
    return std::nullopt;
  };

  // The first guest, for this day only.
  CalenderSimpleCreateWidget *popup = openDay(calendar, edited);
  ASSERT_NE(popup, nullptr);
  addGuest(popup, QStringLiteral("solo@example.com"));
  QWidget *choice = nullptr;
  ASSERT_TRUE(waitFor([&] { return (choice = byText(QStringLiteral("This event only"))) != nullptr; }))
      << describe();
  click(choice);
  click(byText(QStringLiteral("OK")));
  ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Edit recurring event")); })) << describe();
  ASSERT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] { return drawnDays(calendar, first) == before; }))
      << "after the first guest:" << text(drawnDays(calendar, first));
  ASSERT_TRUE(changedDay()) << describe();
  const std::optional<QString> seriesLink = changedDay()->recurringEventId();
  const std::optional<QDateTime> plannedStart = changedDay()->originalStartTime();
  ASSERT_EQ(seriesLink, QStringLiteral("sample0standup"));
  ASSERT_TRUE(plannedStart);

  // The changed day again: a second guest.
  popup = openDay(calendar, edited);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->state().params().event);
  EXPECT_EQ(guestsOf(*popup->state().params().event), QStringList{QStringLiteral("solo@example.com")});
  addGuest(popup, QStringLiteral("duo@example.com"));
  const QStringList both{QStringLiteral("duo@example.com"), QStringLiteral("solo@example.com")};
  EXPECT_TRUE(waitFor([&] { return changedDay() && guestsOf(*changedDay()) == both; })) << describe();
  settle(600);
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] { return drawnDays(calendar, first) == before; }))
      << "drawn:" << text(drawnDays(calendar, first)) << " expected:" << text(before);
  ASSERT_TRUE(changedDay());
  EXPECT_EQ(guestsOf(*changedDay()), both);
  EXPECT_EQ(changedDay()->recurringEventId(), seriesLink);
  EXPECT_EQ(changedDay()->originalStartTime(), plannedStart);
  screenshot(QStringLiteral("calendar-standup-two-guests-one-day"));
}

} // namespace
} // namespace zarizo::test
