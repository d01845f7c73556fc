/*
 * Builds the rows and buttons of the calendar event editor from the EventEditorState that
 * ctx.state points to. Handlers that change this state write to it first and then call
 * ctx.changed(), or leave the outcome to a callback from the caller. They keep copies of ctx, so
 * the state must outlive the widgets. To save widgets, row icons and swatches are painted by event
 * filters on their host, in rooms that the layout places, while guest chips and reminder lines
 * paint and hit-test their own ×. At each paint a row icon asks its RowFirstLine which widget
 * holds the first line, and firstLineMiddle measures where that line stands.
 */
#include "features/calendar/presentation/event_editor/event_editor_sections.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/clock_animation/clock_animation.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "components/controls/wrapped_label/wrapped_label.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "config/theme/value_extensions.h"
#include "features/calendar/application/calendar_action.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/calendar/presentation/widgets/task_editor_controls.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/utils/external_launch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>

namespace zarizo {

namespace {
// The line grows with the icon but never gets thinner than 1.2: a 24-wide box gets a width of 2,
// while boxes of 14.4 and less stay at 1.2.
QPen iconPen(const QColor &c, const QRectF &r) {
  QPen pen(c, std::max(1.2, r.width() / 12));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// A guest without a status counts as needsAction. That case leaves the switch and takes the
// theme's outline colour, so only real answers get a fixed colour.
QColor statusColor(std::optional<EventAttendeeResponseStatus> status) {
  switch (status.value_or(EventAttendeeResponseStatus::needsAction)) {
  case EventAttendeeResponseStatus::accepted:
    return QColor(0x4C, 0xAF, 0x50);
  case EventAttendeeResponseStatus::tentative:
    return QColor(0xFF, 0xC1, 0x07);
  case EventAttendeeResponseStatus::declined:
    return QColor(0xF4, 0x43, 0x36);
  case EventAttendeeResponseStatus::needsAction:
    break;
  }
  return ThemeContext::outlineVariant();
}

// The icon fills 0.7 of the button, so the default size of 20 holds a 14-wide icon. The icon's
// colour is handed over as a function, not as a value read here. Options are set only when there
// is a tip to show.
ZarizoButton *smallIconButton(const ControlIcon &icon, const QString &name, const QString &tip,
                              QWidget *parent, double size = 20) {
  ZarizoButtonStyle style;
  style.width = size;
  style.height = size;
  style.borderRadius = CornerRadii::circular(4);
  auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  b->setObjectName(name);
  b->setIcon(icon, size * 0.7, &ThemeContext::outlineVariant);
  if (!tip.isEmpty()) {
    ZarizoButtonOptions o;
    o.message = tip;
    b->setOptions(o);
  }
  return b;
}
} // namespace

ControlIcon EventEditorIcons::location() {
  // The shapes are placed by fractions of the width in both directions, so the icon keeps its form
  // only in a square box. The other icons here are drawn the same way.
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(iconPen(c, r));
            p.setBrush(Qt::NoBrush);
            const double w = r.width();
            QPainterPath path;
            const QPointF tip(r.center().x(), r.top() + w * 0.92);
            path.moveTo(tip);
            // The two curves mirror each other: the first climbs the left side from the tip to the
            // top centre, the second comes down the right side and ends at the tip again, which
            // closes the outline without closeSubpath().
            path.cubicTo(r.left() + w * 0.1, r.top() + w * 0.55, r.left() + w * 0.15, r.top() + w * 0.08,
                         r.center().x(), r.top() + w * 0.08);
            path.cubicTo(r.right() - w * 0.15, r.top() + w * 0.08, r.right() - w * 0.1, r.top() + w * 0.55,
                         tip.x(), tip.y());
            p.drawPath(path);
            p.drawEllipse(QPointF(r.center().x(), r.top() + w * 0.4), w * 0.12, w * 0.12);
          }};
}

ControlIcon EventEditorIcons::guests() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(iconPen(c, r));
            p.setBrush(Qt::NoBrush);
            const double w = r.width();
            p.drawEllipse(QPointF(r.left() + w * 0.38, r.top() + w * 0.32), w * 0.17, w * 0.17);
            // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so 0 to
            // 180 * 16 is the upper half of the ellipse: the shoulders under the head.
            p.drawArc(QRectF(r.left() + w * 0.08, r.top() + w * 0.58, w * 0.6, w * 0.6), 0, 180 * 16);
            // The guest behind is drawn with open arcs, so that its outline stops where the front
            // figure stands.
            p.drawArc(QRectF(r.left() + w * 0.55, r.top() + w * 0.2, w * 0.3, w * 0.3), -90 * 16, 270 * 16);
            p.drawArc(QRectF(r.left() + w * 0.55, r.top() + w * 0.6, w * 0.4, w * 0.5), 0, 140 * 16);
          }};
}

ControlIcon EventEditorIcons::video() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(iconPen(c, r));
            p.setBrush(Qt::NoBrush);
            const double w = r.width();
            p.drawRoundedRect(QRectF(r.left() + w * 0.06, r.top() + w * 0.25, w * 0.6, w * 0.5), w * 0.1,
                              w * 0.1);
            QPolygonF tri;
            tri << QPointF(r.left() + w * 0.7, r.top() + w * 0.45)
                << QPointF(r.right() - w * 0.06, r.top() + w * 0.28)
                << QPointF(r.right() - w * 0.06, r.top() + w * 0.72)
                << QPointF(r.left() + w * 0.7, r.top() + w * 0.55);
            p.drawPolygon(tri);
          }};
}

ControlIcon EventEditorIcons::share() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(iconPen(c, r));
            p.setBrush(Qt::NoBrush);
            const double w = r.width();
            p.drawLine(QPointF(r.center().x(), r.top() + w * 0.1),
                       QPointF(r.center().x(), r.top() + w * 0.62));
            p.drawLine(QPointF(r.center().x(), r.top() + w * 0.1),
                       QPointF(r.center().x() - w * 0.2, r.top() + w * 0.3));
            p.drawLine(QPointF(r.center().x(), r.top() + w * 0.1),
                       QPointF(r.center().x() + w * 0.2, r.top() + w * 0.3));
            // The box is an open path: its top edge is left out between 0.3 of the width from the
            // left and 0.3 from the right, which leaves a gap for the arrow's shaft.
            QPainterPath box;
            box.moveTo(r.left() + w * 0.3, r.top() + w * 0.45);
            box.lineTo(r.left() + w * 0.15, r.top() + w * 0.45);
            box.lineTo(r.left() + w * 0.15, r.bottom() - w * 0.08);
            box.lineTo(r.right() - w * 0.15, r.bottom() - w * 0.08);
            box.lineTo(r.right() - w * 0.15, r.top() + w * 0.45);
            box.lineTo(r.right() - w * 0.3, r.top() + w * 0.45);
            p.drawPath(box);
          }};
}

