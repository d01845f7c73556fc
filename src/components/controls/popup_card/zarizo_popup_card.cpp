/*
 * Places a body widget as a centred card under a drag strip. Resizing, a new area and, for
 * flexible cards, a layout request from the body all lead to relayout, which measures the body,
 * lets popupCardLayout work out the rectangle and applies it. A click on the strip runs the
 * callback or closes the surrounding route, while Escape first leaves a text field of the card and
 * otherwise travels on to the parent.
 */
#include "components/controls/popup_card/zarizo_popup_card.h"

#include "components/controls/overlay_host/overlay_layer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace zarizo {

namespace {
constexpr double kCardDefaultWidth = 440;
constexpr double kCardDefaultHeight = 560;
constexpr int kCardStripHeight = 40;
} // namespace

// The strip along the top of the popup's area: a click closes the popup, a
// drag moves the window (the title bar is underneath).
class PopupDragStrip : public QWidget {
public:
  explicit PopupDragStrip(ZarizoPopupCard *card) : QWidget(card), card_(card) {
    setAttribute(Qt::WA_TranslucentBackground);
  }

protected:
  void mousePressEvent(QMouseEvent *event) override {
    pressed_ = true;
    pressAt_ = event->globalPosition();
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (!pressed_ ||
        (event->globalPosition() - pressAt_).manhattanLength() < QApplication::startDragDistance())
      return;
    // Cleared before the window move starts, so that the release ending a drag is not taken for a
    // click and further movement does not start a second move.
    pressed_ = false;
    if (QWindow *handle = window()->windowHandle())
      handle->startSystemMove();
  }
  void mouseReleaseEvent(QMouseEvent *) override {
    if (pressed_)
      card_->stripTapped();
    pressed_ = false;
  }

private:
  ZarizoPopupCard *card_;
  bool pressed_ = false;
  QPointF pressAt_;
};

// A read-only line edit does not count, so Escape there goes straight on to the popup. Null gives
// false.
bool isTextInputWidget(const QWidget *w) {
  if (auto *line = qobject_cast<const QLineEdit *>(w))
    return !line->isReadOnly();
  return qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
         qobject_cast<const QAbstractSpinBox *>(w);
}

// Works in coordinates relative to the area's corner; the caller adds the offset. A fixed card
// with the default size in a 400 x 800 area becomes 400 x 560 at (0, 120).
PopupCardLayout popupCardLayout(const PopupCardLayoutInput &in) {
  const double maxWidth = in.size ? in.size->width() : kCardDefaultWidth;
  const double maxHeight = in.size ? in.size->height() : kCardDefaultHeight;
  const double areaW = std::max(0.0, in.area.width());
  const double areaH = std::max(0.0, in.area.height());
  double w = 0;
  double h = 0;
  double scale = 1;
  if (in.isFlexibleHeightPopup) {
    // Media cards may be narrower than the maximum width, while other cards take it in full even
    // when their content is smaller.
    w = in.isMedia ? std::min(in.content.width(), maxWidth) : maxWidth;
    h = in.content.height();
    if (w > areaW || h > areaH) {
      // The tighter side decides. Content 1000 high and 440 wide in a 500 x 800 area gives
      // min(1.14, 0.8) = 0.8. The factor is only reported: the card itself is cut to 440 x 800,
      // not narrowed by it.
      scale = std::min(w > 0 ? areaW / w : 1.0, h > 0 ? areaH / h : 1.0);
      scale = std::min(scale, 1.0);
    }
    w = std::min(w, areaW);
    h = std::min(h, areaH);
  } else if (in.isMedia) {
    // Fixed media follows its content and is limited by the area alone; the size option plays no
    // part.
    w = std::min(in.content.width(), areaW);
    h = std::min(in.content.height(), areaH);
  } else {
    w = std::min(maxWidth, areaW);
    h = std::min(maxHeight, areaH);
  }
  return {QRectF((areaW - w) / 2, (areaH - h) / 2, w, h), scale};
}

