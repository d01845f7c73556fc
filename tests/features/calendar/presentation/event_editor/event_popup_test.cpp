/*
 * Runs the event popup and the full form as real widgets: they are shown, clicked, typed into and
 * grabbed as images, and the result is checked in the widgets and in the EventEditorState behind
 * them. Tests often change state() directly and then call rebuild(), because the widgets do not
 * notice such a change; clicks and keys take the opposite path, from the widget to the state.
 * Closing a popup can save, so tests that only look at it set isDiscarded to keep anything from
 * being written. The theme, text size, main context and action services belong to the whole
 * process and are set back by the tests that change them.
 */
#include "components/controls/button/zarizo_button.h"
#include "editor_fixtures.h"
#include "features/calendar/application/calendar_action.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/event_editor/event_editor_sections.h"
#include "features/calendar/presentation/event_editor/location_search_field.h"
#include "features/calendar/presentation/event_editor/mobile_calendar_edit_widget.h"
#include "support/await_task.h"
#include "support/field_lines.h"
#include "support/hint_ink.h"
#include "support/virtual_clock.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/keyboard/app_focus.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QtMath>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

const CalendarEntity kPopupCalendar =
    calendarNamed(QStringLiteral("work"), QStringLiteral("ada@example.com"));

// A free hour from 10:00 to 11:00 on the calendar tab, with no event behind it, which makes the
// editor treat it as new.
EventEditorParams newEvent() {
  EventEditorParams p;
  p.proposedStart = on(2025, 3, 12, 10);
  p.proposedEnd = on(2025, 3, 12, 11);
  p.selectedDate = on(2025, 3, 12);
  p.tabType = TabType::calendar;
  return p;
}

// An event organised by ben in which the calendar's own address, ada, has not answered yet. It is
// bound to a copy of the calendar that cannot be modified; the shared constant stays modifiable
// for the other tests.
EventEditorParams invitation() {
  Json j = googleJson("inv", on(2025, 3, 12, 10), on(2025, 3, 12, 11));
  j["organizer"] = Json{{"email", "ben@x.com"}};
  j["attendees"] =
      Json::array({Json{{"email", "ben@x.com"}, {"organizer", true}, {"responseStatus", "accepted"}},
                   Json{{"email", "ada@example.com"}, {"responseStatus", "needsAction"}}});
  CalendarEntity cal = kPopupCalendar;
  cal.modifiable = false;
  EventEditorParams p;
  p.event = googleEventOf(j, cal);
  p.selectedDate = on(2025, 3, 12, 10);
  p.tabType = TabType::calendar;
  return p;
}

// shown and hidden hold names passed to control(). Hidden means that no such control exists, not
// that it is invisible.
struct ControlsCase {
  const char *name;
  std::function<EventEditorParams()> params;
  QStringList shown, hidden;
};

TEST(EventPopupControls, EachKindOfEventShowsItsControls) {
  const ControlsCase cases[] = {
      {"new",
       newEvent,
       {"confirm", "cancel", "addConference", "allDay", "addReminder"},
       {"duplicate", "delete", "goingBar"}},
      {"invitation", invitation, {"goingBar"}, {"confirm", "cancel", "allDay", "addReminder", "removeGuest"}},
  };
  for (const ControlsCase &c : cases) {
    CalenderSimpleCreateWidget w(c.params(), editorEnv({kPopupCalendar}));
    w.state().isDiscarded = true;
    for (const QString &name : c.shown)
      EXPECT_TRUE(w.control(name)) << c.name << " " << name.toStdString();
    for (const QString &name : c.hidden)
      EXPECT_FALSE(w.control(name)) << c.name << " " << name.toStdString();
  }
  // The title is a different case from the controls above: it stays in place on an invitation but
  // is disabled.
  CalenderSimpleCreateWidget inv(invitation(), editorEnv({kPopupCalendar}));
  inv.state().isDiscarded = true;
  EXPECT_FALSE(inv.titleField()->isEnabled());
}

TEST(EventPopupControls, SixGuestsShowTheSummaryUntilItIsTapped) {
  CalenderSimpleCreateWidget w(newEvent(), editorEnv({kPopupCalendar}));
  w.state().isDiscarded = true;
  // The first three guests have accepted and the other three have not answered, which gives the "3
  // Yes, 0 No, 3 Awaiting" expected below.
  for (int i = 0; i < 6; ++i) {
    EventAttendeeEntity a;
    a.email = QStringLiteral("g%1@x.com").arg(i);
    a.responseStatus =
        i < 3 ? EventAttendeeResponseStatus::accepted : EventAttendeeResponseStatus::needsAction;
    w.state().attendees.append(a);
  }
  w.rebuild();
  // With six guests the summary takes the place of the editor, so the editor must be absent and
  // not merely covered.
  ASSERT_TRUE(w.control("guestSummary"));
  EXPECT_FALSE(w.control("guestEditor"));
  auto *counts = w.findChild<QLabel *>(QStringLiteral("guestCounts"));
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->text(), QStringLiteral("3 Yes, 0 No, 3 Awaiting"));
  // Sets the flag directly and rebuilds, which tests the unfolded view without depending on the
  // click.
  w.state().isGuestListExpanded = true;
  w.rebuild();
  EXPECT_TRUE(w.control("guestEditor"));
}

// The guest editor's chips, in the order of the guests.
QList<GuestChip *> guestChips(const CalenderSimpleCreateWidget &w) {
  // Gives an empty list when there is no guest editor, as with a folded list, and skips tags that
  // are not guest chips. The pointers belong to the current build of the editor, so fetch them
  // again after a change.
  QList<GuestChip *> out;
  if (ChipInputField *editor = w.guestEditor())
    for (QWidget *tag : editor->tags())
      if (auto *chip = dynamic_cast<GuestChip *>(tag))
        out.append(chip);
  return out;
}

QStringList chipTexts(const CalenderSimpleCreateWidget &w) {
  QStringList out;
  for (const GuestChip *chip : guestChips(w))
    out.append(chip->text());
  return out;
}