// A one-line label at most maxWidth wide, its text cut with an ellipsis.
QLabel *cappedLabel(QLabel *label, int maxWidth) {
  // The full text has to be read before setText() replaces it, as both the cut and the tooltip
  // start from it. The 2 extra pixels keep a text that fits from being cut by its own measured
  // width: with a cap of 170, a text 100 wide gets a label of 102 and stays whole, while one 300
  // wide is cut to 170.
  const QString full = label->text();
  const int width = std::min(label->fontMetrics().horizontalAdvance(full) + 2, maxWidth);
  label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, width));
  label->setToolTip(full);
  label->setFixedWidth(width);
  return label;
}

// A background colour that cannot be parsed falls back to the theme's primary colour, so callers
// always have something to paint.
QColor calendarColor(const CalendarEntity &calendar) {
  return ColorX::fromHex(calendar.backgroundColor).value_or(ThemeContext::primary());
}

// Returns false, with the clipboard untouched, for anything that isWebLink() refuses. The toast is
// optional: without a showToast service the link is still copied and the result is still true.
bool copyConferenceLink(const QString &link) {
  if (!isWebLink(link))
    return false;
  QGuiApplication::clipboard()->setText(link);
  if (auto &toast = calendarActionServices().showToast)
    toast(QString::fromLatin1(EventEditorTexts::linkCopied), {});
  return true;
}

namespace {

// The room the icon at the head of a row takes in the row's layout: a
// fixed square that counts as an item (the row's spacing follows it, as it
// follows a widget), where the row paints the icon.
class IconRoom : public QLayoutItem {
public:
  explicit IconRoom(int side) : QLayoutItem(Qt::AlignTop), side_(side) {}
  QSize sizeHint() const override { return {side_, side_}; }
  QSize minimumSize() const override { return sizeHint(); }
  // As a fixed-size widget aligned to the top: as tall as the row lets it.
  QSize maximumSize() const override { return {side_, QLAYOUTSIZE_MAX}; }
  Qt::Orientations expandingDirections() const override { return {}; }
  void setGeometry(const QRect &r) override { geometry_ = r; }
  QRect geometry() const override { return geometry_; }
  // Layouts leave out items that report themselves empty, along with the spacing next to them, so
  // the room has to say it is not.
  bool isEmpty() const override { return false; }
  // Where a widget of the icon's size would stand at the top of the room.
  QRect iconRect() const { return {geometry_.topLeft(), sizeHint()}; }
  int side() const { return side_; }

private:
  int side_;
  QRect geometry_;
};

// The icon at the head of a row, painted by the row itself in the room the
// row's layout keeps for it: one widget fewer in every row to style, show
// and paint. The room stays at the row's top, so the row is as tall as it
// was; only the drawing moves down to the first line of text, which sits
// lower than the room's top by the field's or chip's padding.
class RowIcon : public QObject {
public:
  // The row becomes the parent and so deletes this object with itself. The room belongs to the
  // layout and is only borrowed here, so it must stay in the row's layout for as long as the row
  // is painted.
  RowIcon(ControlIcon icon, ThemedColor color, const IconRoom *room, QWidget *row, RowFirstLine firstLine)
      : QObject(row), icon_(std::move(icon)), color_(color), room_(room), firstLine_(std::move(firstLine)) {
    row->installEventFilter(this);
  }

protected:
  // The filter sees the paint event before the row does, so the icon lies beneath whatever the row
  // paints itself. Returning false lets the row handle the event as usual.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint) {
      auto *row = static_cast<QWidget *>(watched);
      // This painter must end with the block: the row's own paint handling comes next, and a
      // widget can have only one active painter at a time.
      QPainter p(row);
      icon_.draw(p, QRectF(iconRect(row)), color_.color());
    }
    return false;
  }

private:
  // Computed anew at every paint, so the icon follows scrolling, wrapping and layout changes. The
  // position across comes from the room, the height from the first line. Without a line, or with
  // one that is hidden within the row, the icon stays at the room's top.
  QRect iconRect(const QWidget *row) const {
    QRect r = room_->iconRect();
    const QWidget *line = firstLine_ ? firstLine_() : nullptr;
    if (!line || !line->isVisibleTo(row))
      return r;
    // firstLineMiddle() answers in the line widget's own coordinates, so the widget's place in the
    // row is added; mapTo() needs it to be a descendant of the row. A middle at 28 with a 16-high
    // icon puts the icon's top at 20.
    const double middle = line->mapTo(row, QPoint()).y() + firstLineMiddle(line);
    r.moveTop(qRound(middle - room_->side() / 2.0));
    return r;
  }

  ControlIcon icon_;
  ThemedColor color_;
  const IconRoom *room_;
  RowFirstLine firstLine_;
};

// A calendar's swatch, a square of its colour with rounded corners, in a
// fixed room of its layout, centred as a fixed-size widget is...
class SwatchRoom : public QLayoutItem {
public:
  explicit SwatchRoom(int side) : side_(side) {}
  QSize sizeHint() const override { return {side_, side_}; }
  QSize minimumSize() const override { return sizeHint(); }
  QSize maximumSize() const override { return sizeHint(); }
  Qt::Orientations expandingDirections() const override { return {}; }
  void setGeometry(const QRect &r) override {
    // Keeps the centred square rather than the rectangle it was given, since SwatchPainter draws
    // straight into geometry(). A room of 16 by 24 at y 0 puts a 16-wide swatch at y 4.
    geometry_ = QRect(r.x() + (r.width() - side_) / 2, r.y() + (r.height() - side_) / 2, side_, side_);
  }
  QRect geometry() const override { return geometry_; }
  bool isEmpty() const override { return false; }

private:
  int side_;
  QRect geometry_;
};

// ...painted by the widget that lays it out: one widget fewer in the
// calendar menu to style, show and paint.
class SwatchPainter : public QObject {
public:
  // The colour is fixed here, so a different calendar needs a new painter. The host owns this
  // object, while the room stays with the host's layout.
  SwatchPainter(QColor color, const SwatchRoom *room, QWidget *host)
      : QObject(host), color_(std::move(color)), room_(room) {
    host->installEventFilter(this);
  }

protected:
  // Works like the filter of RowIcon: it paints first, under the host's own drawing, and then lets
  // the event go on.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint) {
      QPainter p(static_cast<QWidget *>(watched));
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(color_);
      p.drawRoundedRect(QRectF(room_->geometry()), zoomedPx(4), zoomedPx(4));
    }
    return false;
  }

