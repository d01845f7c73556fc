#pragma once

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

class EditorDropdownField;

enum class TimeFieldPart { hour, minute, meridiem };

// The typed 12-hour time of the desktop time field: three part texts, what
// typing, leaving a part and the arrow keys do to them, and the date-time
// they make.
class DesktopTimeFieldState {
public:
  DesktopTimeFieldState(QDateTime selected, QDateTime start, QDateTime end, bool isAllDay, bool isEndTime);

  const QDateTime &selectedDateTime() const { return selected_; }
  const QDateTime &startDateTime() const { return start_; }
  const QDateTime &endDateTime() const { return end_; }
  bool isEndTime() const { return isEndTime_; }
  const QString &text(TimeFieldPart part) const { return parts_[static_cast<int>(part)]; }
  bool isAM() const { return text(TimeFieldPart::meridiem) == QStringLiteral("AM"); }
  bool isPM() const { return text(TimeFieldPart::meridiem) == QStringLiteral("PM"); }

  // What the part's input holds now (hour and minute take digits only; at
  // most two characters); shown as it is until the part loses focus.
  void type(TimeFieldPart part, const QString &input);
  // Whether the part's typed text takes no further digit (two digits, or
  // an hour from 3 on, which no second digit keeps an hour): the keyboard
  // goes on to the next part, so "1145" is 11:45 and "930" 9:30.
  bool isTypedOut(TimeFieldPart part) const;
  // Completes the part's text and commits; the new value. An hour of 13 to
  // 23 is read on the 24-hour clock: the afternoon hour, PM.
  QDateTime leave(TimeFieldPart part);
  // Up or Down on a part. A minute carry across 11 and 12 commits at once
  // (and gives the new value); every other step waits for the part to be left.
  std::optional<QDateTime> step(TimeFieldPart part, bool up);
  // The parts as a date-time on the selected day (or given exactly).
  QDateTime commit(std::optional<QDateTime> given = std::nullopt);
  // What commit would make of the parts as they stand, committing nothing.
  QDateTime typedDateTime() const;
  // A pick of the end date; a later start moves back by the default length.
  QDateTime pickEndDate(const QDateTime &picked, int defaultDurationMinutes);
  // The host shows another value: the parts are written anew.
  void setSelected(const QDateTime &selected);

  static QString formatPart(const QDateTime &value, TimeFieldPart part);

private:
  void writeParts();
  QDateTime selected_, start_, end_;
  bool isAllDay_, isEndTime_;
  std::array<QString, 3> parts_;
};

// The rows of the time list: 15-minute steps (from the start for an end on
// the start's day, else over the shown day) plus the selected time.
struct DesktopTimeList {
  std::vector<QDateTime> times;
  int selectedIndex = 0;

  static DesktopTimeList build(bool isEndTime, const QDateTime &selected, const QDateTime &start,
                               const QDateTime &end);
  // The selected row third from the top, never above the list's top.
  int scrollOffset(double rowHeight = 36) const;
  // "45m", "2h", "1h 30m".
  static QString durationText(qint64 minutes);
};

// The list below the typed time: rows 36 high, the selected one marked; a
// click closes the popup and reports the row's time.
class CalendarDesktopTimeListSimpleCreate : public QAbstractScrollArea {
  Q_OBJECT
public:
  CalendarDesktopTimeListSimpleCreate(bool isEndTime, QDateTime selected, QDateTime start, QDateTime end,
                                      std::function<void(const QDateTime &)> onChanged,
                                      QWidget *parent = nullptr);

  const DesktopTimeList &list() const { return list_; }
  // Rebuilds the rows when the value differs from the list's.
  void setSelected(const QDateTime &selected);
  void choose(int row);
  // Up and Down move the marked row, Enter picks it; Escape is left to the
  // popup, which closes with nothing picked.
  std::function<void(const QDateTime &)> onMarked;
  static constexpr double kRowHeight = 36;

protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void resetTimeList();
  void updateRange();
  void bringIntoView(int row);
  int rowAt(const QPoint &viewportPos) const;
  bool isEndTime_;
  QDateTime selected_, start_, end_;
  std::function<void(const QDateTime &)> onChanged_;
  DesktopTimeList list_;
  int hovered_ = -1;
};

// The body of the start and end time popups: the typed time, for an end
// also its date, and the list of times; every change is reported at once.
class CalendarDesktopTimeFieldSimpleCreate : public QWidget {
  Q_OBJECT
public:
  CalendarDesktopTimeFieldSimpleCreate(QDateTime selectedDateTime, bool isAllDay, bool isEndTime,
                                       QDateTime startDateTime, QDateTime endDateTime,
                                       std::function<void(const QDateTime &)> onChanged,
                                       QWidget *parent = nullptr);

  DesktopTimeFieldState &state() { return state_; }
  QLineEdit *input(TimeFieldPart part) const { return inputs_[static_cast<int>(part)]; }
  QWidget *box(TimeFieldPart part) const { return boxes_[static_cast<int>(part)]; }
  CalendarDesktopTimeListSimpleCreate *timeList() const { return list_; }
  EditorDropdownField *dateButton() const { return dateButton_; }
  void focusPart(TimeFieldPart part);
  // The host passes another value in.
  void setSelectedDateTime(const QDateTime &value);
  // A pick of the end-date panel.
  void pickEndDate(const QDateTime &picked);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void report(const QDateTime &value);
  void refreshTexts();
  // The list marks the time the parts show while they are typed.
  void markTyped();
  // Escape closes the list only: what was reported stays with the host,
  // and the part being typed, which was never left, commits nothing as
  // the focus goes with the popup.
  void discard();
  DesktopTimeFieldState state_;
  std::function<void(const QDateTime &)> onChanged_;
  bool closing_ = false;
  bool shownOnce_ = false;
  std::array<QPointer<QLineEdit>, 3> inputs_;
  std::array<QPointer<QWidget>, 3> boxes_;
  QPointer<CalendarDesktopTimeListSimpleCreate> list_;
  QPointer<EditorDropdownField> dateButton_;
};

} // namespace zarizo