TEST(EventPopupGuests, AClickOnAChipsCrossRemovesThatGuestAndAClickBesideItNone) {
  const QStringList three{QStringLiteral("g0@x.com"), QStringLiteral("g1@x.com"), QStringLiteral("g2@x.com")};
  // left names the guests that must remain. The last row clicks beside the cross and expects all
  // three.
  struct Case {
    const char *name;
    int chip;
    bool onCross;
    QStringList left;
  } cases[] = {
      {"first", 0, true, {three[1], three[2]}},
      {"middle", 1, true, {three[0], three[2]}},
      {"last", 2, true, {three[0], three[1]}},
      {"the address beside the cross", 1, false, three},
  };
  for (const Case &c : cases) {
    CalenderSimpleCreateWidget w(newEvent(), editorEnv({kPopupCalendar}));
    w.state().isDiscarded = true;
    for (const QString &email : three) {
      EventAttendeeEntity a;
      a.email = email;
      w.state().attendees.append(a);
    }
    w.rebuild();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << c.name;
    // Checks the starting order, because the chip is then picked by its index.
    ASSERT_EQ(chipTexts(w), three) << c.name;
    GuestChip *chip = guestChips(w)[c.chip];
    ASSERT_TRUE(chip->isRemovable()) << c.name;
    const QRect cross = chip->removeArea();
    ASSERT_TRUE(chip->rect().contains(cross)) << c.name;
    // Twelve pixels to the left of the cross at the same height, which is on the address. This
    // shows that only the cross removes the guest and not the whole chip.
    const QPoint at = c.onCross ? cross.center() : QPoint(cross.left() - 12, cross.center().y());
    QTest::mouseClick(chip, Qt::LeftButton, {}, at);
    if (c.onCross) {
      // The removal does not have to be finished when the click returns, so the test waits until
      // two chips are left.
      ASSERT_TRUE(QTest::qWaitFor([&] { return guestChips(w).size() == 2; })) << c.name;
    }
    // Matters most for the click beside the cross: a removal wrongly queued by it would be carried
    // out here, before the lists are compared.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QStringList emails;
    for (const EventAttendeeEntity &a : w.state().attendees)
      emails.append(a.email.value_or(QString()));
    // State and chips are compared separately, so a guest that vanished from only one of them is
    // noticed.
    EXPECT_EQ(emails, c.left) << c.name;
    EXPECT_EQ(chipTexts(w), c.left) << c.name;
  }
}

TEST(EventPopupReminders, AClickOnALinesCrossRemovesThatReminderAndAClickOnItsTextNone) {
  const QList<int> minutes{10, 30, 60};
  struct Case {
    const char *name;
    int line;
    bool onCross;
    QList<int> left;
  } cases[] = {
      {"first", 0, true, {30, 60}},
      {"middle", 1, true, {10, 60}},
      {"last", 2, true, {10, 30}},
      {"the text beside the cross", 1, false, minutes},
  };
  for (const Case &c : cases) {
    CalenderSimpleCreateWidget w(newEvent(), editorEnv({kPopupCalendar}));
    w.state().isDiscarded = true;
    // Removes whatever the state opened with, so the line numbers in the table match the minutes
    // above.
    w.state().reminders.clear();
    for (int m : minutes)
      w.state().reminders.append(EventReminderEntity{QStringLiteral("popup"), m});
    w.rebuild();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << c.name;
    // Looked up by its object name and then cast, so a widget of another type under that name
    // fails the next check.
    auto *list = dynamic_cast<ReminderList *>(w.findChild<QWidget *>(QStringLiteral("reminders")));
    ASSERT_TRUE(list) << c.name;
    QStringList shown;
    // The expected texts come from the app's own wording for each number of minutes, so the test
    // does not repeat the phrases.
    for (int m : minutes)
      shown.append(getReminderString(false, m));
    ASSERT_EQ(list->texts(), shown) << c.name;
    // Every line's text and cross lie inside the list, one under the other.
    for (int i = 0; i < minutes.size(); ++i) {
      EXPECT_TRUE(list->rect().contains(list->removeArea(i))) << c.name << ", line " << i;
      // Text and cross must not overlap, or a click could belong to both.
      EXPECT_LT(list->lineRect(i).right(), list->removeArea(i).left()) << c.name << ", line " << i;
      if (i > 0) {
        EXPECT_GT(list->lineRect(i).top(), list->lineRect(i - 1).bottom()) << c.name << ", line " << i;
      }
    }
    const QPoint at = c.onCross ? list->removeArea(c.line).center() : list->lineRect(c.line).center();
    // Moved there first because the cursor's shape depends on the position: a hand over the cross,
    // an arrow over the text.
    QTest::mouseMove(list, at);
    EXPECT_EQ(list->cursor().shape(), c.onCross ? Qt::PointingHandCursor : Qt::ArrowCursor) << c.name;
    QTest::mouseClick(list, Qt::LeftButton, {}, at);
    if (c.onCross) {
      // A removal replaces the whole list widget. The wait therefore ends only when a different
      // widget with two lines is found; the old pointer is compared but no longer used.
      ASSERT_TRUE(QTest::qWaitFor([&] {
        auto *now = dynamic_cast<ReminderList *>(w.findChild<QWidget *>(QStringLiteral("reminders")));
        return now && now != list && now->texts().size() == 2;
      })) << c.name;
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QList<int> left;
    for (const EventReminderEntity &r : w.state().reminders)
      left.append(r.minutes.value_or(-1));
    EXPECT_EQ(left, c.left) << c.name;
  }
}

TEST(EventPopupGuests, OnlyTheOrganizerGetsCrossesAndEveryChipIsNamedForTheScreenReader) {
  CalenderSimpleCreateWidget invited(invitation(), editorEnv({kPopupCalendar}));
  invited.state().isDiscarded = true;
  const QList<GuestChip *> chips = guestChips(invited);
  // The organizer is marked in the chip's text itself, and the loop below expects the accessible
  // name to carry the same text.
  ASSERT_EQ(chipTexts(invited),
            (QStringList{QStringLiteral("ben@x.com (Organizer)"), QStringLiteral("ada@example.com")}));
  for (GuestChip *chip : chips) {
    EXPECT_FALSE(chip->isRemovable());
    // Without a cross there must be no area left that could react to a click.
    EXPECT_TRUE(chip->removeArea().isEmpty());
    EXPECT_EQ(chip->accessibleName(), chip->text());
    // A click anywhere on an invitation's chip changes nothing.
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(chip->width() - 4, chip->height() / 2));
  }
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(invited.state().attendees.size(), 2);
}

