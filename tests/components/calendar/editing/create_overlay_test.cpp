// The create and inbox shadows' boxes and paint.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/view/interaction_overlays.h"

#include <QImage>
#include <QPainter>

namespace zarizo::test {
namespace {

OverlayProps weekProps(double width = 700) {
  OverlayProps p;
  p.view = CalendarView::week;
  p.viewHeaderHeight = 60;
  p.width = width;
  p.height = 1020;
  return p;
}

template <class Record> void place(Record &d, WallTime start, WallTime end, bool allDay, QPointF at) {
  d.startDate = start;
  d.endDate = end;
  d.isAllDay = allDay;
  d.color = QColor(0xFF43A047);
  d.visibleStartDate = mar(10);
  d.timeIntervalHeight = 40;
  d.allDayPanelHeight = 0;
  d.position.setValue(at);
}

TEST(CreateOverlayTest, AcrossMidnightTwoBoxesInTwoColumns) {
  CreatePaintDetails d;
  place(d, mar(10, 22), mar(11, 2), false, QPointF(150, 100));
  const auto boxes = CreateShadowPainter::boxes(d, weekProps());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_DOUBLE_EQ(boxes[0].left(), 2);
  EXPECT_DOUBLE_EQ(boxes[0].top(), 60 + 22 * 40 + 1);
  EXPECT_DOUBLE_EQ(boxes[0].bottom(), 60 + 22 * 40 + 1 + (1020 - 60 - 22 * 40) - 2.8); // to the bottom
  EXPECT_DOUBLE_EQ(boxes[1].left(), 100 + 2);
  EXPECT_DOUBLE_EQ(boxes[1].top(), 60 + 1);
  EXPECT_DOUBLE_EQ(boxes[1].height(), 80 - 2.8); // to 02:00
}

TEST(CreateOverlayTest, ATenMinuteShadowIsAQuarterHourHigh) {
  CreatePaintDetails d;
  place(d, mar(10, 10), mar(10, 10, 10), false, QPointF(50, 460));
  const auto boxes = CreateShadowPainter::boxes(d, weekProps());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_DOUBLE_EQ(boxes[0].height(), 10 - 2.8);
  EXPECT_EQ(shadowTimeText(mar(10, 10)) + QStringLiteral(" - ") + shadowTimeText(mar(10, 10, 15)),
            QStringLiteral("10 AM - 10:15 AM"));
}

TEST(CreateOverlayTest, AnAllDayShadowOverThreeDaysOfWideColumns) {
  CreatePaintDetails d;
  place(d, mar(11), mar(13), true, QPointF(150, 65));
  const auto boxes = CreateShadowPainter::boxes(d, weekProps(7 * 120));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_DOUBLE_EQ(boxes[0].width(), 346);
  EXPECT_DOUBLE_EQ(boxes[0].left(), 120 + 2);
  EXPECT_DOUBLE_EQ(boxes[0].height(), 21);
}

TEST(CreateOverlayTest, AMonthCountBelowOneCountsAsOneRow) {
  CreatePaintDetails d;
  place(d, mar(12), mar(12), true, QPointF(250, 24 + 2 * 96 + 40));
  d.visibleStartDate = at(2, 24);
  OverlayProps p;
  p.view = CalendarView::month;
  p.viewHeaderHeight = 24;
  p.width = 700;
  p.height = 24 + 6 * 96;
  for (int count : {0, -1, 1}) {
    p.monthDisplayCount = count;
    const auto boxes = CreateShadowPainter::boxes(d, p);
    ASSERT_EQ(boxes.size(), 1u) << count;
    EXPECT_TRUE(std::isfinite(boxes[0].height())) << count;
    EXPECT_DOUBLE_EQ(boxes[0].height(), (p.height / 6 - 33) - 6) << count;
    EXPECT_DOUBLE_EQ(boxes[0].left(), 2 * 100 + 2) << count;
  }
  p.monthDisplayCount = 3;
  EXPECT_DOUBLE_EQ(CreateShadowPainter::boxes(d, p)[0].height(), (p.height / 6 - 33) / 3 - 6);
}

TEST(CreateOverlayTest, PaintingFillsTheBoxAndRecordsItAgainstThePointer) {
  CreatePaintDetails d;
  place(d, mar(10, 9), mar(10, 10), false, QPointF(80, 400));
  OverlayProps p = weekProps();
  p.timeLabelWidth = 60;
  QImage image(700, 1020, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    CreateShadowPainter::paint(painter, d, p);
  }
  const QRectF box = CreateShadowPainter::boxes(d, p).front();
  EXPECT_EQ(image.pixelColor(box.right() - 3, box.bottom() - 3), QColor(0xFF43A047));
  ASSERT_TRUE(d.shadowRect.has_value());
  EXPECT_DOUBLE_EQ(d.shadowRect->left(), box.left() - 80 + 60);
  EXPECT_DOUBLE_EQ(d.shadowRect->top(), box.top() - 400);
}

TEST(CreateOverlayTest, TheInboxShadowIsAnOutlineUnderTheBand) {
  InboxDragPaintDetails d;
  place(d, mar(12), mar(12), true, QPointF(250, 70));
  OverlayProps p = weekProps();
  p.allDayPanelHeight = 42;
  const auto boxes = InboxShadowPainter::boxes(d, p);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_DOUBLE_EQ(boxes[0].top(), 60 + 42 + 1);
  QImage image(700, 1020, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    InboxShadowPainter::paint(painter, d, p);
  }
  // Outlined, not filled.
  EXPECT_EQ(image.pixelColor(boxes[0].center().toPoint()).alpha(), 0);
  EXPECT_GT(image.pixelColor(QPointF(boxes[0].center().x(), boxes[0].top()).toPoint()).alpha(), 0);
}

TEST(CreateOverlayTest, WithoutDatesOrColourNothingIsDrawn) {
  CreatePaintDetails d;
  place(d, mar(10, 9), mar(10, 10), false, QPointF(80, 400));
  d.color.reset();
  EXPECT_TRUE(CreateShadowPainter::boxes(d, weekProps()).empty());
  d.color = QColor(Qt::red);
  d.endDate.reset();
  EXPECT_TRUE(CreateShadowPainter::boxes(d, weekProps()).empty());
}

} // namespace
} // namespace zarizo::test
