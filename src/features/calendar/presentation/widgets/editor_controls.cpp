/*
 * Builds the small widgets and stroked icons that the editors are put together from. Each icon
 * drawn here carries a lambda that works out its shape as fractions of the rectangle it is handed,
 * so one icon serves at several sizes. Sizes set directly on widgets go through zoomedPx, while
 * the numbers put into button styles and popup options are given unzoomed. The dropdown field
 * wraps a PopupMenu around a label and chevron, and its resizeEvent keeps the panel's width in
 * step with the field. Painted widgets read the theme at each paint; labels take their colour
 * once, when they are made.
 */
#include "features/calendar/presentation/widgets/editor_controls.h"

#include "components/controls/control_icon/control_icon.h"
#include "components/controls/keyboard/logical_keyboard_key.h"
#include "components/controls/wrapped_label/wrapped_label.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/common/controls/zarizo_app_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace zarizo {

namespace {
class Pill : public QWidget {
public:
  Pill(const QString &text, QWidget *parent) : QWidget(parent), text_(text) {
    setFixedSize(zoomedPx(60), zoomedPx(24));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::tertiary());
    const QRectF r = QRectF(rect());
    // Half the height as radius makes the ends full half circles: a pill 24 high gets a radius of
    // 12.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(ThemeContext::bodyMedium().toFont(font()));
    // The fill ran with NoPen to avoid an outline. Text is drawn with the pen, so without a new
    // one here nothing would be written.
    p.setPen(ThemeContext::onTertiary());
    p.drawText(r, Qt::AlignCenter, text_);
  }

private:
  QString text_;
};

class Line : public QWidget {
public:
  Line(double thickness, QWidget *parent) : QWidget(parent) {
    // At a small zoom a thin line could round down to 0 and vanish, so it keeps at least one
    // pixel.
    setFixedHeight(std::max(1, zoomedPx(thickness)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), ThemeContext::scrim());
  }
};
} // namespace

