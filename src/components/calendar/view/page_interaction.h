#pragma once

#include "components/calendar/view/appointment_resize.h"
#include "components/calendar/view/page_hover.h"
#include "components/calendar/view/page_taps.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace zarizo {

class CalendarPage;
class SelectionLayer;

// Marks the slot or cell under the pointer; repaints only when the cell
// hover moves.
class CellHoverLayer : public QWidget {
  Q_OBJECT
public:
  explicit CellHoverLayer(QWidget *parent = nullptr);
  void setCell(std::optional<QRectF> cell);
  const std::optional<QRectF> &cell() const { return cell_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::optional<QRectF> cell_;
};

// The all-day panel's selection: the selected bar outlined, or the
// selected day of the panel filled.
class AllDaySelectionLayer : public QWidget {
  Q_OBJECT
public:
  explicit AllDaySelectionLayer(QWidget *parent = nullptr);
  void setSelection(std::optional<QRectF> rect, bool isAppointment);
  const std::optional<QRectF> &selection() const { return rect_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::optional<QRectF> rect_;
  bool appointment_ = false;
};

// Everything a page does with the pointer: taps and selection, hover and
// cursor, resizing, with the layers that draw them.
class CalendarPageInteraction {
public:
  CalendarPageInteraction(CalendarPage &page, InteractionContext &context, QWidget *resizeOverlayParent);
  ~CalendarPageInteraction();

  CalendarTapHandler &taps() { return taps_; }
  CalendarHover &hover() { return hover_; }
  AppointmentResize &resize() { return resize_; }
  ResizeOverlay *resizeOverlay() const { return resizeOverlay_; }
  SelectionLayer *daySelection() const { return daySelection_; }
  SelectionLayer *monthSelection() const { return monthSelection_; }
  CellHoverLayer *dayCellHover() const { return dayCellHover_; }
  CellHoverLayer *monthCellHover() const { return monthCellHover_; }
  AllDaySelectionLayer *allDaySelection() const { return allDaySelection_; }

  // The page was laid out again: pointers into its old layout are gone.
  void pageLaidOut();
  // The band took a new height (every step of its animations): the band's
  // selection and the overlays follow what is on screen.
  void bandPlaced();
  // The pager moved the overlay with the page's place.
  void placeOverlay(const QRect &pagerRect);
  void refreshOverlayProps();
  const InteractionContext &context() const { return context_; }

private:
  CalendarPage &page_;
  InteractionContext &context_;
  CalendarTapHandler taps_;
  CalendarHover hover_;
  AppointmentResize resize_;
  SelectionLayer *daySelection_;
  SelectionLayer *monthSelection_;
  CellHoverLayer *dayCellHover_;
  CellHoverLayer *monthCellHover_;
  QPointer<ResizeOverlay> resizeOverlay_;
  AllDaySelectionLayer *allDaySelection_;
  std::vector<Subscription> subs_;
  void paintAllDaySelection();
};

} // namespace zarizo
