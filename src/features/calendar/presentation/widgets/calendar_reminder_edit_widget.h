#pragma once

#include "features/calendar/domain/calendar_value_records.h"

#include <QPointer>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;

namespace zarizo {

class EditorDropdownField;

enum class CalendarReminderPushType { email, push };
enum class CalendarReminderIntervalType { minutes, hours, days, weeks };
enum class CalendarReminderAllDayIntervalType { days, weeks };

namespace CalendarReminderPushTypeX {
QString getTitle(CalendarReminderPushType type);
}
namespace CalendarReminderIntervalTypeX {
QString getTitle(CalendarReminderIntervalType type);
}
namespace CalendarReminderAllDayIntervalTypeX {
QString getTitle(CalendarReminderAllDayIntervalType type);
}

// The fields of the custom reminder editor, read from a reminder and
// written back into one.
class CalendarReminderEditState {
public:
  CalendarReminderEditState(const std::optional<EventReminderEntity> &reminder, bool isAllDay);

  bool isAllDay() const { return isAllDay_; }
  CalendarReminderPushType delivery = CalendarReminderPushType::push;
  int amount = 10;
  CalendarReminderIntervalType unit = CalendarReminderIntervalType::minutes;
  CalendarReminderAllDayIntervalType allDayUnit = CalendarReminderAllDayIntervalType::days;
  QTime time = QTime(0, 0);

  // The 48 half hours of a day.
  static const std::vector<QTime> &timeChoices();
  // "9:00 AM".
  static QString timeTitle(const QTime &time);
  // The amount field's text: digits only, empty reads as 0.
  void setAmountText(const QString &text);
  EventReminderEntity result() const;

private:
  bool isAllDay_;
};

// "Custom reminder": one reminder as an amount and unit before a timed
// item, or days or weeks before and a time of day for an all-day item.
class CalendarReminderEditWidget : public QWidget {
  Q_OBJECT
public:
  CalendarReminderEditWidget(std::optional<EventReminderEntity> reminder, bool isAllDay,
                             std::function<void(const EventReminderEntity &)> onChanged,
                             QWidget *parent = nullptr);

  CalendarReminderEditState &state() { return state_; }
  void confirm();
  void close();
  void rebuild();

  QLineEdit *amountEdit() const { return amountEdit_; }
  EditorDropdownField *amountField() const { return amountField_; }
  EditorDropdownField *unitField() const { return unit_; }
  EditorDropdownField *timeField() const { return time_; }
  EditorDropdownField *deliveryField() const { return delivery_; }

private:
  CalendarReminderEditState state_;
  std::function<void(const EventReminderEntity &)> onChanged_;
  QScrollArea *scroll_ = nullptr;
  QPointer<QLineEdit> amountEdit_;
  QPointer<EditorDropdownField> amountField_, unit_, time_, delivery_;
};

} // namespace zarizo