namespace EditorIcons {
namespace {
QPen pen(const QColor &c, const QRectF &r) {
  // The stroke is a tenth of the icon's width but never under 1: a 20 wide icon gets 2, an 8 wide
  // one gets 1 instead of 0.8.
  QPen p(c, std::max(1.0, r.width() / 10.0));
  p.setCapStyle(Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  return p;
}
// Cuts the fraction f off each of the four sides: 0.18 of a 20 wide icon takes 3.6 from the left
// and the right and leaves 12.8. The margin gives the stroke's outer half and its round caps room
// inside the icon.
QRectF inset(const QRectF &r, double f) {
  return r.adjusted(r.width() * f, r.height() * f, -r.width() * f, -r.height() * f);
}
} // namespace
ControlIcon check() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(pen(c, r));
            const QRectF in = inset(r, 0.18);
            // In a 10 by 10 inset box the tick runs from (0, 5) down to (3.8, 8.8) and up to (10,
            // 1.2).
            p.drawPolyline(QPolygonF{QPointF(in.left(), in.center().y()),
                                     QPointF(in.left() + in.width() * 0.38, in.bottom() - in.height() * 0.12),
                                     QPointF(in.right(), in.top() + in.height() * 0.12)});
          }};
}
ControlIcon close() {
  return ControlIcon::close();
}
ControlIcon chevronDown() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(pen(c, r));
            const QRectF in = inset(r, 0.22);
            p.drawPolyline(QPolygonF{QPointF(in.left(), in.top() + in.height() * 0.3),
                                     QPointF(in.center().x(), in.bottom() - in.height() * 0.2),
                                     QPointF(in.right(), in.top() + in.height() * 0.3)});
          }};
}
ControlIcon copy() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(pen(c, r));
            p.setBrush(Qt::NoBrush);
            const QRectF in = inset(r, 0.16);
            const double w = in.width() * 0.68;
            // The front sheet is an unfilled square, so it would not hide a full sheet behind it.
            // The back sheet is therefore drawn only as its top and left edges. In a 100 wide box
            // the front square is 68 wide and starts at 32, and the back edges stop at 54.4.
            p.drawRoundedRect(QRectF(in.right() - w, in.bottom() - w, w, w), w * 0.15, w * 0.15);
            p.drawPolyline(QPolygonF{QPointF(in.left(), in.top() + w - w * 0.2), QPointF(in.left(), in.top()),
                                     QPointF(in.left() + w - w * 0.2, in.top())});
          }};
}
ControlIcon trash() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(pen(c, r));
            p.setBrush(Qt::NoBrush);
            const QRectF in = inset(r, 0.16);
            // The lid line and the top of the can share this height; the space above it belongs to
            // the short handle stroke.
            const double top = in.top() + in.height() * 0.18;
            p.drawLine(QPointF(in.left(), top), QPointF(in.right(), top));
            p.drawLine(QPointF(in.center().x() - in.width() * 0.15, in.top()),
                       QPointF(in.center().x() + in.width() * 0.15, in.top()));
            // The corner radius is a fixed 1.5, unlike the other measures here, and does not grow
            // with the icon.
            p.drawRoundedRect(
                QRectF(in.left() + in.width() * 0.12, top, in.width() * 0.76, in.bottom() - top), 1.5, 1.5);
          }};
}
ControlIcon bell() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(pen(c, r));
            p.setBrush(Qt::NoBrush);
            const QRectF in = inset(r, 0.16);
            QPainterPath path;
            path.moveTo(in.left(), in.bottom() - in.height() * 0.2);
            path.lineTo(in.right(), in.bottom() - in.height() * 0.2);
            path.lineTo(in.right() - in.width() * 0.12, in.bottom() - in.height() * 0.34);
            path.lineTo(in.right() - in.width() * 0.12, in.top() + in.height() * 0.42);
            // Starts at 0 degrees, the right middle of the ellipse, and sweeps 180 degrees
            // counterclockwise over the top to the left middle. The ellipse is 0.84 of the height,
            // so its middle lies at 0.42, just where the side line before it ended. Change the two
            // numbers together, or arcTo adds a connecting line.
            path.arcTo(QRectF(in.left() + in.width() * 0.12, in.top(), in.width() * 0.76, in.height() * 0.84),
                       0, 180);
            path.lineTo(in.left() + in.width() * 0.12, in.bottom() - in.height() * 0.34);
            // Draws the slanted left foot, from the end of the left side back to the rim's first
            // point.
            path.closeSubpath();
            p.drawPath(path);
            p.drawLine(QPointF(in.center().x() - in.width() * 0.1, in.bottom()),
                       QPointF(in.center().x() + in.width() * 0.1, in.bottom()));
          }};
}
ControlIcon calendar() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(pen(c, r));
            p.setBrush(Qt::NoBrush);
            const QRectF in = inset(r, 0.14);
            // The page starts 12% down, so the two rings, which run from the top to 22%, stick out
            // above its edge and cross it.
            p.drawRoundedRect(
                QRectF(in.left(), in.top() + in.height() * 0.12, in.width(), in.height() * 0.88), 2, 2);
            const double y = in.top() + in.height() * 0.4;
            p.drawLine(QPointF(in.left(), y), QPointF(in.right(), y));
            p.drawLine(QPointF(in.left() + in.width() * 0.28, in.top()),
                       QPointF(in.left() + in.width() * 0.28, in.top() + in.height() * 0.22));
            p.drawLine(QPointF(in.right() - in.width() * 0.28, in.top()),
                       QPointF(in.right() - in.width() * 0.28, in.top() + in.height() * 0.22));
          }};
}
ControlIcon note() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(pen(c, r));
            const QRectF in = inset(r, 0.18);
            for (int i = 0; i < 4; ++i) {
              // Dividing by 3 puts the four lines at 0, 1/3, 2/3 and the full height; the last one
              // stops at the centre like the end of a paragraph.
              const double y = in.top() + in.height() * i / 3.0;
              p.drawLine(QPointF(in.left(), y), QPointF(i == 3 ? in.center().x() : in.right(), y));
            }
          }};
}
ControlIcon clock() {
  return {std::nullopt, [](QPainter &p, const QRectF &r, const QColor &c) {
            p.setPen(pen(c, r));
            p.setBrush(Qt::NoBrush);
            const QRectF in = inset(r, 0.14);
            p.drawEllipse(in);
            // Both hands are one polyline through the centre, so the pen's round join covers the
            // point where they meet.
            p.drawPolyline(
                QPolygonF{QPointF(in.center().x(), in.top() + in.height() * 0.22), in.center(),
                          QPointF(in.center().x() + in.width() * 0.22, in.center().y() + in.height() * 0.1)});
          }};
}
} // namespace EditorIcons

// The parent owns the pill; without one, the caller does until it is placed in a widget or layout
// that takes it.
QWidget *makeLabelPill(const QString &text, QWidget *parent) {
  return new Pill(text, parent);
}