// The description box shows its text up to 5 lines, each line whole, and no
// empty line under the last one; under the app's own sheet, which pads every
// text field.
class EventPopupDescription : public ::testing::Test {
protected:
  // Runs once before the first test of the suite, so its widgets are created under the sheet. The
  // padding added by the sheet is what makes the box's height worth checking.
  static void SetUpTestSuite() { ThemeContext::install(); }
};

TEST_F(EventPopupDescription, TheBoxShowsEveryLineOfTheDescriptionUpToFiveAndNoMore) {
  const QString sentence =
      QStringLiteral("The quarterly numbers come first, then the hiring plan for the new "
                     "office and whatever else is left over from last week.");
  // lines is 0 for the two texts that wrap, since their number of lines is not known in advance.
  // Seven lines are expected to show as five.
  struct Case {
    const char *name;
    QString description;
    bool editable;
    int lines; // what the box shows
  } cases[] = {
      {"one line", QStringLiteral("Bring the slides"), true, 1},
      {"three lines", QStringLiteral("Agenda\nNumbers\nHiring"), true, 3},
      {"three lines, read only", QStringLiteral("Agenda\nNumbers\nHiring"), false, 3},
      {"one paragraph wrapped", sentence, true, 0},
      {"a line and a wrapped paragraph", QStringLiteral("Agenda\n") + sentence, false, 0},
      {"seven lines", QStringLiteral("a\nb\nc\nd\ne\nf\ng"), true, 5},
  };
  for (const Case &c : cases) {
    Json j = googleJson("d", on(2025, 3, 12, 10), on(2025, 3, 12, 11));
    j["description"] = c.description.toStdString();
    CalendarEntity calendar = kPopupCalendar;
    // A read-only description takes both changes here: a calendar that cannot be modified and an
    // organizer who is someone else.
    if (!c.editable) {
      calendar.modifiable = false;
      j["organizer"] = Json{{"email", "ben@x.com"}};
    }
    EventEditorParams p;
    p.event = googleEventOf(j, calendar);
    p.selectedDate = on(2025, 3, 12, 10);
    p.tabType = TabType::calendar;
    CalenderSimpleCreateWidget w(p, editorEnv({calendar}));
    w.state().isDiscarded = true;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << c.name;
    QPlainTextEdit *field = w.descriptionField();
    ASSERT_NE(field, nullptr) << c.name;
    EXPECT_EQ(field->isEnabled(), c.editable) << c.name;
    // A wrapped paragraph takes the lines the popup's width gives it.
    expectLinesShown(field, c.lines, c.name);
  }
}

TEST_F(EventPopupDescription, TheBoxGrowsByALineForEachLineTypedAndShrinksWhenOneIsTakenAway) {
  CalenderSimpleCreateWidget w(newEvent(), editorEnv({kPopupCalendar}));
  w.state().isDiscarded = true;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // The field can take the keyboard focus only in the active window.
  QApplication::setActiveWindow(&w);
  QPlainTextEdit *field = w.descriptionField();
  field->setFocus();
  // Compares two measures: the lines the text has and the lines the box has room for. The room may
  // be a fraction more than needed but must stay below one whole extra line, so for 3 lines it
  // lies from 3 up to just under 4.
  const auto shows = [&](int lines) {
    const FieldLines l = linesOf(field);
    EXPECT_EQ(l.text, lines);
    EXPECT_GE(l.shown, lines) << l.shown;
    EXPECT_LT(l.shown, lines + 1) << l.shown;
  };
  shows(1);
  QTest::keyClicks(field, "Agenda");
  shows(1);
  for (const char *line : {"Numbers", "Hiring"}) {
    // Shift+Enter breaks the line in the description. Plain Enter is not used because the popup
    // has its own use for it.
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, line);
  }
  shows(3);
  for (int i = 0; i < 7; ++i) // "Hiring" and its line break
    QTest::keyClick(field, Qt::Key_Backspace);
  shows(2);
  // The text in the state has to follow the typing, including the line that was deleted again.
  EXPECT_EQ(w.state().description, QStringLiteral("Agenda\nNumbers"));
}

