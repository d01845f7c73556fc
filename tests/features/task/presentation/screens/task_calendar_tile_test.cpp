// Home calendar tiles as painted pixels: fills, borders, stripes and texts
// for each state of an item, and the hit areas the taps use.
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/calendar_items/appointment_tile_look.h"
#include "features/task/presentation/calendar_items/event_backed_linked_event.h"
#include "features/task/presentation/screens/task_calendar_tile.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <optional>
#include <set>

namespace zarizo {
namespace task_tile_test {

TEST(TaskCalendarTileColors, PaleAndDarkColours) {
  const struct {
    const char *name;
    QColor color;
    bool dark;
    double baseValue, fillAlpha, accentValue;
  } cases[] = {
      {"pale is darkened in the light theme", QColor::fromHsvF(0.5, 0.3, 0.8), false, 0.7, 0.15, 0.7},
      {"grey is darkened further", QColor::fromHsvF(0.5, 0.1, 0.6), false, 0.5, 0.15, 0.5},
      {"strong colours stay", QColor::fromHsvF(0.5, 0.8, 0.9), false, 0.9, 0.15, 0.9},
      {"dark colour in the dark theme", QColor::fromHsvF(0.5, 0.8, 0.5), true, 0.5, 0.3, 0.9},
      {"pale colour in the dark theme stays", QColor::fromHsvF(0.5, 0.3, 0.8), true, 0.8, 0.15, 0.8},
  };
  for (const auto &c : cases) {
    const TileColors colors = tileColors(c.color, c.dark, false);
    EXPECT_NEAR(colors.base.valueF(), c.baseValue, 0.01) << c.name;
    EXPECT_NEAR(colors.fill.alphaF(), c.fillAlpha, 0.01) << c.name;
    EXPECT_NEAR(colors.accent.valueF(), c.accentValue, 0.01) << c.name;
  }
  EXPECT_NEAR(tileColors(Qt::red, false, false).text.valueF(), 0.3, 0.01);
  EXPECT_NEAR(tileColors(Qt::red, true, true).text.hsvSaturationF(), 0.1, 0.01);
  EXPECT_NEAR(tileColors(Qt::red, true, false).text.hsvSaturationF(), 0.2, 0.01);
}

// A tile painted alone on white.
QImage paint(const TaskTileFacts &facts, QSize size, double visibleHeight = 1e6) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  TaskCalendarTile(facts, visibleHeight, false).paint(painter, QRectF(QPointF(0, 0), size));
  return image;
}

TaskTileFacts facts(bool isEvent) {
  TaskTileFacts f;
  f.isEvent = isEvent;
  f.color = QColor(0x1e, 0x88, 0xe5);
  f.title = QStringLiteral("Design review with the whole team");
  f.startTime = QStringLiteral("10 AM");
  f.timeLine = f.startTime;
  return f;
}

// Pixels that are neither white nor the tile's fill: text, marks, borders.
int inkIn(const QImage &image, const QRect &area, QRgb fill) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (p != qRgb(255, 255, 255) &&
          qAbs(qRed(p) - qRed(fill)) + qAbs(qGreen(p) - qGreen(fill)) + qAbs(qBlue(p) - qBlue(fill)) > 24)
        ++count;
    }
  return count;
}

TEST(TaskCalendarTilePaint, DeclinedInvitationTentativeAndPlain) {
  const QSize size(160, 60);
  const QRgb fill = paint(facts(true), size).pixel(80, 55);
  TaskTileFacts declined = facts(true);
  declined.declined = true;
  const QImage d = paint(declined, size);
  // No fill inside, a border in the calendar colour at the edge, no bar.
  EXPECT_EQ(d.pixel(80, 55), qRgb(255, 255, 255));
  EXPECT_NE(d.pixel(80, 0), qRgb(255, 255, 255));
  EXPECT_NE(fill, qRgb(255, 255, 255));

  TaskTileFacts invitation = facts(true);
  invitation.awaitingAnswer = true;
  const QImage i = paint(invitation, size);
  EXPECT_NE(i.pixel(80, 0), i.pixel(80, 55)) << "bordered";

  TaskTileFacts tentative = facts(true);
  tentative.tentative = true;
  tentative.title.clear();
  tentative.startTime.clear();
  const QImage t = paint(tentative, size);
  // Stripes: the fill alternates along a row.
  std::set<QRgb> shades;
  for (int x = 20; x < 140; ++x)
    shades.insert(t.pixel(x, 45));
  EXPECT_GE(shades.size(), 2u);

  // A plain task has no bar: the left edge shows the fill.
  const QImage plain = paint(facts(false), size);
  const QImage event = paint(facts(true), size);
  EXPECT_NE(plain.pixel(2, 55), event.pixel(2, 55));
}