QLabel *makeEditorLabel(const QString &text, const QColor &color, bool bold, QWidget *parent) {
  // A popup made again finds the sizes of its texts already measured.
  auto *label = new WrappedLabel(text, parent);
  QFont f = ThemeContext::bodyMedium().toFont(label->font());
  f.setBold(bold);
  label->setFont(f);
  // Edits a copy of the label's own palette, so only the text colour changes and the other roles
  // stay as they were.
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

// Nests three layers: the label and chevron sit in a content row, the row is the child of the
// PopupMenu, and the menu fills this field. popupWidth is kept as an optional because resizeEvent
// must know whether the caller chose a width.
EditorDropdownField::EditorDropdownField(const QString &label, std::function<QWidget *()> popup,
                                         std::optional<double> popupWidth, std::optional<double> popupHeight,
                                         QWidget *parent)
    : QWidget(parent), popupWidth_(popupWidth) {
  auto *content = new QWidget();
  auto *row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(zoomedPx(4));
  label_ = makeEditorLabel(label, ThemeContext::outlineVariant(), false, content);
  label_->setObjectName(QStringLiteral("dropdownLabel"));
  // The stretch of 1 gives the label all spare width, which pushes the chevron to the right edge.
  row->addWidget(label_, 1);
  // The icon gets the colour function itself, not its result as the label does.
  row->addWidget(new IconView(EditorIcons::chevronDown(), 12, &ThemeContext::outlineVariant, content));
  ZarizoButtonStyle style;
  style.height = 32;
  style.borderRadius = CornerRadii::circular(6);
  style.backgroundColor = ThemeContext::scrim();
  style.padding = EdgeInsets{12, 0, 12, 0};
  style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  PopupMenuOptions options;
  options.popup = std::move(popup);
  // Without a given width, 120 is only a starting value; resizeEvent replaces it with the field's
  // own width.
  options.width = popupWidth.value_or(120);
  options.height = popupHeight;
  options.borderRadius = 6;
  options.noIntrinsicWidth = true;
  menu_ = new PopupMenu(content, PopupMenuLocation::bottom, style, MenuOpenTrigger::tap, options, this);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(menu_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The same 32 as style.height above; change both together.
  setFixedHeight(zoomedPx(32));
}

QString EditorDropdownField::label() const {
  return label_->text();
}

ContextMenu *EditorDropdownField::open() {
  return menu_->showPopup();
}

void EditorDropdownField::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // width() is in zoomed pixels while the option is unzoomed, so the zoom is divided out: a field
  // of 300 at zoom 1.5 stores 200. The floor of 0.01 keeps a zoom of 0 from dividing by zero. A
  // width chosen by the caller is left alone.
  if (!popupWidth_ && menu_->zoneOptions())
    menu_->zoneOptions()->width = width() / std::max(0.01, appZoomFactor());
}

// Moves each callback into its button. Only the close button is given a shortcut here, so
// confirming by key would have to be added to the confirm button's options.
QWidget *makeEditorTitleBar(const QString &title, std::function<void()> onClose,
                            std::function<void()> onConfirm, QWidget *parent) {
  ZarizoAppBarButton close;
  close.key = QStringLiteral("editorClose");
  close.icon = EditorIcons::close();
  close.onTap = std::move(onClose);
  ZarizoButtonOptions closeOptions;
  ZarizoButtonKeyboardShortcut escape;
  escape.title = QStringLiteral("Close");
  escape.keys = {LogicalKeyboardKey::escape()};
  closeOptions.shortcuts.push_back(escape);
  closeOptions.tooltipLocation = ZarizoButtonTooltipLocation::right;
  close.options = closeOptions;
  ZarizoAppBarButton confirm;
  confirm.key = QStringLiteral("editorConfirm");
  confirm.icon = EditorIcons::check();
  confirm.onTap = std::move(onConfirm);
  auto *bar = new ZarizoAppBar({close}, title, {confirm}, parent);
  bar->setBackgroundColor(QColor(Qt::transparent));
  return bar;
}

// The header only forward-declares QScrollArea, so its template cannot turn the pointer into a
// QWidget pointer. That conversion needs the full class, which is included here.
QWidget *asWidget(QScrollArea *area) {
  return area;
}

QWidget *makeEditorDivider(QWidget *parent, double thickness) {
  return new Line(thickness, parent);
}

QScrollArea *makeEditorScrollArea(QWidget *content, QWidget *parent) {
  auto *area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  // Lets the content follow the viewport's width; with the horizontal bar switched off, wider
  // content could not be scrolled to.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The area takes ownership of content and deletes it along with itself.
  area->setWidget(content);
  area->viewport()->setAutoFillBackground(false);
  // Must come after setWidget, which switches the content's background fill on; set earlier, it
  // would be undone and the area would turn opaque.
  content->setAutoFillBackground(false);
  return area;
}

} // namespace zarizo

#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"

namespace zarizo {
// Falls back to the fake user both when there is no current container and when the auth controller
// read yields nothing, so callers need no empty case.
UserEntity editorSignedInUser() {
  if (ProviderContainer *c = currentContainer())
    if (auto auth = c->readIfExists(authControllerProvider))
      return auth->state();
  return fakeUser();
}
} // namespace zarizo

#include "moc_editor_controls.cpp"
