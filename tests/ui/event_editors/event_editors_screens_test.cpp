// Renders the event popup, the full event form and the create popups on the
// sample calendars, signed out, in both themes, to PNG files for review.
#include "config/theme/theme_context.h"
#include "features/calendar/application/calendar_sample_data.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/event_editor/mobile_calendar_edit_widget.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/utils/popup_dialog.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// Builds a time in the machine's local zone, since QDateTime takes local time when no zone is
// given. Without the last two arguments it is midnight.
QDateTime at(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Stands in for the panel that holds a full form: a rounded box of fixed size in the menu's
// colours, with the content filling it edge to edge.
class PanelFrame : public QWidget {
public:
  PanelFrame(QWidget *content, QSize size, QWidget *parent) : QWidget(parent) {
    setFixedSize(size);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ThemeContext::outline(), 1));
    p.setBrush(ThemeContext::theme().menuTheme.background);
    // A pen one pixel wide is centred on its path, so the path is moved in by half a pixel. In a
    // 420 wide frame it runs from 0.5 to 419.5 and the line stays whole inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

// Copies the theme's colour into the palette, so it has to be called after the theme mode is set.
QLabel *caption(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setFont(ThemeContext::labelMedium().toFont(l->font()));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::surfaceTint());
  l->setPalette(pal);
  return l;
}

