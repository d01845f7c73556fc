#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

class PhysicsScroller;

// The arithmetic of the time wheels: rows, labels and the indices of the
// row in the middle of each column.
namespace TimeWheel {
inline constexpr double kRowHeight = 40;
inline constexpr double kRowWidth = 76;
inline constexpr double kBlank = 18;
inline constexpr double kColumnHeight = 156; // 18 + 3 rows + 18
inline constexpr int kHourCount = 12;
inline constexpr int kFlingRows = 3;

int minuteCount(int minutesInterval);
// Columns of more than 10 values hold them three times over and loop.
bool isLoop(int count);
int rowCount(int count);
// The first row index that holds a value (1 past the blank row when the
// column does not loop, the middle copy when it does).
int valueBase(int count);
QString hourLabel(int row);
QString minuteLabel(int row, int minutesInterval);
QString apLabel(int row, const QString &am, const QString &pm);

int initialHourIndex(const QTime &time);
int initialMinuteIndex(const QTime &time, int minutesInterval);
int initialApIndex(const QTime &time);
// The offset that puts row index in the middle, and back.
double offsetForIndex(int index);
int indexForOffset(double offset);
// Largest offset of a column of rows.
double maxOffset(int rows);
// After a looping column came to rest: the shift (in rows) that moves the
// selection into the middle copy, 0 when it is there.
int recenterShift(int index, int count);

int hourFor(int hourIndex, int apIndex);
int minuteFor(int minuteIndex, int minutesInterval);
} // namespace TimeWheel

// One column of the spinner: rows 40 high between 18-high blanks, moved by
// dragging (mouse or touch) and by the wheel, snapping to whole rows.
class TimeWheelColumn : public QWidget {
  Q_OBJECT
public:
  TimeWheelColumn(int rows, std::function<QString(int row)> label, QWidget *parent = nullptr);
  ~TimeWheelColumn() override;

  int rows() const { return rows_; }
  QString labelAt(int row) const;
  // The row in the middle of the column.
  int selectedIndex() const { return selected_; }
  double offset() const;
  void jumpTo(double offset);
  PhysicsScroller &scroller() const { return *scroller_; }

  void setOnSelectedChanged(std::function<void(int index)> fn) { onSelected_ = std::move(fn); }
  // The user's scroll of this column came to rest.
  void setOnRest(std::function<void()> fn) { onRest_ = std::move(fn); }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  void sample(double y);
  double releaseVelocity() const;

  int rows_;
  std::function<QString(int)> label_;
  std::unique_ptr<PhysicsScroller> scroller_;
  int selected_ = 1;
  std::function<void(int)> onSelected_;
  std::function<void()> onRest_;
  bool dragging_ = false;
  double lastY_ = 0;
  struct Sample {
    qint64 ms;
    double y;
  };
  std::vector<Sample> samples_;
};

// The time spinner: hour (12-hour clock), minute (in a step) and AM/PM
// wheels side by side. When the user lets a column come to rest it reports
// the time the wheels show, on the start date and with its seconds.
class TimeWheelPicker : public QWidget {
  Q_OBJECT
public:
  struct Options {
    // Absent: now (local).
    std::optional<QDateTime> time;
    int minutesInterval = 1;
    std::function<void(const QDateTime &)> onTimeChange;
    QString amText = QStringLiteral("AM");
    QString pmText = QStringLiteral("PM");
  };

  explicit TimeWheelPicker(Options options, QWidget *parent = nullptr);

  int currentSelectedHourIndex() const { return hourIndex_; }
  int currentSelectedMinuteIndex() const { return minuteIndex_; }
  int currentSelectedAPIndex() const { return apIndex_; }
  QDateTime currentTime() const { return currentTime_; }
  int minutesInterval() const { return step_; }
  QDateTime getDateTime() const;

  TimeWheelColumn *hourColumn() const { return hour_; }
  TimeWheelColumn *minuteColumn() const { return minute_; }
  TimeWheelColumn *apColumn() const { return ap_; }

  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  void onLoopRest(TimeWheelColumn *column, int &index, int count);
  void report();

  Options options_;
  int step_ = 1;
  int minuteCount_ = 60;
  QDateTime currentTime_;
  int hourIndex_ = 12;
  int minuteIndex_ = 60;
  int apIndex_ = 1;
  int secondsIndex_ = 60;
  TimeWheelColumn *hour_ = nullptr;
  TimeWheelColumn *minute_ = nullptr;
  TimeWheelColumn *ap_ = nullptr;
};

} // namespace zarizo