private:
  QColor color_;
  const SwatchRoom *room_;
};

// The row of iconRow before its content: the icon, and the layout the
// content joins.
QHBoxLayout *iconRowFrame(const ControlIcon &icon, bool dimmed, QWidget *row, int top,
                          RowFirstLine firstLine) {
  // The layout is installed on the row itself, because the icon is painted in the row's
  // coordinates and the room's geometry must be in the same ones. There is no bottom margin: the
  // distance between rows comes from the top margin of the next one.
  auto *l = new QHBoxLayout(row);
  l->setContentsMargins(zoomedPx(16), zoomedPx(top), zoomedPx(16), 0);
  l->setSpacing(zoomedPx(8));
  addRowIcon(l, icon, dimmed ? &ThemeContext::outlineVariant : &ThemeContext::onBackground, row,
             std::move(firstLine));
  return l;
}

} // namespace

namespace {
// The chip's measures, as a row of dot, label and a 16-wide button had them.
constexpr double kChipLeft = 6;
// These measures are unscaled. They pass through zoomedPx() one by one where they are used, and
// sizeHint(), removeArea() and paintEvent() must add up the same rounded parts, or the × would
// drift from the place reserved for it.
constexpr double kChipRight = 4;
constexpr double kChipSpacing = 4;
constexpr double kDot = 8;
// The side of the square that is both painted as the × button and tested for clicks; GuestChip and
// ReminderList share it.
constexpr double kRemove = 16;
constexpr double kRemoveIcon = kRemove * 0.7;
// The length of the press animation in milliseconds, for chips and reminder lines alike.
constexpr int kPressMs = 250;
} // namespace

namespace {
// The × of a removable line as its 16-wide button drew it: the hover fill,
// the cross, shrunk and faded by a press at t.
void paintRemoveCross(QPainter &p, const QRect &remove, double t, bool lit) {
  // The opacity and scale below belong to this × alone. Without save() and restore() they would
  // carry over to the next line that ReminderList paints with the same painter.
  p.save();
  p.setOpacity(1.0 - 0.5 * t);
  // Moving the centre to the origin and back makes the shrinking run towards the middle of the
  // button. At t = 1 the × is drawn at half opacity and 0.95 of its size, at t = 0 unchanged.
  const QPointF centre = QRectF(remove).center();
  p.translate(centre);
  p.scale(1.0 - 0.05 * t, 1.0 - 0.05 * t);
  p.translate(-centre);
  if (lit) {
    QColor fill = ThemeContext::outlineVariant();
    fill.setAlphaF(0.05);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(remove), zoomed(4), zoomed(4));
  }
  const int icon = zoomedPx(kRemoveIcon);
  const QRect iconRect(remove.left() + (remove.width() - icon) / 2,
                       remove.top() + (remove.height() - icon) / 2, icon, icon);
  // The cross is lines alone: without the fill's brush it is copied from
  // its one drawing instead of drawn for every line.
  p.setBrush(Qt::NoBrush);
  EditorIcons::close().draw(p, QRectF(iconRect), ThemeContext::outlineVariant());
  p.restore();
}
} // namespace

// The chip paints its text itself, so the font and the text's width are settled once here; a new
// text or text size needs a new chip. An empty onRemove makes a plain chip: no ×, no mouse
// tracking and no press_, which is why code that uses press_ has to check onRemove_ or pressing_
// first.
GuestChip::GuestChip(QColor dot, QString text, bool large, std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent), dot_(std::move(dot)), text_(std::move(text)), large_(large),
      onRemove_(std::move(onRemove)) {
  setAccessibleName(text_);
  font_ = ThemeContext::bodyMedium().toFont(font());
  font_.setBold(false);
  textWidth_ = QFontMetrics(font_)
                   .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignVCenter, text_)
                   .width();
  if (onRemove_) {
    setMouseTracking(true);
    press_ = std::make_unique<ClockAnimation>(kPressMs, this, [this] { update(removeArea()); });
    press_->setCurve(ClockAnimation::easeInOut());
  }
  setFixedHeight(zoomedPx(large_ ? 32 : 24));
}

// Deleting the ClockAnimation behind press_ needs its full type, which is known here.
GuestChip::~GuestChip() = default;

// At zoom 1 a text 60 wide asks for 6 + 8 + 4 + 60 = 78 up to its end, then 4 + 16 + 4 for gap, ×
// and margin, so 102 in all. Without an × only the right margin follows, giving 82.
QSize GuestChip::sizeHint() const {
  int w = zoomedPx(kChipLeft) + zoomedPx(kDot) + zoomedPx(kChipSpacing) + textWidth_;
  w += onRemove_ ? zoomedPx(kChipSpacing) + zoomedPx(kRemove) + zoomedPx(kChipRight) : zoomedPx(kChipRight);
  return {w, zoomedPx(large_ ? 32 : 24)};
}

// The one source for where the × is painted, hovered and pressed. It is empty when nothing can be
// removed, and an empty rectangle contains no point, so such a chip never takes a click.
QRect GuestChip::removeArea() const {
  if (!onRemove_)
    return {};
  const int side = zoomedPx(kRemove);
  // Kept inside a chip narrower than it asked for, so the × stays in reach.
  const int natural = zoomedPx(kChipLeft) + zoomedPx(kDot) + 2 * zoomedPx(kChipSpacing) + textWidth_;
  // With a text 60 wide at zoom 1 the × belongs at 82, which fits the full width of 102 exactly.
  // In a chip squeezed to 90 the right edge wins and it moves to 70, where paintEvent() then
  // shortens the text to match.
  const int x = std::min(natural, width() - zoomedPx(kChipRight) - side);
  return {x, (height() - side) / 2, side, side};
}

void GuestChip::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int h = height();
  const int dot = zoomedPx(kDot);
  int x = zoomedPx(kChipLeft);
  p.setPen(Qt::NoPen);
  p.setBrush(dot_);
  p.drawEllipse(QRectF(x, (h - dot) / 2, dot, dot));
  x += dot + zoomedPx(kChipSpacing);
  const QRect remove = removeArea();
  // The room between the dot and the ×, or the right margin if there is none. At zoom 1 with the ×
  // at 82 it is 82 - 4 - 18 = 60, just enough for a text 60 wide; with less room the text is cut
  // with an ellipsis.
  const int textRoom =
      (onRemove_ ? remove.left() - zoomedPx(kChipSpacing) : width() - zoomedPx(kChipRight)) - x;
  p.setFont(font_);
  p.setPen(ThemeContext::onBackground());
  const QString shown =
      textRoom >= textWidth_ ? text_ : QFontMetrics(font_).elidedText(text_, Qt::ElideRight, textRoom);
  p.drawText(QRect(x, 0, std::max(textRoom, textWidth_), h), Qt::AlignLeft | Qt::AlignVCenter, shown);
  // press_ exists only for removable chips, so this return also guards the line below.
  if (!onRemove_)
    return;
  paintRemoveCross(p, remove, press_->curvedValue(), hovered_ || pressing_);
}