// Each test adds captioned columns from left to right with column() and ends with save(). The
// widgets belong to screen_ and go with it in TearDown.
class EventEditorScreens : public ::testing::TestWithParam<Brightness> {
protected:
  static void SetUpTestSuite() {
    ThemeContext::install();
    Popups::install();
    QDir().mkpath(test::screenDir(QStringLiteral("event_editors")));
    // Fixes the default locale for the process, so texts formatted with it read alike on machines
    // with other settings.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  }
  void SetUp() override {
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
    screen_ = std::make_unique<QWidget>();
    screen_->setAutoFillBackground(true);
    QPalette pal = screen_->palette();
    pal.setColor(QPalette::Window, ThemeContext::background());
    screen_->setPalette(pal);
    Utils::setMainContext(screen_.get());
    // The layout is owned by screen_, so row_ may be used until TearDown resets that widget.
    row_ = new QHBoxLayout(screen_.get());
    row_->setContentsMargins(24, 24, 24, 24);
    row_->setSpacing(24);
    const CalendarListMap sample = calendar_sample::sampleCalendars();
    // The sample maps to lists of calendars. They are joined into one flat list, which is the form
    // env() and meeting() use.
    for (auto it = sample.begin(); it != sample.end(); ++it)
      calendars_ += it.value();
    for (const auto &e : calendar_sample::sampleEvents(sample))
      events_.append(*e);
  }
  void TearDown() override {
    // Cleared first, while the widget it names is still alive.
    Utils::setMainContext(nullptr);
    screen_.reset();
    Utils::setThemeMode(ThemeMode::system);
  }
  // Makes a fresh environment for each editor, so that one column cannot change the data of the
  // next.
  EventEditorEnv env() {
    EventEditorEnv e;
    e.user.id = QStringLiteral("sample");
    // The same minute at which clock_ starts. The two must be changed together, or the editor's
    // now and the running clock disagree.
    e.now = at(2025, 12, 8, 10, 7);
    e.deviceTimeZone = QStringLiteral("Europe/Berlin");
    e.calendars = calendars_;
    e.wording = RuleWordingEn::create();
    e.prefs = LocalPrefEntity{};
    // One blank account entry, so the list is present and not empty although nobody is signed in.
    e.prefs->calendarOAuths = QList<OAuthEntity>{OAuthEntity{}};
    return e;
  }
  // Adds the content under its caption. With a frame size it is put in a PanelFrame of that size;
  // without one it keeps its own size. In both cases it ends up owned by screen_.
  void column(const QString &title, QWidget *content, std::optional<QSize> frame = std::nullopt) {
    auto *col = new QVBoxLayout;
    col->addWidget(caption(title, screen_.get()));
    if (frame)
      col->addWidget(new PanelFrame(content, *frame, screen_.get()));
    else {
      // The column's layout is not attached to a widget until addLayout below, so at this point it
      // cannot give the content a parent itself.
      content->setParent(screen_.get());
      col->addWidget(content);
    }
    // Takes the spare height, so short columns stay at the top beside taller ones.
    col->addStretch(1);
    row_->addLayout(col);
  }
  void save(const char *what) {
    // The number and width of the columns differ from test to test, so the window takes the size
    // its layout asks for.
    screen_->adjustSize();
    screen_->show();
    // Time moves on after the window is shown, so animations that start with showing have 600 ms
    // to run before the grab.
    clock_->advance(600);
    test::drainEvents();
    const QString name =
        QStringLiteral("%1/%2-%3.png")
            .arg(test::screenDir(QStringLiteral("event_editors")), QString::fromLatin1(what),
                 GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    EXPECT_TRUE(screen_->grab().toImage().save(name)) << name.toStdString();
  }
  CalenderSimpleCreateWidget *popup(EventEditorParams p) {
    auto *w = new CalenderSimpleCreateWidget(std::move(p), env());
    // The pictures show the popup; nothing is written when it goes.
    w->state().isDiscarded = true;
    return w;
  }
  // A sample event with guests and a conference link on the first writable calendar.
  EventEntity meeting(bool invitation) {
    // Looks for the first writable calendar that is not a Microsoft one, as the event below is
    // built as a Google event. If there is none the first calendar is used, so the sample must
    // hold at least one.
    CalendarEntity cal = calendars_.front();
    for (const CalendarEntity &c : calendars_)
      if (c.modifiable.value_or(false) && c.type != CalendarEntityType::microsoft) {
        cal = c;
        break;
      }
    Json e = Json::object();
    // The flag turns one event into two cases. As a meeting it is organised by the calendar's own
    // address, which has accepted; as an invitation Ben organises it and the own reply is still
    // open.
    e["id"] = invitation ? "invite" : "meeting";
    e["summary"] = invitation ? "Design review" : "Weekly planning";
    e["location"] = "Room 4, Main office";
    e["description"] = "Agenda in the shared doc";
    e["hangoutLink"] = "https://meet.example.com/abc-defg-hij";
    e["organizer"] =
        Json{{"email", invitation ? "ben@example.com" : cal.email.value_or(QString()).toStdString()}};
    Json attendees = Json::array();
    attendees.push_back(
        Json{{"email", "ben@example.com"}, {"responseStatus", "accepted"}, {"organizer", invitation}});
    attendees.push_back(Json{{"email", "chloe@example.com"}, {"responseStatus", "tentative"}});
    attendees.push_back(Json{{"email", "dan@example.com"}, {"responseStatus", "declined"}});
    // The calendar's own address is among the guests, so the event carries a reply of the user as
    // well as those of others.
    attendees.push_back(Json{{"email", cal.email.value_or(QString()).toStdString()},
                             {"responseStatus", invitation ? "needsAction" : "accepted"}});
    e["attendees"] = attendees;
    // The local time is written as UTC text. On a machine set to Berlin, 14:00 in December becomes
    // "2025-12-08T13:00:00.000Z", which reads back as the same moment.
    e["start"] = Json{{"dateTime", at(2025, 12, 8, 14).toUTC().toString(Qt::ISODateWithMs).toStdString()}};
    e["end"] = Json{{"dateTime", at(2025, 12, 8, 15).toUTC().toString(Qt::ISODateWithMs).toStdString()}};
    // 8 December 2025 is a Monday, so the first occurrence agrees with the weekly rule.
    e["recurrence"] = Json::array({"RRULE:FREQ=WEEKLY;BYDAY=MO"});
    e["reminders"] =
        Json{{"useDefault", false}, {"overrides", Json::array({Json{{"method", "popup"}, {"minutes", 10}}})}};
    // Changes the local copy, so the calendar stays writable in calendars_ and for the editors of
    // the other columns.
    if (invitation)
      cal.modifiable = false;
    return EventEntity(GcalEvent::fromJson(e), std::nullopt, cal, CalendarEntityType::google, std::nullopt,
                       std::nullopt, true);
  }
  test::ScopedVirtualClock clock_{at(2025, 12, 8, 10, 7).toMSecsSinceEpoch()};
  std::unique_ptr<QWidget> screen_;
  QHBoxLayout *row_ = nullptr;
  QList<CalendarEntity> calendars_;
  QList<EventEntity> events_;
};

TEST_P(EventEditorScreens, EventPopups) {
  EventEditorParams fresh;
  // No event is set, just a proposed slot, which makes this the popup for a new event.
  fresh.proposedStart = at(2025, 12, 8, 10);
  fresh.proposedEnd = at(2025, 12, 8, 11);
  fresh.selectedDate = at(2025, 12, 8);
  fresh.tabType = TabType::calendar;
  column(QStringLiteral("new"), popup(fresh));
  EventEditorParams guests;
  guests.event = meeting(false);
  guests.selectedDate = at(2025, 12, 8, 14);
  guests.tabType = TabType::calendar;
  column(QStringLiteral("guests and conference"), popup(guests));
  EventEditorParams invite;
  invite.event = meeting(true);
  invite.selectedDate = at(2025, 12, 8, 14);
  invite.tabType = TabType::calendar;
  column(QStringLiteral("invitation"), popup(invite));
  // The column is left out when the sample has no events, because front() must not be called on an
  // empty list.
  if (!events_.isEmpty()) {
    EventEditorParams sample;
    sample.event = events_.front();
    // The sample event's day is not fixed in this test, so the selected date is taken from the
    // event itself.
    sample.selectedDate = events_.front().startDate();
    sample.tabType = TabType::calendar;
    column(QStringLiteral("sample event"), popup(sample));
  }
  save("event-popups");
}

TEST_P(EventEditorScreens, FullEventForm) {
  EventEditorParams fresh;
  fresh.proposedStart = at(2025, 12, 8, 10);
  // A slot of 45 minutes, unlike the full hour of the other new events, so the form also shows an
  // end that is off the hour.
  fresh.proposedEnd = at(2025, 12, 8, 10, 45);
  fresh.selectedDate = at(2025, 12, 8);
  fresh.tabType = TabType::calendar;
  column(QStringLiteral("new"), new MobileCalendarEditWidget(fresh, env()), QSize(420, 640));
  EventEditorParams edit;
  edit.event = meeting(false);
  edit.selectedDate = at(2025, 12, 8, 14);
  edit.tabType = TabType::calendar;
  column(QStringLiteral("edit"), new MobileCalendarEditWidget(edit, env()), QSize(420, 640));
  EventEditorParams readOnly;
  // Nothing here asks for read-only: it follows from meeting(true), which marks the event's
  // calendar as not modifiable.
  readOnly.event = meeting(true);
  readOnly.selectedDate = at(2025, 12, 8, 14);
  readOnly.tabType = TabType::calendar;
  column(QStringLiteral("read-only invitation"), new MobileCalendarEditWidget(readOnly, env()),
         QSize(420, 640));
  save("full-form");
}

TEST_P(EventEditorScreens, CreatePopups) {
  // Both popups get the same title and slot, so whatever differs between the two columns is due to
  // isEvent.
  for (bool event : {true, false}) {
    InboxSimpleTaskCreateParams p;
    p.isEvent = event;
    p.startDate = at(2025, 12, 8, 10);
    p.endDate = at(2025, 12, 8, 11);
    p.tab = TabType::home;
    p.title = QStringLiteral("Reply to Ada about the numbers");
    auto *w = new InboxSimpleTaskCreateWidget(p, env());
    column(event ? QStringLiteral("create popup, event") : QStringLiteral("create popup, task"), w);
  }
  MobileTaskCreateParams form;
  form.isEvent = true;
  form.startDate = at(2025, 12, 8, 10);
  form.endDate = at(2025, 12, 8, 11);
  // A hint and not a title, in contrast to the popups above.
  form.titleHint = QStringLiteral("Quarterly numbers");
  column(QStringLiteral("create form, event"), new MobileTaskCreateWidget(form, env()), QSize(420, 640));
  save("create-popups");
}

// The returned words end the test names, which must stay unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Themes, EventEditorScreens, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) { return info.param == Brightness::dark ? "dark" : "light"; });

} // namespace
