// A new user opens an event's popup on the sample calendar, signed out, in
// a real window, at the default text size and at the largest: the guest
// field's hint and the folded guest list's arrow as they are drawn.
#include "journey_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/event_editor/event_editor_sections.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "support/field_lines.h"
#include "support/hint_ink.h"

namespace zarizo::test {
namespace {

class EventPopupRowsJourney : public Journey {
protected:
  CalenderSimpleCreateWidget *shownPopup() {
    const QList<CalenderSimpleCreateWidget *> open = shown<CalenderSimpleCreateWidget>();
    return open.isEmpty() ? nullptr : open.back();
  }
  // The window rectangle of the first drawn tile of a title.
  std::optional<QRect> tileOf(CalendarScreen *screen, const QString &title) {
    CalendarPage &p = *screen->calendar().pager().page(0);
    const PageFrame f = p.frame();
    const double z = calendarZoom();
    QWidget *calendar = &screen->calendar();
    const QRect visible(QPoint(0, 0), calendar->size());
    for (ItemPlacement *v : p.itemLayout().views()) {
      if (!v->rect || !v->appointment || v->appointment->subject != title)
        continue;
      const QRectF r = v->rect->translated(f.rulerWidth, f.slotsTop() - f.scrollOffset);
      const QRect at(QPoint(int(r.left() * z), int(r.top() * z)), (r.size() * z).toSize());
      const QRect seen = at.intersected(visible);
      if (seen.height() > 8)
        return QRect(calendar->mapTo(window_.get(), seen.topLeft()), seen.size());
    }
    return std::nullopt;
  }
  CalenderSimpleCreateWidget *openPopupOf(CalendarScreen *screen, const QString &title) {
    std::optional<QRect> tile;
    EXPECT_TRUE(waitFor([&] { return (tile = tileOf(screen, title)).has_value(); })) << describe();
    if (!tile)
      return nullptr;
    click(tile->center());
    EXPECT_TRUE(waitFor([&] { return shownPopup() && shownPopup()->state().hasEvent(); })) << describe();
    settle(300);
    return shownPopup();
  }
  // The text size a person picks in the settings (the buttons from the
  // smallest, 0, to the largest, 4).
  void chooseTextSize(int index) {
    key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) != nullptr; })) << describe();
    settle(300);
    // The window opens on the page of the tab it came from.
    click(byName(QStringLiteral("general")));
    QWidget *size = nullptr;
    ASSERT_TRUE(waitFor([&] { return (size = byName(QStringLiteral("textSize%1").arg(index))) != nullptr; }))
        << describe();
    const double before = ThemeContext::textScaler();
    click(size);
    ASSERT_TRUE(waitFor([&] { return ThemeContext::textScaler() != before || index == 2; }));
    click(byName(QStringLiteral("preferenceClose")));
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("preferenceClose")) == nullptr; })) << describe();
    settle(300);
  }
};

