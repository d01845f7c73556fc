#pragma once

#include "components/calendar/model/calendar_date_ops.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace zarizo {

// What a screen's month cell builder returns for one date: a paint delegate
// sized to its cell. The builder is given the dates of the grid the cell is
// in, which need not be the page on show (the pages either side are built
// ahead).
class MonthCellTile {
public:
  virtual ~MonthCellTile() = default;
  virtual void paint(QPainter &painter, const QRectF &cell) const = 0;
};
using MonthCellBuilder =
    std::function<std::unique_ptr<MonthCellTile>(WallTime date, const std::vector<WallTime> &visibleDates)>;

// The 42 cells of the month view, each drawn by the screens' cell builder,
// with a thin border around the whole grid.
class MonthGridControl : public QWidget {
  Q_OBJECT
public:
  explicit MonthGridControl(QWidget *parent = nullptr);

  void setDates(std::vector<WallTime> visibleDates, bool isRtl);
  void setCellBuilder(MonthCellBuilder builder);
  void setBorderColor(const QColor &color);
  // Where cell i lies (its row from the top, mirrored right to left).
  QRectF cellRect(int index) const;
  void paintLayer(QPainter &painter);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void build();

  std::vector<WallTime> dates_;
  bool isRtl_ = false;
  MonthCellBuilder builder_;
  std::vector<std::unique_ptr<MonthCellTile>> cells_;
  QColor border_ = QColor(0x79, 0x74, 0x7E);
};

} // namespace zarizo
