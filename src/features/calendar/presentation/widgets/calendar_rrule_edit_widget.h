#pragma once

#include "components/recurrence/recurrence_rule.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zarizo {

class EditorDropdownField;
class ZarizoButton;

enum class CalendarEndType { never, after, date };
enum class CalendarOnType { date, weekday };

namespace CalendarEndTypeX {
QString getTitle(CalendarEndType type);
}
namespace FrequecyX {
// "Year", "Month", "Week", "Day"; empty for the finer ones.
QString getTitle(Frequency frequency);
} // namespace FrequecyX

// The working rule of the custom repeat editor and every change its
// controls make. The rule passed in is never changed.
class CalendarRruleEditState {
public:
  CalendarRruleEditState(QDateTime startDate, std::optional<RecurrenceRule> rule);

  const RecurrenceRule &rrule() const { return rrule_; }
  const QDateTime &startDate() const { return startDate_; }

  CalendarEndType endType() const;
  CalendarOnType onType() const;
  // "s" when the interval is 2 or more.
  QString pluralSuffix() const;

  QString intervalLabel() const;
  QString frequencyLabel() const;
  QString frequencyItemTitle(Frequency frequency) const;
  QString onLabel() const;
  QString onItemTitle(CalendarOnType type) const;
  bool showsEndValue() const;
  // The count list decides the panel whenever a count is set.
  bool endValueIsCountList() const;
  QString endValueLabel() const;
  // The until date as the user's own day (the rule holds it in UTC).
  QDateTime untilShown() const;
  bool isDaySelected(int weekday) const;

  void setInterval(int interval);
  // Replaces the whole rule, also for the current frequency.
  void setFrequency(Frequency frequency);
  void toggleDay(int weekday);
  void setOnType(CalendarOnType type);
  void setEndType(CalendarEndType type);
  void setCount(int count);
  // A pick of the date panel, a local date-time; stored in UTC.
  void setUntil(const QDateTime &picked);

  // "1st", "2nd", "3rd", "4th", "11th", "21st", "22nd", "23rd", "31st".
  static QString numberString(int n);
  static QString onString(bool isWeekday, bool isYearly, const QDateTime &date);

private:
  QDateTime startDate_;
  RecurrenceRule rrule_;
};

// "Custom recurrence": edits one repeat rule and hands it back on confirm.
class CalendarRruleEditWidget : public QWidget {
  Q_OBJECT
public:
  CalendarRruleEditWidget(QDateTime startDate, std::optional<RecurrenceRule> rrule,
                          std::function<void(const RecurrenceRule &)> onChanged, QWidget *parent = nullptr);

  const CalendarRruleEditState &state() const { return state_; }
  CalendarRruleEditState &mutableState() { return state_; }
  void confirm();
  void close();
  // Rebuilds the rows from the working rule.
  void rebuild();

  EditorDropdownField *intervalField() const { return interval_; }
  EditorDropdownField *frequencyField() const { return frequency_; }
  EditorDropdownField *onField() const { return on_; }
  EditorDropdownField *endTypeField() const { return endType_; }
  EditorDropdownField *endValueField() const { return endValue_; }
  ZarizoButton *dayButton(int weekday) const;

private:
  CalendarRruleEditState state_;
  std::function<void(const RecurrenceRule &)> onChanged_;
  QScrollArea *scroll_ = nullptr;
  QPointer<QWidget> body_;
  QPointer<EditorDropdownField> interval_, frequency_, on_, endType_, endValue_;
  std::vector<QPointer<ZarizoButton>> days_;
};

} // namespace zarizo