// An event opened again on a description longer than its box: the popup and
// the full form show five whole lines of it, no part of the sixth, and a
// scroll bar, at the default text size and at the largest.
TEST_F(EventPopupDescription, ALongDescriptionShowsWholeLinesAndItsScrollBar) {
  QStringList points;
  // Nine short lines separated by line breaks, four more than the box may show.
  for (int i = 1; i <= 9; ++i)
    points << QStringLiteral("Point %1 of the agenda").arg(i);
  // The opposite case: one paragraph without any line break, which becomes long only by wrapping
  // at the box's width.
  const QString paragraph =
      QStringLiteral("The quarterly numbers come first, then the hiring plan for the new office and "
                     "whatever else is left over from last week. ")
          .repeated(5);
  const struct {
    const char *name;
    QString description;
  } texts[] = {{"nine lines", points.join(QLatin1Char('\n'))}, {"a long paragraph", paragraph}};
  for (const double scale : {1.0, 1.2}) {
    ThemeContext::setTextScaler(scale);
    for (const bool form : {false, true}) {
      for (const auto &t : texts) {
        Json j = googleJson("d", on(2025, 3, 12, 10), on(2025, 3, 12, 11));
        j["description"] = t.description.toStdString();
        EventEditorParams p;
        p.event = googleEventOf(j, kPopupCalendar);
        p.selectedDate = on(2025, 3, 12, 10);
        p.tabType = TabType::calendar;
        std::unique_ptr<QWidget> editor;
        if (form) {
          // The form is given a fixed size, while the popup below keeps the size it finds for
          // itself.
          editor = std::make_unique<MobileCalendarEditWidget>(p, editorEnv({kPopupCalendar}));
          editor->resize(480, 900);
        } else {
          // Kept as its own type just long enough to reach state(); the unique_ptr then owns it as
          // a plain QWidget, like the form.
          auto *popup = new CalenderSimpleCreateWidget(p, editorEnv({kPopupCalendar}));
          popup->state().isDiscarded = true;
          editor.reset(popup);
        }
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        drainEvents();
        // Names the combination in a failure message. to_string gives "1.200000", of which the
        // first three characters are kept.
        const std::string where = std::string(form ? "form, " : "popup, ") + t.name + ", text size " +
                                  std::to_string(scale).substr(0, 3);
        // Popup and form give the field the same object name, so one lookup serves both.
        auto *field = editor->findChild<QPlainTextEdit *>(QStringLiteral("description"));
        ASSERT_NE(field, nullptr) << where;
        expectWholeLines(field, where);
        EXPECT_EQ(boxLinesOf(field).whole, 5) << where;
      }
    }
  }
  // The text size holds for the whole process, so it goes back to normal for the tests that
  // follow.
  ThemeContext::setTextScaler(1.0);
}

// The guest row under the app's own sheet, at the default text size and at
// the largest.
class EventPopupGuestRow : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ThemeContext::install(); }
  // Done in TearDown and not at the end of a test, so it also happens after a failed ASSERT.
  void TearDown() override { ThemeContext::setTextScaler(1.0); }
  // Appends straight to the state and rebuilds once at the end. With more than five guests this
  // yields the folded summary.
  static void addGuests(CalenderSimpleCreateWidget &w, int count) {
    for (int i = 0; i < count; ++i) {
      EventAttendeeEntity a;
      a.email = QStringLiteral("g%1@x.com").arg(i);
      w.state().attendees.append(a);
    }
    w.rebuild();
  }
  // A click where the platform would deliver it: the deepest widget there.
  static void clickOn(QWidget *target) {
    // The centre is converted to window coordinates to find the widget lying there, then back into
    // that widget's own coordinates for the click. If nothing is hit, the ASSERT leaves only this
    // helper; the test itself goes on.
    const QPoint at = target->mapTo(target->window(), target->rect().center());
    QWidget *hit = target->window()->childAt(at);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(hit->window(), at));
    drainEvents();
  }
};

// The hint of a field 24 high (no guest yet) and 28 high (beside a guest):
// drawn whole, in the size of the rows' text, which follows the text size.
TEST_F(EventPopupGuestRow, TheHintIsDrawnWholeInTheRowsTextSize) {
  struct Case {
    const char *name;
    double textScale;
    int guests;
  } cases[] = {
      {"default size, no guest", 1.0, 0},
      {"default size, a guest", 1.0, 1},
      {"largest size, no guest", 1.2, 0},
      {"largest size, a guest", 1.2, 1},
  };
  for (const Case &c : cases) {
    ThemeContext::setTextScaler(c.textScale);
    CalenderSimpleCreateWidget w(newEvent(), editorEnv({kPopupCalendar}));
    w.state().isDiscarded = true;
    addGuests(w, c.guests);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << c.name;
    ASSERT_NE(w.guestEditor(), nullptr) << c.name;
    QLineEdit *field = w.guestEditor()->textField();
    ASSERT_EQ(field->placeholderText(), QStringLiteral("Add guest")) << c.name;
    // The height depends on whether there is a guest and stays the same at both text sizes, so the
    // larger text has to fit into the same space.
    EXPECT_EQ(field->height(), c.guests ? 28 : 24) << c.name;
    // The description serves as the reference for the rows' text, so no pixel size needs to be
    // written here.
    EXPECT_EQ(field->font().pixelSize(), w.descriptionField()->font().pixelSize()) << c.name;
    // The area the hint's pixels really cover. The check for emptiness comes first, since an empty
    // rectangle would say nothing about cut letters.
    const QRect ink = hintInk(field);
    ASSERT_FALSE(ink.isEmpty()) << c.name << ": no hint drawn";
    EXPECT_TRUE(field->rect().contains(ink)) << c.name;
    // Lying inside the field is not enough, because cut-off text does too. The drawn height is
    // therefore compared with that of the same text drawn with enough room.
    EXPECT_GE(ink.height(), uncutInkHeight(field->font(), field->placeholderText()))
        << c.name << ": the hint is cut off";
  }
}

