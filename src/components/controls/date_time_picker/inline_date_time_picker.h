#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

namespace zarizo {

class MonthGridPicker;
class TimeWheelPicker;

enum class InlineDateTimePickerType { date, time, dateAndTime };

// The month grid over the range every date field of the application
// offers: from the local date of the Unix epoch to today plus 3,652 days.
class Calendar : public QWidget {
  Q_OBJECT
public:
  // 3,652 days in seconds.
  static constexpr qint64 kRangeSeconds = 315'532'800;

  Calendar(std::optional<QDateTime> value, std::function<void(const QDate &)> onChanged,
           QWidget *parent = nullptr);
  MonthGridPicker *picker() const { return picker_; }

  static QDate firstDate();
  static QDate lastDate();
  QSize sizeHint() const override;

private:
  MonthGridPicker *picker_ = nullptr;
};

// Composes the month grid and the time wheels by type, and keeps one
// working date-time so that a date pick keeps the time last picked and a
// time pick keeps the date last picked. Results are local date-times
// without seconds.
class InlineDateTimePickerBody : public QWidget {
  Q_OBJECT
public:
  InlineDateTimePickerBody(std::optional<QDateTime> value, std::optional<int> minutesInterval,
                           InlineDateTimePickerType type, std::function<void(const QDateTime &)> onResult,
                           QWidget *parent = nullptr);

  QDateTime workingValue() const { return working_; }
  Calendar *calendar() const { return calendar_; }
  TimeWheelPicker *timePicker() const { return time_; }

  // What a day tap and a wheel's rest give, from the working value.
  static QDateTime resultForDay(const QDateTime &working, const QDate &day);
  static QDateTime resultForTime(const QDateTime &working, const QDateTime &spinnerTime);

private:
  void onDay(const QDate &day);
  void onTime(const QDateTime &time);

  InlineDateTimePickerType type_;
  std::function<void(const QDateTime &)> onResult_;
  QDateTime working_;
  Calendar *calendar_ = nullptr;
  TimeWheelPicker *time_ = nullptr;
};

// The application's one control for a date, a time of day, or both: small
// and inline, with no title, no OK button and no text entry. Every pick is
// reported at once; a date-only pick also closes the popup the picker is in.
class InlineDateTimePicker : public QWidget {
  Q_OBJECT
public:
  struct Options {
    std::optional<QDateTime> value;
    std::function<void(const QDateTime &)> onChanged;
    InlineDateTimePickerType type = InlineDateTimePickerType::date;
    std::optional<int> minutesInterval;
    std::optional<QColor> backgroundColor;
  };

  explicit InlineDateTimePicker(Options options, QWidget *parent = nullptr);

  // Shows another value (the caller rebuilding the picker with its pick):
  // the working value starts again from it.
  void setValue(std::optional<QDateTime> value);
  InlineDateTimePickerBody *body() const { return body_; }
  const Options &options() const { return options_; }

  // The popup sizes the callers open the picker in.
  static QSize popupSize(InlineDateTimePickerType type);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void build();
  Options options_;
  InlineDateTimePickerBody *body_ = nullptr;
};

} // namespace zarizo
