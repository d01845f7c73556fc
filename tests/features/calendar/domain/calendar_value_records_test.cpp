#include "calendar_samples.h"
#include "config/theme/theme_context.h"
#include "features/calendar/domain/calendar_datasource.h"
#include "features/calendar/domain/calendar_entity.h"
#include "features/calendar/domain/outlook_event_entity.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

TEST(ReminderString, LabelsEveryKindOfOffset) {
  struct Case {
    bool isAllDay;
    int minutes;
    const char *label;
  };
  const Case cases[] = {
      {false, -2, "None"},
      {true, -2, "None"},
      {false, -1, "Custom..."},
      {true, -1, "Custom..."},
      {false, 0, "At the start of event"},
      {true, 0, "At the start of event"},
      {false, 1, "1 minute before"},
      {false, 30, "30 minutes before"},
      {false, 60, "1 hour before"},
      {false, 61, "1 hour 1 minute before"},
      {false, 90, "1 hour 30 minutes before"},
      {false, 120, "2 hours before"},
      {true, 900, "1 day before at 9:00 AM"},
      {true, 1440, "1 day before at midnight"},
      {true, 2340, "2 day before at 9:00 AM"},
      {true, 10080, "1 week before at midnight"},
      {true, 9540, "1 week before at 9:00 AM"},
      {true, 9180, "1 week before at 3:00 PM"},
      {true, -540, "On day of event at 9:00 AM"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(getReminderString(c.isAllDay, c.minutes), QString::fromUtf8(c.label))
        << (c.isAllDay ? "all-day " : "timed ") << c.minutes;
}

TEST(AttendeeAnswer, WordsAndColoursFollowTheTheme) {
  using S = EventAttendeeResponseStatus;
  const ColorScheme &scheme = ThemeContext::colorScheme();
  struct Case {
    S status;
    const char *title;
    QColor colour;
  };
  const Case cases[] = {{S::accepted, "Yes", scheme.onPrimary},
                        {S::tentative, "Maybe", scheme.onSecondary},
                        {S::declined, "No", scheme.onError},
                        {S::needsAction, "Maybe", scheme.onTertiary}};
  for (const Case &c : cases) {
    EXPECT_EQ(EventAttendeeResponseStatusX::getTitle(c.status), QString::fromUtf8(c.title));
    EXPECT_EQ(EventAttendeeResponseStatusX::getForegroundColor(c.status), c.colour) << c.title;
  }
}

// Equal records hash alike; a change of any one field (or of list order)
// normally changes the hash.
template <class T> void expectHashFollowsEquality(const T &a, const T &b, const char *what) {
  EXPECT_EQ(a == b, qHash(a) == qHash(b)) << what;
  EXPECT_EQ(qHash(a, 7), qHash(T(a), 7)) << what;
}

TEST(CalendarValueHash, FollowsEquality) {
  const CalendarEntity calendar = CalendarEntity::fromJson(test::googleCalendarJson());
  CalendarEntity::Changes renamed;
  renamed.name = QStringLiteral("Other");
  CalendarEntity::Changes reminders;
  reminders.defaultReminders =
      QList<EventReminderEntity>{{QStringLiteral("popup"), 10}, {QStringLiteral("email"), 30}};
  CalendarEntity::Changes swapped;
  swapped.defaultReminders =
      QList<EventReminderEntity>{{QStringLiteral("email"), 30}, {QStringLiteral("popup"), 10}};
  expectHashFollowsEquality(calendar, CalendarEntity::fromJson(calendar.toJson()), "calendar copy");
  expectHashFollowsEquality(calendar, calendar.copyWith(renamed), "calendar name");
  expectHashFollowsEquality(calendar.copyWith(reminders), calendar.copyWith(swapped), "reminder order");

  const EventAttendeeEntity attendee{std::nullopt,
                                     QStringLiteral("Ada"),
                                     QStringLiteral("ada@example.com"),
                                     std::nullopt,
                                     false,
                                     EventAttendeeResponseStatus::accepted};
  expectHashFollowsEquality(attendee, attendee.copyWith(EventAttendeeResponseStatus::declined), "answer");
  expectHashFollowsEquality(EventReminderEntity{QStringLiteral("popup"), 10},
                            EventReminderEntity{QStringLiteral("popup"), 11}, "minutes");
  EventAttachmentEntity file;
  file.fileId = QStringLiteral("f1");
  EventAttachmentEntity inlined = file;
  inlined.isInline = true;
  expectHashFollowsEquality(file, inlined, "attachment");

  const OutlookEventEntity graph = OutlookEventEntity::fromJson(test::graphEventSample());
  expectHashFollowsEquality(graph, OutlookEventEntity::fromJson(graph.toJson()), "graph copy");
  OutlookEventEntity moved = graph;
  moved.subject = QStringLiteral("Moved");
  expectHashFollowsEquality(graph, moved, "graph subject");
  ASSERT_TRUE(graph.recurrence.has_value());
  expectHashFollowsEquality(*graph.recurrence, PatternedRecurrence(), "recurrence");

  // Reminder rows compare times by instant, whatever zone holds them.
  CalendarReminderEntity row;
  row.id = QStringLiteral("r1");
  row.targetDateTime = QDateTime(QDate(2025, 9, 1), QTime(7, 0), QTimeZone::utc());
  CalendarReminderEntity shifted = row;
  shifted.targetDateTime = row.targetDateTime.toTimeZone(QTimeZone("Europe/Berlin"));
  ASSERT_EQ(row, shifted);
  expectHashFollowsEquality(row, shifted, "row zone");
  shifted.minutes = 5;
  expectHashFollowsEquality(row, shifted, "row minutes");
}

} // namespace
} // namespace zarizo