// Only a left press on the × of an enabled chip is taken. Taking it also makes the chip receive
// the matching release, wherever the pointer is by then.
void GuestChip::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !isEnabled() ||
      !removeArea().contains(event->position().toPoint())) {
    // The rest of the chip is no button: the press goes on to the field.
    event->ignore();
    return;
  }
  pressing_ = true;
  press_->forward();
  update(removeArea());
}

void GuestChip::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !pressing_) {
    event->ignore();
    return;
  }
  // The pressed state is cleared before the callback runs, and the release counts only if it is
  // still over the ×. Dragging off it before letting go cancels the removal but plays the
  // animation back all the same.
  pressing_ = false;
  press_->reverse();
  update(removeArea());
  if (removeArea().contains(event->position().toPoint()) && onRemove_) {
    // Called through a copy, because removing a guest can lead to the chip itself being destroyed,
    // and onRemove_ with it. For the same reason no member may be touched after the call.
    const auto remove = onRemove_;
    remove();
  }
}

void GuestChip::mouseMoveEvent(QMouseEvent *event) {
  setHovered(removeArea().contains(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void GuestChip::leaveEvent(QEvent *event) {
  setHovered(false);
  QWidget::leaveEvent(event);
}

// Mouse moves come in a stream, so nothing is done unless the state changes. Then the cursor is
// switched and only the × is repainted.
void GuestChip::setHovered(bool hovered) {
  if (hovered_ == hovered)
    return;
  hovered_ = hovered;
  if (hovered)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
  update(removeArea());
}

namespace {
// A reminder's text measured as its label measured it, once for every list
// that shows it in the same font: the few texts of the reminder menu come
// back on every opening.
QSize reminderTextSize(const QString &text, const QFont &font) {
  // The table is allocated once and never destroyed, so it cannot be torn down at exit while still
  // in use. It has no lock and must stay on the GUI thread.
  static auto &kept = *new QHash<QString, QSize>();
  // The font is part of the key, so a changed text size is measured afresh. The separator keeps
  // the end of the font's key from running into the text.
  const QString key = font.key() + QChar(0x1f) + text;
  if (const auto it = kept.constFind(key); it != kept.constEnd())
    return *it;
  // A simple bound: at 256 entries the whole table is dropped and fills again as texts are asked
  // for.
  if (kept.size() >= 256)
    kept.clear();
  const QSize size =
      QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignVCenter, text).size();
  kept.insert(key, size);
  return size;
}
} // namespace

// One widget stands for all the reminders, so the lines are told apart by index throughout, and an
// index matches the position in the texts given here. The measuring is done once, in this order:
// font, text sizes, then the line height that depends on both the text and the ×.
ReminderList::ReminderList(QStringList texts, bool large, std::function<void(int)> onRemove, QWidget *parent)
    : QWidget(parent), texts_(std::move(texts)), onRemove_(std::move(onRemove)) {
  setAccessibleName(texts_.join(QStringLiteral(", ")));
  // Each line as a label of the rows' text drew it, beside a 16-high ×.
  font_ = ThemeContext::bodyMedium().toFont(font());
  font_.setBold(false);
  for (const QString &text : texts_) {
    const QSize box = reminderTextSize(text, font_);
    textWidths_.append(box.width());
    textHeight_ = std::max(textHeight_, box.height());
  }
  // An empty list still gets a line height from the font, though sizeHint() gives it no height.
  if (texts_.isEmpty())
    textHeight_ = QFontMetrics(font_).height();
  // Every line is equally high, which lets lineTop() work by multiplication. A text 14 high next
  // to a 16-high × makes lines of 16; without the × they stay at 14.
  lineHeight_ = onRemove_ ? std::max(textHeight_, zoomedPx(kRemove)) : textHeight_;
  spacing_ = zoomedPx(large ? 8 : 6);
  if (onRemove_)
    setMouseTracking(true);
  // The height is fixed to sizeHint(), so a taller row cannot stretch the list; the width may
  // follow the row.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ReminderList::~ReminderList() = default;

int ReminderList::lineTop(int index) const {
  return index * (lineHeight_ + spacing_);
}

QRect ReminderList::lineRect(int index) const {
  if (index < 0 || index >= texts_.size())
    return {};
  return {0, lineTop(index), textWidths_[index], lineHeight_};
}

// Here too an index out of range gives an empty rectangle. setHovered() relies on this when it
// passes -1, as updating an empty area does nothing. At zoom 1 a text 70 wide puts the × at 74,
// but a list only 80 wide holds it at 64, inside the right edge.
QRect ReminderList::removeArea(int index) const {
  if (!onRemove_ || index < 0 || index >= texts_.size())
    return {};
  const int side = zoomedPx(kRemove);
  const int x = std::min(textWidths_[index] + zoomedPx(kChipSpacing), width() - side);
  return {x, lineTop(index) + (lineHeight_ - side) / 2, side, side};
}

// The widest line decides the width. Spacing counts only between lines: three lines of 20 with a
// spacing of 6 need 60 + 12 = 72. The empty list is handled apart, as the formula would give it
// minus one spacing.
QSize ReminderList::sizeHint() const {
  int w = 0;
  for (const int text : textWidths_)
    w = std::max(w, onRemove_ ? text + zoomedPx(kChipSpacing) + zoomedPx(kRemove) : text);
  const int n = int(texts_.size());
  return {w, n == 0 ? 0 : n * lineHeight_ + (n - 1) * spacing_};
}

// An animation is made at the first press of its line, so lists that are only looked at create
// none. The index must be valid. The callback keeps the index and asks for the area again each
// time, so it repaints the right place even after a resize.
ClockAnimation &ReminderList::press(int index) {
  if (presses_.size() < size_t(texts_.size()))
    presses_.resize(texts_.size());
  auto &made = presses_[index];
  if (!made) {
    made = std::make_unique<ClockAnimation>(kPressMs, this, [this, index] { update(removeArea(index)); });
    made->setCurve(ClockAnimation::easeInOut());
  }
  return *made;
}

void ReminderList::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font_);
  for (int i = 0; i < texts_.size(); ++i) {
    // From the lines laid out once for every label of the same text.
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight;
    if (!WrappedLabel::drawTextLines(p, lineRect(i), flags, texts_[i], ThemeContext::onBackground())) {
      p.setPen(ThemeContext::onBackground());
      p.drawText(lineRect(i), flags, texts_[i]);
    }
    if (!onRemove_)
      continue;
    // Looks for the animation without calling press(), so painting never creates one. A line that
    // was not pressed yet counts as 0, at rest.
    const double t = size_t(i) < presses_.size() && presses_[i] ? presses_[i]->curvedValue() : 0.0;
    paintRemoveCross(p, removeArea(i), t, hovered_ == i || pressing_ == i);
  }
}

// The index of the line whose × lies under the point, or -1. Text and gaps between lines count as
// no hit, so a press there is passed on to the parent.
int ReminderList::crossAt(const QPoint &at) const {
  for (int i = 0; i < texts_.size(); ++i)
    if (removeArea(i).contains(at))
      return i;
  return -1;
}

void ReminderList::mousePressEvent(QMouseEvent *event) {
  const int index = crossAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || !isEnabled() || index < 0) {
    event->ignore();
    return;
  }
  pressing_ = index;
  press(index).forward();
  update(removeArea(index));
}