TEST(TaskCalendarTilePaint, ShortTilesShowNoTextAndTallOnesAddTheTime) {
  const TaskTileFacts f = facts(true);
  const QImage tiny = paint(f, QSize(160, 10));
  const QRgb fill = tiny.pixel(150, 5);
  EXPECT_EQ(inkIn(tiny, QRect(8, 0, 140, 10), fill), 0);
  const TaskTileLayout low = taskTileLayout(f, QSizeF(160, 20), 1e6);
  const TaskTileLayout high = taskTileLayout(f, QSizeF(160, 60), 1e6);
  EXPECT_FALSE(low.tooShort);
  EXPECT_FALSE(low.showTime);
  EXPECT_TRUE(high.showTime);
  // The height left in the view limits it too.
  EXPECT_TRUE(taskTileLayout(f, QSizeF(160, 60), 5).tooShort);
}

TEST(TaskCalendarTilePaint, TitlesBreakTheSameWhenPaintedAgain) {
  // Narrow tiles break the title over lines, the wide one cuts it with an
  // ellipsis; painted again (with the measures kept from the first time),
  // in the other order, each shows the same pixels.
  TaskTileFacts f = facts(false);
  f.title = QStringLiteral("Quarterly planning notes for the kept measures");
  const QSize sizes[] = {{24, 140}, {40, 140}, {70, 90}, {160, 40}};
  std::vector<QImage> first;
  for (const QSize &size : sizes)
    first.push_back(paint(f, size));
  for (int i = static_cast<int>(std::size(sizes)) - 1; i >= 0; --i)
    EXPECT_EQ(paint(f, sizes[i]), first[static_cast<std::size_t>(i)]) << sizes[i].width();
  // Its start alone fits the wide tile uncut: a measure of its own.
  TaskTileFacts other = f;
  other.title = QStringLiteral("Quarterly planning");
  EXPECT_NE(paint(other, sizes[3]), first[3]);
}

