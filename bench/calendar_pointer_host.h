/*
 * Plays whole mouse gestures on one calendar and times the moves inside them. A caller gets a
 * point from slot(), sends a press and a first move, hands timedMoves() a path and then sends the
 * release; grab_ carries the target widget from one event to the next. The collected samples go to
 * report(), beside the number of gestures the calendar's callbacks counted. benchMain() creates
 * the application that a host needs.
 */
#pragma once

// A shown week calendar with 300 visible appointments, driven by mouse
// events sent the way a held button delivers them (to the pressed widget),
// timing every move until the repaint it asked for has been drawn.
#include "components/calendar/model/calendar_controller.h"
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/pager_interaction.h"
#include "components/calendar/view/zarizo_calendar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <random>
#include <vector>

namespace zarizo::bench {

class PointerHost {
public:
  PointerHost() {
    std::mt19937 random(9);
    const auto week = getVisibleDates(WallTime::fromFields(2025, 3, 10), {}, 1, 7);
    for (int i = 0; i < 300; ++i) {
      // Random starts run from 07:00 to 16:45. Earlier hours hold only the lone appointment added
      // below, so a press there cannot land on a random one.
      const WallTime start = week[static_cast<std::size_t>(random() % 7)].plusSeconds(
          (7 * 60 + static_cast<int>(random() % 40) * 15) * 60);
      source_.appointments.emplace_back(start, start.plusSeconds((30 + random() % 6 * 15) * 60), false,
                                        QStringLiteral("Appointment number %1").arg(i), 0xFF2196F3u);
    }
    // One lone appointment to take hold of, early in the morning.
    source_.appointments.emplace_back(WallTime::fromFields(2025, 3, 11, 5),
                                      WallTime::fromFields(2025, 3, 11, 6), false, QStringLiteral("Held"),
                                      0xFFE53935u);
    InteractionSettings settings;
    settings.onCreate = [this](const ItemCreateEndInfo &) { ++gestures_; };
    settings.onDragStart = [this](const ItemDragStartInfo &) { ++gestures_; };
    settings.onAppointmentResizeStart = [this](const ItemResizeStartInfo &) { ++gestures_; };
    calendar_.setInteractionSettings(settings);
    calendar_.setSource(&source_);
    calendar_.setDisplayDate(WallTime::fromFields(2025, 3, 12));
    calendar_.resize(1180, 800);
    calendar_.show();
    calendar_.bindInteractionHooks(controller_);
    controller_.updateCreateColor(0xFF43A047);
    calendar_.pager().scrollGroup().jumpTo(160);
    QApplication::processEvents();
  }

  CalendarPage &page() { return *calendar_.pager().page(0); }
  PageFrame frame() { return page().frame(); }
  // Hours may be fractions: 5.3 is 05:18. The frame is read on each call, so the point follows the
  // current scroll offset.
  QPointF slot(int column, double hour) {
    const PageFrame f = frame();
    return QPointF(f.rulerWidth + column * f.columnWidth() + 40,
                   f.slotsTop() + hour * f.hourHeight() - f.scrollOffset);
  }

  void send(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // A release leaves grab_ set. If the widget is destroyed, the QPointer turns null and the next
    // event looks up the widget under the pointer.
    QWidget *w = grab_;
    if (!w || type == QEvent::MouseButtonPress) {
      w = calendar_.childAt(p.toPoint());
      if (!w)
        w = &calendar_;
      grab_ = w;
    }
    const QPointF local = w->mapFrom(&calendar_, p);
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, {});
    QCoreApplication::sendEvent(w, &e);
  }
  void hover(QPointF p) {
    // Cleared before, so the move reaches the widget under p, and again after, so that widget does
    // not count as pressed.
    grab_.clear();
    send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    grab_.clear();
  }

  // 500 moves along a path; the milliseconds of each, repaint included.
  std::vector<double> timedMoves(const std::function<QPointF(int)> &path, int moves = 500) {
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(moves));
    QElapsedTimer timer;
    for (int i = 0; i < moves; ++i) {
      timer.start();
      send(QEvent::MouseMove, path(i), Qt::NoButton, Qt::LeftButton);
      // An update requested by the move is only posted; processing events here brings its repaint
      // into the measured time.
      QApplication::processEvents();
      out.push_back(timer.nsecsElapsed() / 1e6);
    }
    return out;
  }

  void report(benchmark::State &state, std::vector<double> all) const {
    // The gestures that really ran (starts, or creations at the release).
    state.counters["gestures"] = gestures_;
    // Sorting puts the slowest move last. With 1,500 samples the median is index 750, the upper of
    // the two middle ones. At least one sample is required.
    std::sort(all.begin(), all.end());
    state.counters["median_ms"] = all[all.size() / 2];
    state.counters["max_ms"] = all.back();
    state.counters["moves"] = static_cast<double>(all.size());
  }

  // Declared before the calendar, which holds a pointer to it, and so destroyed after it.
  AppointmentItemSource source_;
  CalendarController controller_;
  ZarizoCalendar calendar_;
  QPointer<QWidget> grab_;
  int gestures_ = 0;
};

inline int benchMain(int argc, char **argv) {
  // Must precede the QApplication, which picks its platform when constructed; a value already set
  // is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace zarizo::bench