ZarizoPopupCard::ZarizoPopupCard(QWidget *body, Options options, QWidget *parent)
    : QWidget(parent), body_(body), options_(std::move(options)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
  if (body_) {
    body_->setParent(this);
    body_->installEventFilter(this);
  }
  strip_ = new PopupDragStrip(this);
  // Two frames after the card first shows, the screen underneath gives up
  // the keyboard (its focused field would otherwise keep receiving keys).
  QPointer<ZarizoPopupCard> self(this);
  // The card may be deleted between the two steps, so each timer has it as context and the pointer
  // is checked again before use.
  QTimer::singleShot(0, this, [self] {
    QTimer::singleShot(0, self, [self] {
      if (!self)
        return;
      QWidget *focus = QApplication::focusWidget();
      // Focus is taken only from a widget of the same window that lies outside both the card and
      // its route, so a field of the popup that already has the keyboard keeps it.
      if (focus && focus != self && !self->isAncestorOf(focus) && self->window() == focus->window()) {
        const QWidget *route = OverlayRoute::of(self);
        if (!route || !route->isAncestorOf(focus))
          self->setFocus(Qt::PopupFocusReason);
      }
    });
  });
}

void ZarizoPopupCard::setArea(const QRect &area) {
  area_ = area;
  relayout();
}

void ZarizoPopupCard::relayout() {
  const QRect area = area_.value_or(rect());
  const int padding = qRound(options_.padding.value_or(0));
  PopupCardLayoutInput in;
  in.area = QSizeF(area.size());
  in.size = options_.size;
  in.isMedia = options_.isMedia;
  in.isFlexibleHeightPopup = options_.isFlexibleHeightPopup;
  if (body_) {
    const double maxWidth = options_.size ? options_.size->width() : kCardDefaultWidth;
    const QSize hint = body_->sizeHint();
    // The padding belongs to the card, so it comes off the body's width here and is added back for
    // the content size. With a maximum of 440, an area 400 wide and padding 20, the body gets 360
    // and the content counts as 400.
    const int bodyWidth =
        options_.isMedia ? hint.width() : std::min(qRound(maxWidth), area.width()) - 2 * padding;
    // Asked at the final width, since wrapped text grows taller as it gets narrower.
    const int bodyHeight = body_->hasHeightForWidth() ? body_->heightForWidth(bodyWidth) : hint.height();
    in.content = QSizeF(bodyWidth + 2 * padding,
                        std::max(bodyHeight, body_->minimumSizeHint().height()) + 2 * padding);
  }
  const PopupCardLayout layout = popupCardLayout(in);
  // Rounds outwards to whole pixels: in an area 501 wide, a 440 card starts at 30.5 and so covers
  // 30 to 471.
  cardRect_ = layout.card.translated(area.topLeft()).toAlignedRect();
  if (body_)
    body_->setGeometry(cardRect_.adjusted(padding, padding, -padding, -padding));
  // The strip spans the whole widget, not the narrowed area, and is raised so that it gets the
  // clicks where the body reaches under it.
  strip_->setGeometry(0, 0, width(), kCardStripHeight);
  strip_->raise();
}

void ZarizoPopupCard::stripTapped() {
  if (onStripTap_)
    onStripTap_();
  else
    OverlayRoute::maybePopOf(this);
}

void ZarizoPopupCard::resizeEvent(QResizeEvent *) {
  relayout();
}

void ZarizoPopupCard::keyPressEvent(QKeyEvent *event) {
  if (!options_.disableEscapeClose && event->key() == Qt::Key_Escape &&
      event->modifiers() == Qt::NoModifier) {
    // A lone Escape first takes the keyboard out of a text field; only the
    // next one reaches the popup.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus != this && isAncestorOf(focus) && isTextInputWidget(focus)) {
      setFocus(Qt::OtherFocusReason);
      event->accept();
      return;
    }
  }
  // An ignored key event goes on to the parent widget, which is how the second Escape gets past
  // the card.
  event->ignore();
}

bool ZarizoPopupCard::eventFilter(QObject *watched, QEvent *event) {
  // The filter sees the request before the body does. Queuing lets the body's own layout handle it
  // first, so that relayout measures the updated size.
  if (watched == body_ && event->type() == QEvent::LayoutRequest && options_.isFlexibleHeightPopup)
    QMetaObject::invokeMethod(
        this, [this] { relayout(); }, Qt::QueuedConnection);
  return false;
}

} // namespace zarizo

#include "moc_zarizo_popup_card.cpp"