// A tile painted in bands of rows (as a scrolling cache adds them) shows
// in each band the pixels of the whole tile: the lines and marks it leaves
// out there would not have shown.
TEST(TaskCalendarTilePaint, APaintInBandsShowsThePixelsOfTheWholeTile) {
  struct Case {
    const char *name;
    TaskTileFacts facts;
    QSize size;
  };
  TaskTileFacts task = facts(false);
  task.location = QStringLiteral("Room 4");
  TaskTileFacts event = facts(true);
  event.location = QStringLiteral("Main hall");
  TaskTileFacts allDay = facts(false);
  allDay.allDay = true;
  TaskTileFacts month = facts(false);
  month.monthType = true;
  const Case cases[] = {{"task", task, {80, 150}},
                        {"event", event, {160, 120}},
                        {"all-day", allDay, {160, 20}},
                        {"month", month, {160, 60}}};
  const auto painted = [](const TaskTileFacts &f, QSize size, std::optional<QRectF> band) {
    QImage image(size + QSize(20, 20), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(10.5, 10.25);
    if (band)
      painter.setClipRect(*band);
    TaskCalendarTile(f, 1e6, false).paint(painter, QRectF(QPointF(0, 0), size));
    return image;
  };
  for (const Case &c : cases) {
    const QImage whole = painted(c.facts, c.size, std::nullopt);
    QImage banded(whole.size(), whole.format());
    banded.fill(Qt::transparent);
    QPainter join(&banded);
    for (double top = -3.3; top < c.size.height() + 5; top += 7.7) {
      const QImage part = painted(c.facts, c.size, QRectF(-10, top, c.size.width() + 20, 7.7));
      join.save();
      join.translate(10.5, 10.25);
      join.setClipRect(QRectF(-10, top, c.size.width() + 20, 7.7));
      join.resetTransform();
      join.setCompositionMode(QPainter::CompositionMode_Source);
      join.drawImage(0, 0, part);
      join.restore();
    }
    join.end();
    EXPECT_EQ(banded, whole) << c.name;
  }
}

TEST(TaskCalendarTileLayout, CheckBoxesAndJoinButtons) {
  TaskTileFacts task = facts(false);
  EXPECT_TRUE(taskTileLayout(task, QSizeF(160, 60), 1e6).checkbox.has_value());
  EXPECT_FALSE(taskTileLayout(facts(true), QSizeF(160, 60), 1e6).checkbox.has_value());
  const struct {
    const char *link;
    QSizeF size;
    bool button;
  } cases[] = {
      {"https://meet.example.com/abc", {160, 60}, true},  {"http://meet.example.com/abc", {160, 60}, true},
      {"javascript:alert(1)", {160, 60}, false},          {"file:///etc/passwd", {160, 60}, false},
      {"zoommtg://join?confno=1", {160, 60}, false},      {"https://meet.example.com/abc", {100, 60}, false},
      {"https://meet.example.com/abc", {160, 32}, false},
  };
  for (const auto &c : cases) {
    TaskTileFacts event = facts(true);
    event.conferenceLink = QString::fromLatin1(c.link);
    EXPECT_EQ(taskTileLayout(event, c.size, 1e6).conference.has_value(), c.button)
        << c.link << " " << c.size.width() << "x" << c.size.height();
  }
}

// An item of the event list as the home calendar holds it: a task whose
// linked event is the event itself.
TaskEntity eventTask(const char *title, const char *start) {
  const Json json{{"id", "e1"},
                  {"summary", title},
                  {"start", {{"dateTime", start}}},
                  {"end", {{"dateTime", "2025-03-06T18:00:00Z"}}}};
  const CalendarEntity calendar = CalendarEntity::fromJson(Json{{"id", "cal"},
                                                                {"name", "Cal"},
                                                                {"email", "me@example.com"},
                                                                {"background_color", "#0078d4"},
                                                                {"foreground_color", ""},
                                                                {"type", "google"}});
  TaskEntity t;
  t.id = QStringLiteral("e1");
  t.linkedEvent = std::make_shared<EventBackedLinkedEvent>(
      EventEntity(GcalEvent::fromJson(json), std::nullopt, calendar, CalendarEntityType::google));
  return t;
}

// The kept facts of an event's tile are those taskTileFacts finds, for the
// same linked event and time only: a new linked event (the list's next
// fill), another drawn time, a plain task changed in place or an emptied
// memo find them again.
TEST(TaskTileFactsMemoTest, KeepsAnEventsFactsForItsLinkedEventAndTime) {
  const auto same = [](const std::optional<TaskTileFacts> &a, const std::optional<TaskTileFacts> &b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->isEvent == b->isEvent && a->title == b->title && a->startTime == b->startTime &&
                   a->color == b->color && a->spansDays == b->spansDays));
  };
  TaskTileFactsMemo memo;
  const QDateTime day(QDate(2025, 3, 6), QTime(0, 0));
  const TaskEntity event = eventTask("Standup", "2025-03-06T14:00:00Z");
  const std::optional<TaskTileFacts> first = memo.factsOf(event, day, false);
  ASSERT_TRUE(first && first->isEvent);
  EXPECT_EQ(first->title, QStringLiteral("Standup"));
  EXPECT_TRUE(same(first, taskTileFacts(event, day, false)));
  EXPECT_TRUE(same(memo.factsOf(event, day, false), first));
  EXPECT_EQ(memo.size(), 1u);

  const TaskEntity renamed = eventTask("Retro", "2025-03-06T15:30:00Z");
  EXPECT_TRUE(same(memo.factsOf(renamed, day, false), taskTileFacts(renamed, day, false)));
  EXPECT_EQ(memo.factsOf(renamed, day, false)->title, QStringLiteral("Retro"));
  EXPECT_TRUE(same(memo.factsOf(event, day.addDays(1), false), taskTileFacts(event, day.addDays(1), false)));
  EXPECT_EQ(memo.size(), 3u);

  TaskEntity plain;
  plain.id = QStringLiteral("t1");
  plain.storedTitle = QStringLiteral("Write notes");
  plain.storedStartAt = QDateTime(QDate(2025, 3, 6), QTime(9, 0));
  plain.storedEndAt = QDateTime(QDate(2025, 3, 6), QTime(10, 0));
  EXPECT_EQ(memo.factsOf(plain, day, false)->title, QStringLiteral("Write notes"));
  plain.storedTitle = QStringLiteral("Send notes");
  EXPECT_EQ(memo.factsOf(plain, day, false)->title, QStringLiteral("Send notes"));
  EXPECT_EQ(memo.size(), 3u); // plain tasks are not kept

  memo.clear();
  EXPECT_EQ(memo.size(), 0u);
  EXPECT_TRUE(same(memo.factsOf(event, day, false), first));
}

} // namespace task_tile_test
} // namespace zarizo
