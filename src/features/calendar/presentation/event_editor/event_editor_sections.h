#pragma once

// The sections both event editors show the same way (guests, reminders,
// conference link, the answer bar, the calendar menu and the repeat menu),
// drawn from the editor's state. `changed` is called after every edit the
// section makes; the editor redraws itself then.

#include "components/controls/control_icon/control_icon.h"
#include "features/calendar/presentation/event_editor/event_editor_state.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;

namespace zarizo {

class ChipInputField;
class ClockAnimation;

namespace EventEditorIcons {
ControlIcon location();
ControlIcon guests();
ControlIcon video();
ControlIcon share();
} // namespace EventEditorIcons

struct EventSectionContext {
  EventEditorState *state = nullptr;
  std::function<void()> changed;
  bool large = false; // the full form's sizes
};

// One guest of the list: the answer's dot, the address and, where the list
// may change, the × that removes the guest, painted by one widget. A label,
// a dot and a button per guest cost dozens of styled widgets on a long list.
// The × takes the pointer as a button does (hover fill, pointing hand,
// shrinking and fading while pressed); the rest of the chip lets it through.
class GuestChip : public QWidget {
public:
  GuestChip(QColor dot, QString text, bool large, std::function<void()> onRemove, QWidget *parent = nullptr);
  ~GuestChip() override;

  const QString &text() const { return text_; }
  bool isRemovable() const { return bool(onRemove_); }
  // Where the × is, in the chip's coordinates; empty when there is none.
  QRect removeArea() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  void setHovered(bool hovered);
  QColor dot_;
  QString text_;
  bool large_;
  std::function<void()> onRemove_;
  QFont font_;
  int textWidth_ = 0;
  bool hovered_ = false;
  bool pressing_ = false;
  std::unique_ptr<ClockAnimation> press_;
};

// The reminders of an event, one line each: its text and, where they may
// be removed, the × beside it, painted by one widget. A label and a button
// per reminder cost a dozen styled widgets. Each × takes the pointer as a
// button does (hover fill, pointing hand, shrinking and fading while
// pressed); the rest of the list lets it through.
class ReminderList : public QWidget {
public:
  ReminderList(QStringList texts, bool large, std::function<void(int)> onRemove, QWidget *parent = nullptr);
  ~ReminderList() override;

  const QStringList &texts() const { return texts_; }
  bool isRemovable() const { return bool(onRemove_); }
  // The box line `index` draws its text in, and its ×: empty when there is none.
  QRect lineRect(int index) const;
  QRect removeArea(int index) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  int lineTop(int index) const;
  int crossAt(const QPoint &at) const;
  void setHovered(int index);
  ClockAnimation &press(int index);
  QStringList texts_;
  std::function<void(int)> onRemove_;
  QFont font_;
  QList<int> textWidths_;
  int textHeight_ = 0;
  int lineHeight_ = 0;
  int spacing_ = 0;
  int hovered_ = -1;
  int pressing_ = -1;
  // Each × fades as its own button did; made at its first press.
  std::vector<std::unique_ptr<ClockAnimation>> presses_;
};

// The arrow at the right of the guest summary: down while the list is
// folded, turned by half a turn while it is unfolded, turning in 150 ms
// from the moment the summary was tapped.
class GuestListArrow : public QWidget {
public:
  static constexpr int turnMs = 150;
  GuestListArrow(bool expanded, std::optional<qint64> flippedAtMs, QWidget *parent = nullptr);
  ~GuestListArrow() override;
  // The arrow's turn from pointing down: 0 folded, 0.5 unfolded.
  double turns() const;
  bool isTurning() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  bool expanded_;
  std::unique_ptr<ClockAnimation> turn_;
};

// The widget that draws a row's first line of text (a label, a line or text
// field, a chip), asked each time the row's icon is painted: the icon is
// centred on that line. None while the row shows no text.
using RowFirstLine = std::function<const QWidget *()>;
// The middle of the first line of text a widget draws, in its coordinates.
double firstLineMiddle(const QWidget *text);

// A row: an icon beside the section's content, 16 in from both sides. The
// content is the first line's widget unless firstLine names another.
QWidget *iconRow(const ControlIcon &icon, bool dimmed, QWidget *content, QWidget *parent, int top = 12,
                 RowFirstLine firstLine = {});
// A 16-wide icon next in a row's layout, painted by host (the widget the
// layout lays out) level with the row's first line, or at the top of the
// room the layout keeps for it while there is none.
void addRowIcon(QBoxLayout *layout, const ControlIcon &icon, ThemedColor color, QWidget *host,
                RowFirstLine firstLine = {});
// The same row, its content made in it by content(row): content made
// elsewhere and moved in is styled once more, control by control.
QWidget *iconRowOf(const ControlIcon &icon, bool dimmed,
                   const std::function<QWidget *(QWidget *row)> &content, QWidget *parent, int top = 12,
                   RowFirstLine firstLine = {});
// The guest summary (more than 5 guests) and the guest editor.
QWidget *buildGuestSection(const EventSectionContext &ctx, QWidget *parent, ChipInputField **editorOut);
// One chip per reminder with its ×.
QWidget *buildReminderSection(const EventSectionContext &ctx, bool removable, QWidget *parent);
// The link (opened when it is a web link, else plain text), Copy or Share
// and Delete.
QWidget *buildConferenceSection(const EventSectionContext &ctx, bool canDelete, QWidget *parent);
// "Going?" with Yes / No / Maybe; onAnswer runs the answer.
QWidget *buildGoingBar(const EventSectionContext &ctx,
                       std::function<void(EventAttendeeResponseStatus)> onAnswer, QWidget *parent);
// The repeat menu; disabled unless the rule may change.
QWidget *buildRepeatButton(const EventSectionContext &ctx, std::function<void()> openCustom, QWidget *parent);
QWidget *buildAllDayButton(const EventSectionContext &ctx, QWidget *parent);
// The calendar menu: the selected calendar first, then the others.
QWidget *buildCalendarMenu(const EventSectionContext &ctx, std::function<void(const CalendarEntity &)> chosen,
                           QWidget *parent);
QColor calendarColor(const CalendarEntity &calendar);
// Copies a web link and says so; other links are never copied.
bool copyConferenceLink(const QString &link);

} // namespace zarizo
