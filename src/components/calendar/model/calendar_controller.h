#pragma once

#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/model/wall_time.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

// A command hook that the component binds. A screen may call it before the
// component has started (or after it is gone): an unbound hook does nothing
// and answers its empty value.
template <class Signature> class CalendarHook;
template <class R, class... Args> class CalendarHook<R(Args...)> {
public:
  using Function = std::function<R(Args...)>;
  void bind(Function f) { f_ = std::move(f); }
  void unbind() { f_ = nullptr; }
  bool isBound() const { return static_cast<bool>(f_); }
  R operator()(Args... args) const {
    if (!f_) {
      if constexpr (std::is_void_v<R>)
        return;
      else
        return R{};
    }
    return f_(std::forward<Args>(args)...);
  }

private:
  Function f_;
};

class CalendarPropertyNotifier {
public:
  using Listener = std::function<void(const QString &changeKey)>;
  virtual ~CalendarPropertyNotifier() = default;

  // Returns a token for removePropertyListener.
  int addPropertyListener(Listener listener);
  void removePropertyListener(int token);
  // Calls the listeners registered when the call began, in order; a listener
  // may add or remove listeners meanwhile.
  void notifyPropertyListeners(const QString &changeKey);

private:
  struct Entry {
    int token;
    std::shared_ptr<Listener> listener;
  };
  std::vector<Entry> listeners_;
  int nextToken_ = 1;
};

struct CalendarPropertyChanges {
  std::optional<WallTime> selectedDate{};
  std::optional<WallTime> tappedDate{};
  std::optional<WallTime> displayDate{};
  std::optional<CalendarView> view{};
  std::optional<QString> changeKey{};
};

// The handle through which a screen steers one calendar component.
class CalendarController : public CalendarPropertyNotifier {
public:
  std::optional<WallTime> selectedDate;
  std::optional<WallTime> displayDate;
  std::optional<CalendarView> view;
  std::optional<WallTime> tappedDate;

  CalendarHook<void()> forward;
  CalendarHook<std::optional<WallTime>()> getCurrentTargetedDisplayDate;
  CalendarHook<void()> backward;
  CalendarHook<void()> hideCreateShadow;
  CalendarHook<std::vector<WallTime>()> getCurrentVisibleDates;
  CalendarHook<void(bool)> updateIsTask;
  CalendarHook<void(const QString &)> updateCreateTitle;
  CalendarHook<void(double)> onControlScroll;
  CalendarHook<void(quint32)> updateCreateColor;
  CalendarHook<void(WallTime, WallTime, bool)> updateCreateTime;
  // The callbacks get the shadow's rectangle after the frame that draws
  // it, relative to the given point in the engine's logical units (empty
  // when nothing was drawn), so a popup can open beside the shadow.
  CalendarHook<void(WallTime, WallTime, bool, QPointF, std::function<void(QRectF)>)> showCreateShadow;
  CalendarHook<void(QPointF, int, quint32, std::function<void(QRectF)>)> showInboxDragShadow;
  CalendarHook<void()> endInboxDragShadow;
  CalendarHook<double()> getCurrentScrollPositionRatio;
  CalendarHook<void(double)> setCurrentScrollPositionRatio;
  CalendarHook<std::optional<WallTime>()> getInboxDragTime;
  CalendarHook<bool()> getInboxDragIsAllDay;
  CalendarHook<void(std::optional<int>)> updateDuration;
  CalendarHook<bool()> isAppointmentCreateViewVisible;
  CalendarHook<void()> onRefresh;

  // Stores what is given; a view counts as a change only when it differs.
  // Notifies once with the key ("update" when none) when anything changed.
  void setProperties(const CalendarPropertyChanges &changes);
};

} // namespace zarizo
