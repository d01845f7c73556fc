#pragma once

#include "components/calendar/model/calendar_semantics.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/model/schedule_weeks.h"
#include "components/calendar/render/appointment_tile.h"
#include "components/calendar/render/schedule_painters.h"
#include "platform/state/notifier.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QScrollBar;

namespace zarizo {

class LayerContainer;

// What the two hover notifiers hold: the hovered row's date and the pointer
// (over a day label: in the label's coordinates; over a row's content: in
// the row's list coordinates).
struct ScheduleHoverInfo {
  WallTime hoveringDate;
  QPointF hoveringOffset;
  friend bool operator==(const ScheduleHoverInfo &, const ScheduleHoverInfo &) = default;
};

// The schedule list: every appointment week by week and day by day, one
// list endless in both directions from the anchor week. Items are built
// when the viewport first reaches them and keep the geometry they recorded;
// the day label of a row stays at the viewport's top while its row shows.
class ScheduleList : public QWidget {
  Q_OBJECT
public:
  using Clock = std::function<WallTime()>;
  using MonthHeaderBuilder = std::function<std::unique_ptr<AppointmentTile>(const ScheduleMonthLabelInfo &)>;

  explicit ScheduleList(Clock clock, QWidget *parent = nullptr);
  ~ScheduleList() override;

  // Every appointment of the component; display times are written back by
  // the visible pass. Not owned; the items are built again.
  void setRecords(std::vector<CalendarItem> *records);
  void setSettings(const ScheduleListSettings &settings);
  void setFirstDayOfWeek(int firstDayOfWeek);
  void setTimeZone(const QString &zone);
  void setLook(const ScheduleLook &look);
  void setRtl(bool isRtl);
  void setMobilePlatform(bool mobile);
  void setAppointmentBuilder(AppointmentTileBuilder builder);
  void setMonthHeaderBuilder(MonthHeaderBuilder builder);
  void setOnTap(std::function<void(const CalendarTapInfo &)> onTap) { onTap_ = std::move(onTap); }
  void setOnAgendaDateScrolled(std::function<void(WallTime)> callback) { onScrolled_ = std::move(callback); }
  // Under the month grid the hover speaks of the month's selected date: its
  // label column is 15% of the width (60 at most on the desktop), none
  // while no date is selected.
  void setMonthAgenda(bool monthAgenda) { monthAgenda_ = monthAgenda; }
  void setSelectedDateSource(std::function<std::optional<WallTime>()> source) {
    selectedDate_ = std::move(source);
  }

  // Starts the list anew at the display date (or the tapped date): new
  // weeks, new records, and the first offset at that day's row.
  void reset(WallTime displayDate, std::optional<WallTime> tappedDate = std::nullopt);
  WallTime displayDate() const { return weeks_.displayDate(); }

  double offset() const { return offset_; }
  // Moves the viewport's top to a content offset (a scroll-bar jump or a
  // wheel step); tracking reports the date now at the top.
  void setOffset(double offset);
  void scrollBy(double delta) { setOffset(offset_ + delta); }
  // The date of the item at the top edge.
  WallTime currentDate() const { return currentDate_; }

  ValueNotifier<std::optional<ScheduleHoverInfo>> &agendaDateHover() { return dateHover_; }
  ValueNotifier<std::optional<ScheduleHoverInfo>> &agendaViewHover() { return viewHover_; }

  const ScheduleWeeks &weeks() const { return weeks_; }
  // Where a week item lies in the widget (logical units), building it if
  // need be; for tests and the accessibility entries.
  std::optional<QRectF> itemRect(int index);
  // The drawn texts' accessibility entries of what shows now.
  std::vector<SemanticsEntry> accessibleEntries();
  // Publishes those entries as the accessible children of the list's layer
  // container (done after each scroll while assistive tools listen).
  void refreshAccessibleEntries();
  LayerContainer &layers() { return *layers_; }

  void paintContent(QPainter &painter);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  struct BuiltRow {
    std::vector<ScheduleListEntry> entries;
    std::vector<std::unique_ptr<AppointmentTile>> tiles;
    std::unique_ptr<AppointmentTile> monthHeader;
  };
  struct Built {
    ScheduleWeekItem item;
    std::vector<BuiltRow> rows;
  };
  struct Hit {
    const Built *built = nullptr;
    std::size_t row = 0;
    QPointF local;     // in the row's coordinates
    double rowTop = 0; // in the widget
  };

  const Built *built(int index);
  void rebuildAll();
  void applyMetrics();
  void syncScrollBar();
  // Calls fn with every item that shows in the viewport, top to bottom.
  void forVisible(const std::function<void(const Built &)> &fn);
  std::optional<Hit> hitAt(QPointF point);
  double labelTop(const ScheduleRow &row, double rowTopOffset) const;
  void clearHover();
  // The rows keep clear of the scroll bar: their width, and where they start.
  double contentWidth() const;
  double contentLeft() const;
  double barLane() const;
  // Repaints only the rows of one date, the ones whose painting hover changes.
  void repaintRowsOf(WallTime date);

  Clock clock_;
  ScheduleWeeks weeks_;
  ScheduleListSettings settings_;
  ScheduleMetrics metrics_;
  ScheduleLook look_;
  bool isRtl_ = false;
  AppointmentTileBuilder appointmentBuilder_;
  MonthHeaderBuilder monthHeaderBuilder_;
  std::function<void(const CalendarTapInfo &)> onTap_;
  std::function<void(WallTime)> onScrolled_;
  bool monthAgenda_ = false;
  std::function<std::optional<WallTime>()> selectedDate_;
  std::map<int, Built> built_;
  std::optional<WallTime> tappedDate_;
  bool filled_ = false;
  double offset_ = 0;
  WallTime currentDate_;
  std::optional<QPointF> pressAt_;
  ValueNotifier<std::optional<ScheduleHoverInfo>> dateHover_;
  ValueNotifier<std::optional<ScheduleHoverInfo>> viewHover_;
  Subscription dateHoverRepaint_;
  Subscription viewHoverRepaint_;
  LayerContainer *layers_;
  QWidget *canvas_;
  QScrollBar *bar_;
  bool syncingBar_ = false;
};

} // namespace zarizo