void ReminderList::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || pressing_ < 0) {
    event->ignore();
    return;
  }
  // The index is put aside and pressing_ reset before anything else, so the list is back at rest
  // when the callback runs. Only the × that was pressed counts: letting go over another line's ×
  // removes nothing.
  const int index = pressing_;
  pressing_ = -1;
  press(index).reverse();
  update(removeArea(index));
  if (removeArea(index).contains(event->position().toPoint()) && onRemove_) {
    // A copy again, since the callback may bring down this list together with onRemove_. Nothing
    // may follow the call.
    const auto remove = onRemove_;
    remove(index);
  }
}

void ReminderList::mouseMoveEvent(QMouseEvent *event) {
  setHovered(crossAt(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void ReminderList::leaveEvent(QEvent *event) {
  setHovered(-1);
  QWidget::leaveEvent(event);
}

void ReminderList::setHovered(int index) {
  if (hovered_ == index)
    return;
  update(removeArea(hovered_));
  hovered_ = index;
  if (index >= 0)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
  update(removeArea(index));
}

// The arrow is built anew when the guest list is toggled, so the turn cannot live in the widget
// alone. It is picked up from the time of the flip instead, and a rebuild halfway through
// continues the movement rather than starting it over.
GuestListArrow::GuestListArrow(bool expanded, std::optional<qint64> flippedAtMs, QWidget *parent)
    : QWidget(parent), expanded_(expanded),
      turn_(std::make_unique<ClockAnimation>(turnMs, this, [this] { update(); })) {
  setObjectName(QStringLiteral("guestListArrow"));
  // Clicks pass through the arrow to the summary button it stands in.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
  turn_->setCurve(ClockAnimation::easeInOut());
  // Without a flip the whole duration counts as past, so the arrow stands still at its end. A flip
  // a quarter of turnMs ago starts the value at 0.25. The clamp holds late rebuilds at 1 and a
  // clock that was set back at 0.
  const qint64 since = flippedAtMs ? Clock::instance().nowMs() - *flippedAtMs : turnMs;
  turn_->setValue(std::clamp(double(since) / turnMs, 0.0, 1.0));
  turn_->forward();
}

GuestListArrow::~GuestListArrow() = default;

double GuestListArrow::turns() const {
  // From the other end towards this one.
  const double t = turn_->curvedValue();
  // Expanding runs from 0 to half a turn, collapsing from half a turn back to 0. At t = 1 the
  // expanded arrow points up and the collapsed one down; halfway, both stand at a quarter turn.
  return expanded_ ? 0.5 * t : 0.5 * (1 - t);
}

bool GuestListArrow::isTurning() const {
  return turn_->isAnimating();
}

QSize GuestListArrow::sizeHint() const {
  return {zoomedPx(16), zoomedPx(16)};
}

void GuestListArrow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(rect());
  // The rotation goes around the middle of the widget, which takes the shift to the origin and
  // back; rotate() wants degrees, hence the 360.
  p.translate(r.center());
  p.rotate(turns() * 360);
  p.translate(-r.center());
  EditorIcons::chevronDown().draw(p, r, ThemeContext::outlineVariant());
}

// The height of the middle of the first visible line, in the coordinates of the given widget. Each
// kind of widget places its text differently, so each is measured in its own way, and anything
// unknown is taken to centre a single line.
double firstLineMiddle(const QWidget *text) {
  if (auto *edit = qobject_cast<const QPlainTextEdit *>(text)) {
    // The first line shown: a box of more lines than it shows scrolls its
    // first ones out of sight.
    const QRect line = edit->cursorRect(edit->cursorForPosition(QPoint(0, 0)));
    // cursorRect() answers in the viewport's coordinates, so the viewport's offset within the edit
    // has to be added.
    return edit->viewport()->mapTo(edit, QPoint()).y() + line.top() + line.height() / 2.0;
  }
  if (auto *field = qobject_cast<const QLineEdit *>(text)) {
    // The field centres its one line in its box, past its own padding.
    const QRect line = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return line.top() + line.height() / 2.0;
  }
  if (auto *label = qobject_cast<const QLabel *>(text)) {
    const QRect box = label->contentsRect();
    const QFontMetrics metrics(label->font());
    const Qt::Alignment align = label->alignment();
    if (align & Qt::AlignTop)
      return box.top() + metrics.height() / 2.0;
    // One line (the common case, measured no further) or the block of the
    // wrapped lines, placed in the box as the label's alignment places it.
    double block = metrics.height();
    // Only a box with room for two lines can hold wrapped text, so the costly measuring waits for
    // that. In a centred label 60 high, two lines of 16 form a block of 32 that starts at 14,
    // which puts the middle of the first line at 22.
    if (box.height() >= 2 * metrics.lineSpacing())
      block =
          metrics.boundingRect(box, int(align) | (label->wordWrap() ? Qt::TextWordWrap : 0), label->text())
              .height();
    // The + 1 is due to QRect::bottom(), which names the last row inside the box and not the edge
    // below it.
    const double top =
        align & Qt::AlignBottom ? box.bottom() + 1 - block : box.top() + (box.height() - block) / 2;
    return top + metrics.height() / 2.0;
  }
  if (auto *reminders = dynamic_cast<const ReminderList *>(text))
    return QRectF(reminders->lineRect(0)).center().y();
  // A chip draws its one line in its middle.
  return text->height() / 2.0;
}

// Must be called before the row's content is added, as the icon's room takes the next place in the
// layout. The layout takes over the room, and the RowIcon belongs to host, so nothing is kept
// here. The host has to be the widget the layout is installed on.
void addRowIcon(QBoxLayout *layout, const ControlIcon &icon, ThemedColor color, QWidget *host,
                RowFirstLine firstLine) {
  auto *room = new IconRoom(zoomedPx(16));
  layout->addItem(room);
  new RowIcon(icon, color, room, host, std::move(firstLine));
}

// For content that exists already: it is moved into the new row. Content made through iconRowOf()
// has the row as its parent from the start and is spared the move.
QWidget *iconRow(const ControlIcon &icon, bool dimmed, QWidget *content, QWidget *parent, int top,
                 RowFirstLine firstLine) {
  return iconRowOf(
      icon, dimmed,
      [content](QWidget *row) {
        content->setParent(row);
        return content;
      },
      parent, top, std::move(firstLine));
}

QWidget *iconRowOf(const ControlIcon &icon, bool dimmed,
                   const std::function<QWidget *(QWidget *row)> &content, QWidget *parent, int top,
                   RowFirstLine firstLine) {
  auto *row = new QWidget(parent);
  // The content itself draws the first line unless the caller says where.
  auto made = std::make_shared<QPointer<QWidget>>();
  if (!firstLine)
    firstLine = [made]() -> const QWidget * { return made->data(); };
  QHBoxLayout *l = iconRowFrame(icon, dimmed, row, top, std::move(firstLine));
  *made = content(row);
  l->addWidget(made->data(), 1);
  return row;
}

// Up to five guests show the editor alone. From six on a summary with an arrow comes first, and
// the editor follows only while the list is expanded. So editorOut is written only when an editor
// was built and otherwise keeps its value; callers should set it to null beforehand.
QWidget *buildGuestSection(const EventSectionContext &ctx, QWidget *parent, ChipInputField **editorOut) {
  EventEditorState &s = *ctx.state;
  // Built in its row from the start: a list of chips moved into the row
  // afterwards would be styled a second time, chip by chip.
  auto *row = new QWidget(parent);
  // Both holders start empty and are filled further down, once the widgets exist. The icon's
  // callback reads them at paint time, and one that is still null then means its widget was not
  // built.
  auto countLine = std::make_shared<QPointer<QLabel>>();
  auto editorLine = std::make_shared<QPointer<ChipInputField>>();
  QHBoxLayout *rowLayout = iconRowFrame(EventEditorIcons::guests(), s.attendees.isEmpty(), row, 12,
                                        [countLine, editorLine]() -> const QWidget * {
                                          // The summary's count, else the first guest, else the hint.
                                          if (*countLine)
                                            return countLine->data();
                                          ChipInputField *editor = editorLine->data();
                                          if (!editor)
                                            return nullptr;
                                          const QList<QWidget *> tags = editor->tags();
                                          return tags.isEmpty() ? editor->textField() : tags.first();
                                        });
  // The summary and the editor stand in the row's own layout: a widget
  // around them would be one more to style, and one more ancestor for each
  // of theirs to be styled under.
  auto *col = new QVBoxLayout;
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(zoomedPx(4));
  rowLayout->addLayout(col, 1);
  const int count = int(s.attendees.size());
  if (count > 5) {
    ZarizoButtonStyle style;
    // The whole width: the arrow stands at the summary's right.
    style.alignment = Qt::AlignVCenter;
    auto *summary = new ZarizoButton(style, ZarizoButtonAnimationType::none, row);
    summary->setObjectName(QStringLiteral("guestSummary"));
    auto *content = new QWidget();
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(zoomedPx(8));
    auto *cl = new QVBoxLayout;
    cl->setSpacing(zoomedPx(ctx.large ? 4 : 0));
    auto *top = makeEditorLabel(QStringLiteral("%1 Guests").arg(count), ThemeContext::onBackground(), true);
    top->setObjectName(QStringLiteral("guestCount"));
    *countLine = top;
    cl->addWidget(top);
    auto *counts = makeEditorLabel(s.guestCountsText(), ThemeContext::outlineVariant());
    counts->setObjectName(QStringLiteral("guestCounts"));
    cl->addWidget(counts);
    line->addLayout(cl, 1);
    line->addWidget(new GuestListArrow(s.isGuestListExpanded, s.guestListFlippedAtMs, content));
    summary->setChild(content);
    summary->setOnTap([ctx] {
      // State and time are set before changed(), because the arrow of the rebuilt section reads
      // both: the state for its direction and the time for how far it has turned.
      ctx.state->isGuestListExpanded = !ctx.state->isGuestListExpanded;
      ctx.state->guestListFlippedAtMs = Clock::instance().nowMs();
      ctx.changed();
    });
    col->addWidget(summary);
  }
  if (s.isGuestListExpanded || count <= 5) {
    // Removing a guest needs both edit rights and being the organizer, while typing new ones
    // depends on isModifiable() alone, so a list can be open for adding yet show no ×.
    const bool canRemove = s.isEditable() && s.isOrganizer();
    ChipInputField::Options o;
    o.length = count;
    o.enabled = s.isModifiable();
    o.hintText = QStringLiteral("Add guest");
    // Typed and hinted in the rows' text style, so it grows with the text size.
    o.textStyle = ThemeContext::bodyMedium();
    o.inputHeight = count == 0 ? 24 : 28;
    o.tagBuilder = [ctx, canRemove](int index, QWidget *tagParent) -> QWidget * {
      // value() gives a blank guest for an index past the end, so a late call cannot read outside
      // the list. The text is the address if there is one, else the display name, else empty.
      const EventAttendeeEntity a = ctx.state->attendees.value(index);
      QString text = a.email && !a.email->isEmpty() ? *a.email : a.displayName.value_or(QString());
      if (a.organizer.value_or(false))
        text += QStringLiteral(" (Organizer)");
      std::function<void()> remove;
      if (canRemove)
        remove = [ctx, index] {
          ctx.state->removeGuest(index);
          ctx.changed();
        };
      auto *chipWidget =
          new GuestChip(statusColor(a.responseStatus), text, ctx.large, std::move(remove), tagParent);
      chipWidget->setObjectName(QStringLiteral("guest%1").arg(index));
      return chipWidget;
    };
    o.onTagChanged = [ctx](const QString &text) {
      const QString email = text.trimmed();
      // A text of spaces alone is dropped here, so it neither adds a blank guest nor triggers
      // changed().
      if (email.isEmpty())
        return;
      EventAttendeeEntity a;
      a.email = email;
      ctx.state->addGuest(a);
      ctx.changed();
    };
    o.onDeleteTagAction = [ctx] {
      if (ctx.state->attendees.isEmpty())
        return;
      ctx.state->removeLastGuest();
      ctx.changed();
    };
    EventEditorState *state = ctx.state;
    o.findSuggestions = [state](QString q) -> QCoro::Task<QList<QVariant>> {
      // After the await only locals are used. The captured pointer lives in the closure and not in
      // the coroutine's own frame, so it should not be read past this point.
      const QList<EventAttendeeEntity> found = co_await state->searchGuests(q);
      QList<QVariant> out;
      // The suggestions travel as positions, not as guests. The builder and the selection below
      // look them up in state->guestSuggestions, so that list must hold the same guests in the
      // same order as the result.
      for (int i = 0; i < found.size(); ++i)
        out.append(i);
      co_return out;
    };
    o.suggestionBuilder = [state](ChipInputField *, const QVariant &v, int, int, bool highlighted,
                                  const std::optional<QString> &) -> QWidget * {
      const EventAttendeeEntity a = state->guestSuggestions.value(v.toInt());
      auto *row = new QWidget();
      row->setFixedHeight(zoomedPx(46));
      auto *l = new QVBoxLayout(row);
      l->setContentsMargins(zoomedPx(12), zoomedPx(4), zoomedPx(12), zoomedPx(4));
      l->setSpacing(0);
      l->addWidget(makeEditorLabel(a.email.value_or(QString()), ThemeContext::onBackground()));
      if (a.displayName && !a.displayName->isEmpty())
        l->addWidget(makeEditorLabel(*a.displayName, ThemeContext::outlineVariant()));
      if (highlighted)
        row->setStyleSheet(
            QStringLiteral("background:%1;").arg(ThemeContext::colorScheme().scrim.name(QColor::HexArgb)));
      return row;
    };
    o.onSelectOptionAction = [ctx](const QVariant &v) {
      // The guest is copied out before the list is cleared, since the position means nothing
      // afterwards.
      const EventAttendeeEntity a = ctx.state->guestSuggestions.value(v.toInt());
      ctx.state->guestSuggestions.clear();
      ctx.state->addGuest(a);
      ctx.changed();
    };
    // Read before o is moved into the field, as its contents cannot be relied on after that.
    const bool typing = o.enabled;
    auto *editor = new ChipInputField(std::move(o), row);
    // Guests that cannot be changed are listed without an input to type in.
    if (!typing)
      editor->textField()->hide();
    editor->setObjectName(QStringLiteral("guestEditor"));
    *editorLine = editor;
    if (editorOut)
      *editorOut = editor;
    col->addWidget(editor);
  }
  return row;
}

QWidget *buildReminderSection(const EventSectionContext &ctx, bool removable, QWidget *parent) {
  auto firstLine = std::make_shared<QPointer<QWidget>>();
  return iconRowOf(
      EditorIcons::bell(), false,
      [&ctx, removable, firstLine](QWidget *row) {
        const EventEditorState &s = *ctx.state;
        QStringList texts;
        // The texts keep the order of s.reminders, since the index that the list hands back is
        // used on the state directly. A reminder without minutes is worded as 0.
        for (const EventReminderEntity &r : s.reminders)
          texts.append(getReminderString(s.isAllDay, r.minutes.value_or(0)));
        std::function<void(int)> remove;
        if (removable)
          remove = [ctx](int i) {
            ctx.state->removeReminder(i);
            ctx.changed();
          };
        auto *list = new ReminderList(std::move(texts), ctx.large, std::move(remove), row);
        list->setObjectName(QStringLiteral("reminders"));
        // An empty list has no line to align with, so the pointer stays null and the bell keeps to
        // the top of its room.
        if (!s.reminders.isEmpty())
          *firstLine = list;
        return list;
      },
      parent, 12, [firstLine]() -> const QWidget * { return firstLine->data(); });
}

// A web link becomes a button that opens it, with a second button to copy it; other text stands
// there as a plain label. Deleting depends on canDelete alone, so a link that cannot be opened can
// still be removed. A missing link is treated as an empty text.
QWidget *buildConferenceSection(const EventSectionContext &ctx, bool canDelete, QWidget *parent) {
  const QString link = ctx.state->conferenceLink.value_or(QString());
  const bool web = isWebLink(link);
  auto firstLine = std::make_shared<QPointer<QLabel>>();
  // The link and its buttons stand in the row's own layout, without a
  // widget around them to style.
  auto *row = new QWidget(parent);
  QHBoxLayout *rowLayout = iconRowFrame(EventEditorIcons::video(), false, row, 12,
                                        [firstLine]() -> const QWidget * { return firstLine->data(); });
  auto *l = new QHBoxLayout;
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(zoomedPx(4));
  rowLayout->addLayout(l, 1);
  auto *text = elided(makeEditorLabel(
      shownConferenceLink(link), web ? ThemeContext::primary() : ThemeContext::onBackground(), false, row));
  text->setObjectName(QStringLiteral("conferenceLink"));
  *firstLine = text;
  if (web) {
    ZarizoButtonStyle style;
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    auto *open = new ZarizoButton(style, ZarizoButtonAnimationType::none, row);
    open->setObjectName(QStringLiteral("openConference"));
    open->setChild(text);
    open->setOnTap([link] { Utils::launchUrlExternal(link); });
    open->setCursor(Qt::PointingHandCursor);
    l->addWidget(open, 1);
    // Linux has no share sheet: Share copies the link like Copy does.
    auto *copy = smallIconButton(ctx.large ? EventEditorIcons::share() : EditorIcons::copy(),
                                 QStringLiteral("copyConference"),
                                 ctx.large ? QStringLiteral("Share") : QStringLiteral("Copy link"), row);
    copy->setOnTap([link] { copyConferenceLink(link); });
    l->addWidget(copy);
  } else {
    // A link of another scheme is only shown.
    l->addWidget(text, 1);
  }
  if (canDelete) {
    auto *del = smallIconButton(EditorIcons::trash(), QStringLiteral("deleteConference"),
                                QStringLiteral("Delete link"), row);
    del->setOnTap([ctx] {
      ctx.state->removeConference();
      ctx.changed();
    });
    l->addWidget(del);
  }
  return row;
}

// The own answer is the filled button, the other two are outlined and faded. Without an entry of
// one's own all three are outlined. A tap only calls onAnswer; neither the state nor ctx.changed()
// is touched here.
QWidget *buildGoingBar(const EventSectionContext &ctx,
                       std::function<void(EventAttendeeResponseStatus)> onAnswer, QWidget *parent) {
  const std::optional<EventAttendeeEntity> own = ctx.state->ownGuestEntry();
  auto *bar = new QWidget(parent);
  bar->setObjectName(QStringLiteral("goingBar"));
  auto *l = new QHBoxLayout(bar);
  l->setContentsMargins(zoomedPx(16), zoomedPx(10), zoomedPx(16), zoomedPx(10));
  l->setSpacing(zoomedPx(8));
  l->addWidget(makeEditorLabel(QStringLiteral("Going?"), ThemeContext::onBackground(), true, bar));
  l->addSpacing(zoomedPx(ctx.large ? 40 : 8));
  const double h = ctx.large ? 38 : 28;
  for (EventAttendeeResponseStatus status :
       {EventAttendeeResponseStatus::accepted, EventAttendeeResponseStatus::declined,
        EventAttendeeResponseStatus::tentative}) {
    const bool current = own && own->responseStatus == status;
    const bool busy = ctx.state->respondingStatus == status;
    ZarizoButtonStyle style;
    style.height = h;
    // Half the height as radius gives fully round ends: 14 for a height of 28, 19 for 38.
    style.borderRadius = CornerRadii::circular(h / 2);
    style.backgroundColor = current ? ThemeContext::colorScheme().tertiary : QColor(Qt::transparent);
    if (!current)
      style.border = BorderSide{ThemeContext::outline(), 1};
    auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, bar);
    b->setObjectName(QStringLiteral("answer_") + eventAttendeeResponseStatusName(status));
    QColor fg = current ? ThemeContext::colorScheme().onTertiary : ThemeContext::onBackground();
    if (!current)
      fg.setAlphaF(0.5);
    // The answer held in respondingStatus shows dots in place of its title until the bar is built
    // again with that status changed.
    b->setChild(
        makeEditorLabel(busy ? QStringLiteral("…") : EventAttendeeResponseStatusX::getTitle(status), fg));
    b->setOnTap([onAnswer, status] { onAnswer(status); });
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    l->addWidget(b, 1);
  }
  return bar;
}

QWidget *buildRepeatButton(const EventSectionContext &ctx, std::function<void()> openCustom,
                           QWidget *parent) {
  EventEditorState &s = *ctx.state;
  // A rule that cannot be read also counts as on, so an event that does repeat is not shown as if
  // it did not.
  const bool on = s.repeatOn() || s.unreadableRule.has_value();
  auto *label = cappedLabel(
      makeEditorLabel(s.repeatText(), on ? ThemeContext::onPrimary() : ThemeContext::outlineVariant()),
      zoomedPx(ctx.large ? 260 : 170));
  label->setObjectName(QStringLiteral("chipLabel"));
  ZarizoButtonStyle style;
  style.padding = EdgeInsets{10, 4, 10, 4};
  style.borderRadius = CornerRadii::circular(ctx.large ? 8 : 6);
  style.backgroundColor = on ? ThemeContext::primary() : QColor(Qt::transparent);
  if (!on)
    style.border = BorderSide{ThemeContext::outline(), 1};
  style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  EventEditorState *state = ctx.state;
  auto changed = ctx.changed;
  auto *menu = menuButton(
      label,
      [state, changed, openCustom]() -> QWidget * {
        SelectionWidget::Of<RecurrenceOptionType> of;
        of.items.assign(allRecurrenceOptionTypes.begin(), allRecurrenceOptionTypes.end());
        of.current = state->recurrenceOptionType();
        of.getTitle = [state](const RecurrenceOptionType &o) {
          return RecurrenceOptionTypeX::getSelectionOptionTitle(o, state->rruleWording.get(),
                                                                state->startDate);
        };
        of.onSelect = [state, changed, openCustom](const RecurrenceOptionType &o) {
          // Custom only opens its own editor. Nothing is chosen yet, so the state stays as it is
          // and changed() is not called from here.
          if (o == RecurrenceOptionType::custom) {
            openCustom();
            return;
          }
          state->chooseRepeat(o);
          changed();
        };
        return of.build();
      },
      284, std::nullopt, parent, QStringLiteral("repeat"), style);
  // An unreadable rule is shown but never changed.
  menu->setEnabled(s.repeatEditable());
  menu->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  menu->setMinimumWidth(0);
  return menu;
}

QWidget *buildAllDayButton(const EventSectionContext &ctx, QWidget *parent) {
  // The cast is unchecked: it holds only as long as chip() returns a ZarizoButton, and has to be
  // revisited if that changes.
  auto *b = static_cast<ZarizoButton *>(
      chip(QStringLiteral("All day"), ctx.state->isAllDay, parent, QStringLiteral("allDay")));
  b->setOnTap([ctx] {
    ctx.state->toggleAllDay();
    ctx.changed();
  });
  return b;
}

// The menu lists the calendars by position and looks each one up when needed. A choice goes to
// chosen and nowhere else: this function neither selects the calendar in the state nor calls
// ctx.changed(), so the caller has to do both.
QWidget *buildCalendarMenu(const EventSectionContext &ctx, std::function<void(const CalendarEntity &)> chosen,
                           QWidget *parent) {
  EventEditorState &s = *ctx.state;
  auto *face = new QWidget();
  auto *l = new QHBoxLayout(face);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(zoomedPx(6));
  const QColor color = s.selectedCalendar ? calendarColor(*s.selectedCalendar) : ThemeContext::outline();
  // The layout takes over the room and face owns the painter, as with the row icons. The room is
  // added before the name, which puts the swatch on its left.
  auto *swatch = new SwatchRoom(zoomedPx(16));
  l->addItem(swatch);
  new SwatchPainter(color, swatch, face);
  auto *name = cappedLabel(makeEditorLabel(s.selectedCalendar ? s.selectedCalendar->name : QString(),
                                           ThemeContext::onBackground(), false, face),
                           zoomedPx(ctx.large ? 300 : 120));
  name->setObjectName(QStringLiteral("calendarName"));
  l->addWidget(name);
  EventEditorState *state = ctx.state;
  auto *menu = menuButton(
      face,
      [state, chosen]() -> QWidget * {
        SelectionWidget::Of<int> of;
        for (int i = 0; i < state->calendars.size(); ++i)
          of.items.push_back(i);
        of.current = state->calendars.isEmpty() ? std::nullopt : std::optional<int>(0);
        of.getTitle = [state](const int &i) { return state->calendars.value(i).name; };
        of.onSelect = [state, chosen](const int &i) { chosen(state->calendars.value(i)); };
        return of.build();
      },
      256, std::nullopt, parent, QStringLiteral("calendar"));
  // The two layouts ask different questions: the large one whether the event can be modified, the
  // small one whether it can be edited.
  menu->setEnabled(ctx.large ? s.isModifiable() : s.isEditable());
  return menu;
}

} // namespace zarizo