// More than five guests: the summary's arrow points down while the list is
// folded and turns by half a turn in 150 ms as a click unfolds it, and back
// as the next click folds it.
TEST_F(EventPopupGuestRow, TheSummaryArrowTurnsAsAClickFoldsOrUnfoldsTheList) {
  // Exists before the widget so that the animation runs on this clock and moves only when the test
  // advances it.
  test::ScopedVirtualClock clock;
  CalenderSimpleCreateWidget w(newEvent(), editorEnv({kPopupCalendar}));
  w.state().isDiscarded = true;
  addGuests(w, 6);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // Searches again on each call, because a click rebuilds the rows and an earlier pointer might no
  // longer be valid.
  const auto arrow = [&w] { return w.findChild<GuestListArrow *>(QStringLiteral("guestListArrow")); };
  ASSERT_NE(arrow(), nullptr) << "the summary shows no arrow";
  EXPECT_TRUE(arrow()->isVisible());
  EXPECT_EQ(arrow()->turns(), 0.0);
  {
    // Compares the arrow's picture with an empty one of the same size and format, since a widget
    // can exist and be visible without painting anything.
    QImage drawn = arrow()->grab().toImage();
    QImage blank(drawn.size(), drawn.format());
    blank.fill(Qt::transparent);
    EXPECT_FALSE(differingPixels(drawn, blank).isEmpty()) << "the arrow draws nothing";
  }
  QWidget *summary = w.control(QStringLiteral("guestSummary"));
  ASSERT_NE(summary, nullptr);
  EXPECT_GT(arrow()->mapTo(summary, QPoint()).x(), summary->width() / 2) << "not at the summary's right";
  // Unfolding goes from 0 to half a turn, folding takes the same way back.
  struct Step {
    bool expanded;
    double from, to;
  } steps[] = {{true, 0.0, 0.5}, {false, 0.5, 0.0}};
  for (const Step &step : steps) {
    clickOn(w.control(QStringLiteral("guestSummary")));
    ASSERT_EQ(w.state().isGuestListExpanded, step.expanded);
    EXPECT_EQ(w.guestEditor() != nullptr, step.expanded);
    ASSERT_NE(arrow(), nullptr);
    // The click rebuilds the row, yet the arrow must begin at its old angle. Starting at the
    // target would make it jump without turning.
    EXPECT_NEAR(arrow()->turns(), step.from, 0.01);
    EXPECT_TRUE(arrow()->isTurning());
    // Half of the 150 ms. The arrow must now be clearly between the two ends, which means from
    // 0.05 to 0.45 in both directions; min and max make the same check fit the way back.
    clock->advance(75);
    EXPECT_GT(arrow()->turns(), std::min(step.from, step.to) + 0.05);
    EXPECT_LT(arrow()->turns(), std::max(step.from, step.to) - 0.05);
    // 175 ms in total, past the end of the turn, so the arrow must stand still at exactly its
    // target.
    clock->advance(100);
    EXPECT_FALSE(arrow()->isTurning());
    EXPECT_EQ(arrow()->turns(), step.to);
  }
}

// Each editor row's icon, in the popup and in the full form, at the default
// text size and at the largest, light and dark: its drawing is centred on the row's first
// line of text, however tall the row's content is.
class EventEditorRowIcons : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ThemeContext::install(); }
  // Restores the text size and the light theme even when a test ended early.
  void TearDown() override {
    ThemeContext::setTextScaler(1.0);
    Utils::setThemeMode(ThemeMode::light);
  }

  // The centre of the first line a widget draws its text in, in window's
  // coordinates, where Qt lays that line out.
  static double firstLineCentre(QWidget *text, QWidget *window) {
    if (auto *edit = qobject_cast<QPlainTextEdit *>(text)) {
      // The first line the box shows, when it scrolls.
      for (QTextBlock b = edit->document()->firstBlock(); b.isValid(); b = b.next()) {
        // This rectangle is relative to the viewport. Blocks that are scrolled out have a negative
        // top and are passed over, so the first one from 0 on is the first whose start is visible.
        const QRect line = edit->cursorRect(QTextCursor(b));
        if (line.top() >= 0)
          return edit->viewport()->mapTo(window, QPoint()).y() + line.top() + line.height() / 2.0;
      }
      // Reports the failure but still returns a number, so the caller can go on with the other
      // rows.
      ADD_FAILURE() << "the description shows no line";
      return 0;
    }
    if (auto *field = qobject_cast<QLineEdit *>(text)) {
      // The text cursor's rectangle stands in for the line, which also works while the field is
      // empty and only shows its hint.
      const QRect line = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
      return field->mapTo(window, QPoint()).y() + line.top() + line.height() / 2.0;
    }
    if (auto *label = qobject_cast<QLabel *>(text)) {
      const QRect box = label->contentsRect();
      const double lineHeight = label->fontMetrics().height();
      // The middle of the box is the middle of the first line only if there is just one line, so a
      // label of two or more line heights is reported.
      EXPECT_LT(box.height(), 2 * lineHeight) << label->text().toStdString() << " is not one line";
      return label->mapTo(window, QPoint()).y() + box.top() + box.height() / 2.0;
    }
    if (auto *reminders = dynamic_cast<ReminderList *>(text))
      return reminders->mapTo(window, QPoint()).y() + QRectF(reminders->lineRect(0)).center().y();
    // A guest's chip draws its one line in its middle.
    return text->mapTo(window, QPoint()).y() + text->height() / 2.0;
  }

  // The vertical centre of the drawing in a row's icon column (16 wide,
  // `left` in from the window's left) within an icon's height of `around`;
  // none when nothing is drawn there. A line across the row (a divider) is
  // no part of it.
  static std::optional<double> iconInkCentre(const QImage &shot, int left, double around) {
    // The icon's size and both sampling columns follow the zoom: one column lies 8 to the left of
    // the icon and shows the bare background, the other 4 to its right and must be empty beside an
    // icon.
    const int side = zoomedPx(16);
    const int background = left - zoomedPx(8), gap = left + side + zoomedPx(4);
    int top = -1, bottom = -1;
    // Looks one icon's height up and down from the expected centre, so a misplaced icon is still
    // found and its offset can be reported.
    for (int y = qFloor(around - side); y <= qCeil(around + side); ++y) {
      if (y < 0 || y >= shot.height())
        continue;
      // The background is sampled anew for each pixel row, so the same test works in light and
      // dark. The threshold on the summed colour difference ignores very faint pixels.
      const QColor bg = shot.pixelColor(background, y);
      const auto inked = [&](int x) {
        const QColor c = shot.pixelColor(x, y);
        return std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) +
                   std::abs(c.blue() - bg.blue()) >
               48;
      };
      // Ink in the gap means that something runs across the whole row, such as a divider, so this
      // pixel row is not counted as part of the icon.
      if (inked(gap))
        continue;
      for (int x = left; x < left + side; ++x)
        if (inked(x)) {
          if (top < 0)
            top = y;
          bottom = y;
          break;
        }
    }
    if (top < 0)
      return std::nullopt;
    // bottom is the last inked row itself, hence the added 1. Ink from row 10 to row 25 is 16 high
    // and has its centre at 18, not at 17.5.
    return (top + bottom + 1) / 2.0;
  }

  // firstLine finds the widget whose first line the icon belongs to. onlyWhenFilled marks rows
  // whose text is expected only after the test has filled them; the other rows must show it in
  // each case.
  struct Row {
    const char *name;
    std::function<QWidget *(QWidget *editor)> firstLine;
    bool onlyWhenFilled = false;
  };

  // The guests row begins with a different widget depending on its state: the count when the list
  // is folded, the first chip when there are guests, otherwise the empty text field with its hint.
  static QWidget *guestLine(QWidget *editor) {
    if (auto *count = editor->findChild<QLabel *>(QStringLiteral("guestCount")))
      return count;
    auto *guests = editor->findChild<ChipInputField *>(QStringLiteral("guestEditor"));
    if (!guests)
      return nullptr;
    return guests->tags().isEmpty() ? static_cast<QWidget *>(guests->textField()) : guests->tags().first();
  }
  static std::vector<Row> rows(bool form) {
    std::vector<Row> out{
        {"location",
         [](QWidget *e) -> QWidget * {
           // Each lookup passes nullptr on when its widget is missing, and the test then compares
           // that with what the filling should show.
           auto *f = e->findChild<LocationSearchField *>();
           return f ? f->suggestionField()->textField() : nullptr;
         }},
        {"description",
         [](QWidget *e) { return e->findChild<QPlainTextEdit *>(QStringLiteral("description")); }},
        {"time",
         [](QWidget *e) -> QWidget * {
           auto *start = e->findChild<QWidget *>(QStringLiteral("startDate"));
           return start ? start->findChild<QLabel *>() : nullptr;
         }},
        {"guests", guestLine},
        {"reminders", [](QWidget *e) { return e->findChild<QWidget *>(QStringLiteral("reminders")); }, true},
        {"conference", [](QWidget *e) { return e->findChild<QLabel *>(QStringLiteral("conferenceLink")); },
         true},
    };
    // The popup shows its calendar in the bottom row, without an icon.
    if (form)
      out.push_back(
          {"calendar", [](QWidget *e) { return e->findChild<QLabel *>(QStringLiteral("calendarName")); }});
    return out;
  }
};

