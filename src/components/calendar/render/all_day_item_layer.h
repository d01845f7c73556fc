#pragma once

#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/appointment_tile.h"
#include "components/calendar/render/layer_container.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace zarizo {

class ZarizoButton;

// The all-day panel of a day-type page: the bars of its layout and, on every
// overfull column, a "+N" button that opens or closes the panel.
class AllDayItemLayer : public QWidget, public AccessibleEntrySource {
  Q_OBJECT
public:
  // What it shows changed: a screen reader reads its entries anew.
  void updateAccessibleEntries() { invalidateAccessibleEntries(this); }
  explicit AllDayItemLayer(QWidget *parent = nullptr);

  void setAppointments(const AllDayItemLayout *layout, int columnCount, bool isRtl, bool isExpanded);
  // A screen's own tiles for the bars; without one the layer paints its
  // plain bars.
  void setTileBuilder(AppointmentTileBuilder builder);
  // The screen's tiles now drawn for the bars (tests read it).
  std::size_t tileCount() const { return tiles_.size(); }
  void setOnToggleExpand(std::function<void(bool isExpanded)> fn) { onToggleExpand_ = std::move(fn); }
  // The counts open the band, so they show only while it has rows to open
  // and is not already opening or closing.
  void setExpandState(bool isExpandable, bool isExpanding);
  // The page's dates and view: the span marks show where a bar runs on
  // past the first or last visible day.
  void setVisibleDates(std::vector<WallTime> dates, CalendarView view);
  void setHoverKey(const QString &key);
  // The count buttons stand over the bars of their row: they need the
  // panel's own fill, and a text colour that reads on it.
  void setCountColors(const QColor &background, const QColor &text);
  QColor countFill() const { return countBackground_; }
  QColor countText() const { return countText_; }

  // Column -> its "+N" button.
  const std::map<int, ZarizoButton *> &moreButtons() const { return buttons_; }
  void paintLayer(QPainter &painter);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void placeButtons();
  void buildTiles();

  void paintMarks(QPainter &painter, const ItemPlacement &v, double left, double right, double markSize,
                  double forwardSlot, double backwardSlot, double repeatSlot);

  const AllDayItemLayout *layout_ = nullptr;
  std::vector<WallTime> visibleDates_;
  CalendarView view_ = CalendarView::week;
  int columns_ = 1;
  bool isRtl_ = false;
  bool isExpanded_ = false;
  bool isExpandable_ = true;
  bool isExpanding_ = false;
  QString hoverKey_;
  std::function<void(bool)> onToggleExpand_;
  std::map<int, ZarizoButton *> buttons_;
  AppointmentTileBuilder builder_;
  std::map<const ItemPlacement *, std::unique_ptr<AppointmentTile>> tiles_;
  QColor countBackground_ = Qt::white;
  QColor countText_ = QColor(0x63, 0x63, 0x65);
};

} // namespace zarizo