// The guest field's hint is drawn whole and in the rows' text size, at the
// default text size and at the largest; six guests typed fold the list into
// its summary, whose arrow turns as a click unfolds the list.
TEST_F(EventPopupRowsJourney, TheGuestHintFitsAtEachTextSizeAndTheSummaryArrowTurns) {
  CalendarScreen *screen = openCalendar();
  ASSERT_NE(screen, nullptr);
  for (int size : {2, 4}) {
    if (size != 2) {
      ASSERT_NO_FATAL_FAILURE(chooseTextSize(size));
    }
    CalenderSimpleCreateWidget *popup = openPopupOf(screen, QStringLiteral("Stand-up"));
    ASSERT_NE(popup, nullptr) << size;
    ASSERT_NE(popup->guestEditor(), nullptr) << size;
    QLineEdit *field = popup->guestEditor()->textField();
    ASSERT_EQ(field->placeholderText(), QStringLiteral("Add guest"));
    ASSERT_NE(popup->descriptionField(), nullptr) << size;
    EXPECT_EQ(field->font().pixelSize(), popup->descriptionField()->font().pixelSize())
        << "text size " << size << ": the hint is not in the rows' text size";
    const QRect ink = hintInk(field);
    EXPECT_TRUE(field->rect().contains(ink)) << size;
    EXPECT_GE(ink.height(), uncutInkHeight(field->font(), field->placeholderText()))
        << "text size " << size << ": the hint is cut off";
    screenshot(QStringLiteral("event-popup-text-size-%1").arg(size));

    click(field);
    for (int i = 0; i < 6; ++i)
      type(QStringLiteral("guest%1@example.com,").arg(i));
    ASSERT_TRUE(waitFor([&] { return popup->control(QStringLiteral("guestSummary")) != nullptr; }))
        << describe();
    auto *arrow = popup->findChild<GuestListArrow *>(QStringLiteral("guestListArrow"));
    ASSERT_TRUE(seen(arrow)) << describe();
    EXPECT_EQ(arrow->turns(), 0.0);
    // At the summary's right.
    QWidget *summary = popup->control(QStringLiteral("guestSummary"));
    EXPECT_GT(arrow->mapTo(summary, QPoint()).x(), summary->width() / 2);
    screenshot(QStringLiteral("event-popup-guest-summary-text-size-%1").arg(size));
    click(summary);
    ASSERT_TRUE(waitFor([&] { return popup->guestEditor() != nullptr; })) << describe();
    arrow = popup->findChild<GuestListArrow *>(QStringLiteral("guestListArrow"));
    ASSERT_TRUE(seen(arrow)) << describe();
    EXPECT_TRUE(waitFor([&] { return !arrow->isTurning(); }));
    EXPECT_EQ(arrow->turns(), 0.5);
    screenshot(QStringLiteral("event-popup-guests-unfolded-text-size-%1").arg(size));
    key(Qt::Key_Escape);
    if (shownPopup())
      key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();
  }
  chooseTextSize(2);
}

// A description of many lines typed into an event's popup and kept: the
// popup opened on the event again shows as many of them as its box holds,
// each whole, and its scroll bar says more follows; at the default text
// size and at the largest.
TEST_F(EventPopupRowsJourney, AReopenedLongDescriptionShowsWholeLinesAndSaysMoreFollows) {
  CalendarScreen *screen = openCalendar();
  ASSERT_NE(screen, nullptr);
  const QString title = QStringLiteral("Design review");
  for (int size : {2, 4}) {
    if (size != 2) {
      ASSERT_NO_FATAL_FAILURE(chooseTextSize(size));
    }
    CalenderSimpleCreateWidget *popup = openPopupOf(screen, title);
    ASSERT_NE(popup, nullptr) << size;
    ASSERT_NE(popup->descriptionField(), nullptr) << size;
    click(popup->descriptionField());
    ASSERT_TRUE(popup->descriptionField()->hasFocus()) << describe();
    // What an earlier round typed goes first.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    QStringList lines;
    for (int i = 1; i <= 8; ++i) {
      lines << QStringLiteral("Point %1 at size %2").arg(i).arg(size);
      type(lines.back());
      if (i < 8)
        key(Qt::Key_Return, Qt::ShiftModifier);
    }
    ASSERT_EQ(popup->state().description, lines.join(QLatin1Char('\n')));
    // Enter keeps the edit and closes the popup.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();
    settle(300);

    popup = openPopupOf(screen, title);
    ASSERT_NE(popup, nullptr) << size;
    QPlainTextEdit *field = popup->descriptionField();
    ASSERT_NE(field, nullptr) << size;
    ASSERT_EQ(field->toPlainText(), lines.join(QLatin1Char('\n'))) << "the description was not kept";
    screenshot(QStringLiteral("event-popup-long-description-text-size-%1").arg(size));
    expectWholeLines(field, "text size " + std::to_string(size));
    EXPECT_EQ(boxLinesOf(field).whole, 5) << size;
    key(Qt::Key_Escape);
    if (shownPopup())
      key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();
  }
  chooseTextSize(2);
}

} // namespace
} // namespace zarizo::test