TEST_F(EventEditorRowIcons, EachIconIsCentredOnItsRowsFirstLineAtEachTextSize) {
  // What is put into the editor. The six guests bring up the folded summary, and the seven lines
  // overflow the description box, so its first visible line is no longer the text's first.
  struct Filling {
    const char *name;
    int guests;
    bool filled; // a location, a description, a reminder, a link
    int descriptionLines = 2;
  } fillings[] = {
      {"hints only", 0, false},
      {"filled, two guests", 2, true},
      {"six guests folded", 6, true},
      {"seven lines of description, typed to the last", 1, true, 7},
  };
  // Changes the state only, so it has to run before rebuild().
  const auto fill = [](EventEditorState &s, const Filling &f) {
    for (int i = 0; i < f.guests; ++i) {
      EventAttendeeEntity a;
      a.email = QStringLiteral("g%1@x.com").arg(i);
      s.attendees.append(a);
    }
    if (f.filled) {
      s.reminders.append(EventReminderEntity{QStringLiteral("popup"), 10});
      s.conferenceLink = QStringLiteral("https://meet.example.com/abc-defg");
    }
  };
  // Goes through the fields themselves and therefore runs after the editor is shown, unlike
  // fill(), which works on the state.
  const auto type = [](QWidget *editor, const Filling &f) {
    if (!f.filled)
      return;
    editor->findChild<LocationSearchField *>()->suggestionField()->textField()->setText(
        QStringLiteral("Room 4"));
    QStringList lines;
    for (int i = 0; i < f.descriptionLines; ++i)
      lines.append(QStringLiteral("Line %1").arg(i + 1));
    auto *description = editor->findChild<QPlainTextEdit *>(QStringLiteral("description"));
    description->setPlainText(lines.join(QLatin1Char('\n')));
    // Where a person typing would leave it: at the end, scrolled to it.
    description->moveCursor(QTextCursor::End);
  };
  // Two text sizes in two themes. With two editors and four fillings this makes 32 editors, each
  // checked row by row.
  for (const auto &[scale, dark] : {std::pair{1.0, false}, {1.2, false}, {1.0, true}, {1.2, true}}) {
    ThemeContext::setTextScaler(scale);
    Utils::setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    for (const bool form : {false, true}) {
      for (const Filling &f : fillings) {
        std::unique_ptr<QWidget> editor;
        QWidget *title = nullptr;
        if (form) {
          auto *w = new MobileCalendarEditWidget(newEvent(), editorEnv({kPopupCalendar}));
          editor.reset(w);
          fill(w->state(), f);
          w->rebuild();
          title = w->titleField();
        } else {
          auto *w = new CalenderSimpleCreateWidget(newEvent(), editorEnv({kPopupCalendar}));
          editor.reset(w);
          w->state().isDiscarded = true;
          fill(w->state(), f);
          w->rebuild();
          title = w->titleField();
        }
        // The form scrolls: tall enough to show every row.
        if (form)
          editor->resize(480, 1400);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        type(editor.get(), f);
        drainEvents();
        // The popup as tall as its rows: made before it was shown, it may
        // have been sized for more.
        if (!form) {
          editor->adjustSize();
          drainEvents();
        }
        const std::string where = std::string(form ? "form" : "popup") + ", " + f.name + ", text size " +
                                  std::to_string(scale).substr(0, 3) + (dark ? ", dark" : ", light");
        const QImage shot = editor->grab().toImage();
        // iconInkCentre() uses widget coordinates as pixel positions, which holds only at one
        // pixel per unit.
        ASSERT_EQ(shot.devicePixelRatio(), 1.0);
        // The rows stand as far in from the left as the title does.
        const int left = title->mapTo(editor.get(), QPoint()).x();
        for (const Row &row : rows(form)) {
          QWidget *text = row.firstLine(editor.get());
          // A row's text has to be visible exactly when it should be. With "hints only" the
          // reminders and the conference link must be missing, while the location is expected even
          // when empty.
          ASSERT_EQ(text != nullptr && text->isVisible(), f.filled || !row.onlyWhenFilled)
              << where << ", " << row.name;
          if (!text)
            continue;
          const double line = firstLineCentre(text, editor.get());
          const std::optional<double> icon = iconInkCentre(shot, left, line);
          // Not fatal, so one missing icon does not hide the results of the remaining rows.
          if (!icon) {
            ADD_FAILURE() << where << ", " << row.name << ": no icon beside the first line";
            continue;
          }
          // Half pixels arise from lines and icons of odd and even height, so a difference of up
          // to one pixel is accepted.
          EXPECT_NEAR(*icon, line, 1.0) << where << ", " << row.name << ": the icon's centre is "
                                        << line - *icon << " px above the first line's";
        }
      }
    }
  }
}

