// Opens the event popup on an event with 30 guests and 5 reminders and
// measures the time to its first painted frame offscreen, then the frame of
// a tap that unfolds its guest list (two frames, as a person meets them:
// the list opens folded with more than five guests); and one guest
// search keystroke over 5,000 contacts (the contact answer, then the
// editor's filter, ranking and merging).
#include "app_text_drawn.h"
#include "config/theme/theme_context.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/utils/popup_dialog.h"

#include <QApplication>
#include <QImage>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace zarizo;

namespace {

double median(std::vector<double> &v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void paintNow(QWidget *widget) {
  QCoreApplication::sendPostedEvents();
  static QImage image(1200, 1400, QImage::Format_ARGB32_Premultiplied);
  widget->render(&image);
}

CalendarEntity calendar() {
  CalendarEntity c;
  c.id = QStringLiteral("ada@example.com");
  c.name = QStringLiteral("Ada");
  c.email = QStringLiteral("ada@example.com");
  c.backgroundColor = QStringLiteral("#4285f4");
  c.type = CalendarEntityType::google;
  c.modifiable = true;
  c.owned = true;
  return c;
}

EventEntity bigMeeting() {
  Json e = Json::object();
  e["id"] = "allhands";
  e["summary"] = "All hands";
  e["location"] = "Main hall";
  e["description"] = "Quarterly all hands with the whole company";
  e["hangoutLink"] = "https://meet.example.com/all-hands";
  e["organizer"] = Json{{"email", "ada@example.com"}};
  Json attendees = Json::array();
  const char *answers[] = {"accepted", "declined", "tentative", "needsAction"};
  for (int i = 0; i < 30; ++i)
    attendees.push_back(Json{{"email", QStringLiteral("person%1@example.com").arg(i).toStdString()},
                             {"responseStatus", answers[i % 4]}});
  e["attendees"] = attendees;
  Json overrides = Json::array();
  for (int m : {0, 10, 30, 60, 1440})
    overrides.push_back(Json{{"method", "popup"}, {"minutes", m}});
  e["reminders"] = Json{{"useDefault", false}, {"overrides", overrides}};
  e["start"] = Json{{"dateTime", "2025-12-08T13:00:00.000Z"}};
  e["end"] = Json{{"dateTime", "2025-12-08T14:00:00.000Z"}};
  return EventEntity(GcalEvent::fromJson(e), std::nullopt, calendar(), CalendarEntityType::google,
                     std::nullopt, std::nullopt, true);
}

EventEditorEnv env() {
  EventEditorEnv e;
  e.user.id = QStringLiteral("bench");
  e.now = QDateTime(QDate(2025, 12, 8), QTime(10, 7));
  e.deviceTimeZone = QStringLiteral("Europe/Berlin");
  e.calendars = {calendar()};
  e.wording = RuleWordingEn::create();
  e.prefs = LocalPrefEntity{};
  OAuthEntity account;
  account.email = QStringLiteral("ada@example.com");
  e.prefs->calendarOAuths = QList<OAuthEntity>{account};
  return e;
}

// The popup on the event, to its first painted frame. With more than five
// guests the list opens folded, as it does in the app. Out of line, so a
// profiler can collect it alone.
[[gnu::noinline]] CalenderSimpleCreateWidget *openPopupFrame(const EventEntity &event,
                                                             const EventEditorEnv &base, QWidget &window) {
  EventEditorParams p;
  p.event = event;
  p.selectedDate = event.startDate();
  p.tabType = TabType::calendar;
  auto *popup = new CalenderSimpleCreateWidget(p, base, &window);
  popup->state().isDiscarded = true;
  popup->move(200, 40);
  popup->show();
  paintNow(popup);
  return popup;
}

// A tap on the guest summary of the open popup: the list unfolds, every
// guest chip is built, to the painted frame (the tap rebuilds the body).
[[gnu::noinline]] void unfoldGuestsFrame(CalenderSimpleCreateWidget *popup) {
  popup->state().isGuestListExpanded = true;
  popup->rebuild();
  paintNow(popup);
}

void frameCounters(benchmark::State &state, std::vector<double> times, const char *suffix) {
  std::sort(times.begin(), times.end());
  const std::string s(suffix);
  state.counters["median_ms_" + s] = times[times.size() / 2];
  state.counters["p95_ms_" + s] = times[times.size() * 95 / 100];
  state.counters["max_ms_" + s] = times.back();
}

void BM_OpenPopupWith30GuestsAnd5Reminders(benchmark::State &state) {
  QWidget window;
  window.resize(1000, 1300);
  window.show();
  Utils::setMainContext(&window);
  const EventEntity event = bigMeeting();
  const EventEditorEnv base = env();
  std::vector<double> opened, unfolded;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    CalenderSimpleCreateWidget *popup = openPopupFrame(event, base, window);
    opened.push_back(msSince(start));
    start = std::chrono::steady_clock::now();
    unfoldGuestsFrame(popup);
    unfolded.push_back(msSince(start));
    delete popup;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  Utils::setMainContext(nullptr);
  frameCounters(state, opened, "to_first_frame");
  frameCounters(state, unfolded, "to_unfolded_guests");
}
BENCHMARK(BM_OpenPopupWith30GuestsAnd5Reminders)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_GuestSearchKeystrokeOver5000Contacts(benchmark::State &state) {
  QList<ConnectionEntity> contacts;
  for (int i = 0; i < 5000; ++i)
    contacts.append({QStringLiteral("contact%1.%2@example%3.com").arg(i).arg(i % 97).arg(i % 13),
                     QStringLiteral("Contact Person %1").arg(i)});
  EventEditorEnv e = env();
  // The contact store's answer: every contact whose address or name holds the text.
  e.searchConnections = [&contacts](QString q) -> QCoro::Task<QList<ConnectionEntity>> {
    QList<ConnectionEntity> out;
    for (const ConnectionEntity &c : contacts)
      if (c.email->contains(q, Qt::CaseInsensitive) || c.name->contains(q, Qt::CaseInsensitive))
        out.append(c);
    co_return out;
  };
  EventEditorParams p;
  p.proposedStart = QDateTime(QDate(2025, 12, 8), QTime(10, 0));
  p.proposedEnd = QDateTime(QDate(2025, 12, 8), QTime(11, 0));
  p.selectedDate = QDateTime(QDate(2025, 12, 8), QTime(0, 0));
  EventEditorState s(EventEditorKind::popup, p, e);
  const QStringList queries{"c", "co", "con", "cont", "contact1", "Person 4"};
  std::vector<double> times;
  for (auto _ : state) {
    for (const QString &q : queries) {
      const auto start = std::chrono::steady_clock::now();
      auto found = QCoro::waitFor(s.searchGuests(q));
      benchmark::DoNotOptimize(found);
      times.push_back(msSince(start));
    }
  }
  state.counters["median_ms_per_keystroke"] = median(times);
  state.counters["max_ms_per_keystroke"] = *std::max_element(times.begin(), times.end());
}
BENCHMARK(BM_GuestSearchKeystrokeOver5000Contacts)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ThemeContext::install();
  Popups::install();
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  drawAppTextOnce();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
