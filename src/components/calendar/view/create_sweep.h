#pragma once

#include "components/calendar/view/interaction_context.h"
#include "components/calendar/view/interaction_records.h"

#include <QPointF>

class QScrollBar;

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

class CalendarController;
class CalendarPager;

// A press that finds no appointment sweeps out a new one; the shadow
// grows from the pressed slot (or day) to the one under the pointer and
// the release reports the swept range through onCreate. The screens show,
// change and hide the same shadow through the controller's hooks. The
// inbox drop shadow shows where a dragged mail or message would land.
// Points are pager coordinates.
class CreateSweep {
public:
  CreateSweep(CalendarPager &pager, InteractionContext &context);
  ~CreateSweep();

  CreatePaintDetails &details() { return create_; }
  InboxDragPaintDetails &inboxDetails() { return inbox_; }

  void handleAppointmentCreateStart(QPointF local);
  void handleAppointmentCreateMove(QPointF local);
  void handleAppointmentCreateEnd(QPointF local, QPointF global);

  // The hooks.
  void createAppointmentCreateShadow(WallTime start, WallTime end, bool isAllDay, QPointF point,
                                     std::function<void(QRectF)> rectCallback);
  void removeAppointmentCreateShadow();
  void updateCreateTime(WallTime start, WallTime end, bool isAllDay);
  void updateCreateIsTask(bool isTask);
  void updateCreateColor(QColor color);
  void updateCreateTitle(const QString &title);
  bool isAppointmentCreateViewVisible() const;

  void handleInboxDragStart(QPointF point, int durationMinutes, QColor color,
                            std::function<void(QRectF)> rectCallback);
  void removeInboxDragShadow();
  std::optional<WallTime> getInboxDragTime() const;
  std::optional<bool> getInboxDragIsAllDay() const { return inbox_.isAllDay; }

  // Binds the shadow hooks of the controller to this pager.
  void bindHooks(CalendarController &controller);
  static void unbindHooks(CalendarController &controller);

private:
  struct Frame;
  Frame frame() const;
  std::optional<WallTime> sweptEnd(QPointF local, const Frame &f) const;
  void nudge();
  void afterFrame(std::function<void()> fn);
  static QPointF randomPoint();
  // The scroll the shadow's slots move with: sideways on a timeline.
  QScrollBar *slotScroll() const;
  // On a timeline a press on the day header, or anywhere in the timeline
  // month (whose slots are days), sweeps whole days.
  static bool timelineSweepsDays(QPointF P, const Frame &f);

  CalendarPager &pager_;
  InteractionContext &context_;
  CreatePaintDetails create_;
  InboxDragPaintDetails inbox_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