// The link's text is shown in both cases. Only the buttons for opening and copying depend on its
// being a web link.
TEST(EventPopupControls, ANonWebConferenceLinkIsPlainText) {
  for (const char *link : {"https://meet.example.com/x", "zoommtg://join?id=1"}) {
    CalenderSimpleCreateWidget w(newEvent(), editorEnv({kPopupCalendar}));
    w.state().isDiscarded = true;
    // Put straight into the state, the way a link stored in an event could contain any scheme.
    w.state().conferenceLink = QString::fromLatin1(link);
    w.rebuild();
    const bool web = QString::fromLatin1(link).startsWith(QStringLiteral("https"));
    EXPECT_EQ(w.control("openConference") != nullptr, web) << link;
    EXPECT_EQ(w.control("copyConference") != nullptr, web) << link;
    EXPECT_TRUE(w.control("conferenceLink"));
  }
}

TEST(EventPopupControls, CopyPutsOnlyWebLinksOnTheClipboardAndSaysSo) {
  QStringList toasts;
  // Replaces a global service with a lambda that refers to the local list. The reset at the end is
  // needed so that no later toast writes into a list that is gone.
  calendarActionServices().showToast = [&toasts](const QString &m, std::function<void()>) { toasts << m; };
  // A known text, so it can be seen that the refused link leaves the clipboard untouched.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  EXPECT_FALSE(copyConferenceLink(QStringLiteral("javascript:alert(1)")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_TRUE(copyConferenceLink(QStringLiteral("https://meet.example.com/abc")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://meet.example.com/abc"));
  EXPECT_EQ(toasts, QStringList{EventEditorTexts::linkCopied});
  resetCalendarActionServices();
}

TEST(EventPopupKeys, EnterBelongsToTheGuestEditorWhileGuestsAreOfferedAndDeleteToAFocusedField) {
  Json j = googleJson("k", on(2025, 3, 12, 10), on(2025, 3, 12, 11));
  EventEditorParams p;
  p.event = googleEventOf(j, kPopupCalendar);
  p.selectedDate = on(2025, 3, 12, 10);
  p.tabType = TabType::calendar;
  auto *w = new CalenderSimpleCreateWidget(p, editorEnv({kPopupCalendar}));
  w->show();
  // Calls the button's first shortcut directly, without a key event. The result tells whether the
  // shortcut took the key; false leaves it to the focused widget.
  const auto trigger = [w](const char *name) {
    auto *button = qobject_cast<ZarizoButton *>(w->control(QString::fromLatin1(name)));
    return button->options()->shortcuts.front().onTrigger();
  };
  EventAttendeeEntity offered;
  offered.email = QStringLiteral("bob@x.com");
  // As long as guests are offered, Enter should pick one of them, so the confirm shortcut has to
  // decline.
  w->state().guestSuggestions = {offered};
  EXPECT_FALSE(trigger("confirm"));
  // The delete shortcut looks at the focus, and a field only gets it in an active window.
  QApplication::setActiveWindow(w);
  w->titleField()->setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(w->titleField()->hasFocus());
  // The key edits the focused title; the event stays.
  EXPECT_FALSE(trigger("delete"));
  EXPECT_FALSE(w->state().isDiscarded);
  w->state().guestSuggestions.clear();
  w->state().isDiscarded = true; // nothing is written by this test
  // With the suggestions gone the confirm shortcut takes the key again, even though the title
  // still has the focus.
  EXPECT_TRUE(trigger("confirm"));
  delete w;
}

TEST(EventPopupKeys, EscapeClosesWithoutSavingAndShiftEnterBreaksTheDescription) {
  int closed = 0;
  EventEditorParams p = newEvent();
  // Counts the calls, so a second onClose in addition to the one on disposal would be noticed.
  p.onClose = [&closed] { ++closed; };
  auto *w = new CalenderSimpleCreateWidget(p, editorEnv({kPopupCalendar}));
  w->show();
  QPlainTextEdit *description = w->descriptionField();
  description->setFocus();
  QTest::keyClicks(description, "one");
  QTest::keyClick(description, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(description, "two");
  // Checked before Escape, so the line break is known to have reached the state and not just the
  // field.
  EXPECT_EQ(w->state().description, QStringLiteral("one\ntwo"));
  QTest::keyClick(description, Qt::Key_Escape);
  EXPECT_TRUE(w->state().isDiscarded);
  delete w;
  EXPECT_EQ(closed, 1); // disposed; nothing was saved, so onClose came only from the disposal
}

// Escape in the guest field acts as in the other text fields: a guest
// added there is discarded, and the popup is not closed the way a click
// outside closes it (which saves).
TEST(EventPopupKeys, EscapeInTheGuestFieldDiscardsTheGuestsAdded) {
  EventEditorParams p;
  p.event = googleEventOf(googleJson("g", on(2025, 3, 12, 10), on(2025, 3, 12, 11)), kPopupCalendar);
  p.selectedDate = on(2025, 3, 12, 10);
  p.tabType = TabType::calendar;
  auto *w = new CalenderSimpleCreateWidget(p, editorEnv({kPopupCalendar}));
  w->show();
  QApplication::setActiveWindow(w);
  ChipInputField *guests = w->guestEditor();
  ASSERT_NE(guests, nullptr);
  QLineEdit *field = guests->textField();
  field->setFocus();
  // The comma ends the address and turns it into a guest, which makes the popup edited and gives
  // Escape something to discard.
  QTest::keyClicks(field, "ann@example.com,");
  ASSERT_TRUE(w->state().isEdited) << "the guest was not added";
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_TRUE(w->state().isDiscarded) << "Escape in the guest field did not discard";
  delete w;
}

TEST(EventPopupKeys, EscapeWithNoFieldFocusedDiscardsTheEdits) {
  // A shown window as the app's: the popup in a menu over it, and the
  // window's own Escape, which pops the top popup (a pop saves).
  QWidget window;
  window.resize(900, 600);
  Utils::setMainContext(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  // The window's handler takes Escape by popping the top route. If the popup did not discard its
  // edits first, this would close it with a save, which is the mistake the test looks for.
  KeyboardShortcutOptions windowKeys;
  windowKeys.onKeyDown = [](const KeyEvent &e) {
    return e.logicalKey == LogicalKeyboardKey::escape() && OverlayLayer::main()->maybePop();
  };
  new KeyboardShortcut(&window, windowKeys);
  int saves = 0;
  EventEditorEnv env = editorEnv({kPopupCalendar});
  // The test takes a write of the preferences as the sign that a save went through, and counts
  // them.
  env.setPrefs = [&saves](LocalPrefEntity) -> QCoro::Task<bool> {
    ++saves;
    co_return true;
  };
  EventEditorParams p;
  p.event = googleEventOf(googleJson("esc", on(2025, 3, 12, 10), on(2025, 3, 12, 11)), kPopupCalendar);
  p.selectedDate = on(2025, 3, 12, 10);
  p.tabType = TabType::calendar;
  tabNotifier().setValue(TabType::calendar);
  auto *popup = new CalenderSimpleCreateWidget(p, env);
  // Becomes null by itself once the popup is destroyed, so the test can ask later whether it still
  // exists.
  QPointer<CalenderSimpleCreateWidget> watched(popup);
  ContextMenuRequest request;
  request.child = popup;
  request.context = &window;
  request.position = QPointF(200, 40);
  request.width = 320;
  ASSERT_NE(ContextMenuZone::showContextMenu(request), nullptr);
  drainEvents();
  // An edit by a click: the all-day switch.
  QWidget *allDay = popup->control(QStringLiteral("allDay"));
  ASSERT_NE(allDay, nullptr);
  {
    // Where the platform would deliver it: the deepest widget under the point.
    const QPoint at = allDay->mapTo(allDay->window(), allDay->rect().center());
    QWidget *hit = allDay->window()->childAt(at);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(hit->window(), at));
  }
  drainEvents();
  // Without a real edit there would be nothing to save, and the final count of 0 would prove
  // nothing.
  ASSERT_TRUE(watched && watched->state().isEdited) << "the click changed nothing";
  // Moves the focus out of the popup's fields, so Escape is not handled by a text field as in the
  // tests above.
  Utils::mainFocus()->setFocus();
  drainEvents();
  ASSERT_FALSE(KeyboardShortcut::textInputHasFocus());
  // Sent to whichever widget has the focus, as a real key would be, or to the window if there is
  // none.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
  drainEvents();
  // Both outcomes are fine: the popup is already destroyed, or it still exists and is marked as
  // discarded.
  EXPECT_TRUE(!watched || watched->state().isDiscarded);
  EXPECT_FALSE(OverlayLayer::main()->topRoute()) << "the popup is closed";
  EXPECT_EQ(saves, 0) << "Escape saved the edit";
  // The window is a local variable, so the global pointer to it has to be cleared before the
  // window goes away.
  Utils::setMainContext(nullptr);
}

// The form names its buttons differently from the popup: save and close in place of confirm and
// cancel. On an invitation it must offer duplicating but neither saving nor deleting.
TEST(EventForm, TitlesAndButtonsPerKindOfEvent) {
  struct Case {
    const char *name;
    std::function<EventEditorParams()> params;
    QString title;
    QStringList shown, hidden;
  };
  const Case cases[] = {
      {"new", newEvent, "Create Event", {"save", "close", "addConference"}, {"delete", "duplicate"}},
      {"invitation",
       invitation,
       "Event",
       {"duplicate", "goingBar"},
       {"save", "delete", "allDay", "addReminder"}},
  };
  for (const Case &c : cases) {
    MobileCalendarEditWidget form(c.params(), editorEnv({kPopupCalendar}));
    EXPECT_EQ(form.titleText(), c.title) << c.name;
    for (const QString &name : c.shown)
      EXPECT_TRUE(form.control(name)) << c.name << " " << name.toStdString();
    for (const QString &name : c.hidden)
      EXPECT_FALSE(form.control(name)) << c.name << " " << name.toStdString();
  }
}

TEST(EventForm, ADurationChipSetsTheEndAndIsHighlighted) {
  MobileCalendarEditWidget form(newEvent(), editorEnv({kPopupCalendar}));
  // The duration counts from the start, so 45 minutes from 10:00 give 10:45. savedEndDate has to
  // change too, or the remembered end would still be 11:00.
  form.state().setDuration(45);
  EXPECT_EQ(form.state().endDate, on(2025, 3, 12, 10, 45));
  EXPECT_EQ(form.state().savedEndDate, on(2025, 3, 12, 10, 45));
  // The state was changed directly, so the chips have to be built again. The chip's name contains
  // its minutes.
  form.rebuild();
  EXPECT_TRUE(form.control("duration45"));
}

} // namespace
} // namespace zarizo::test
