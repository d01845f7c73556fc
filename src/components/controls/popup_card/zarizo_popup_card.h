#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace zarizo {

// Inputs of a popup card's size and place inside its area.
struct PopupCardLayoutInput {
  QSizeF area;
  // Width: the card's maximum width (440 when absent); height: its maximum
  // height in fixed mode (560 when absent).
  std::optional<QSizeF> size;
  bool isMedia = false;
  bool isFlexibleHeightPopup = false;
  // The body's own size with the padding, at the card's width (the
  // height-for-width of the body for flexible cards).
  QSizeF content;
};

struct PopupCardLayout {
  QRectF card;
  // Below 1 when a flexible card is larger than its area; the card is then
  // shown at the area's height.
  double scale = 1;
  bool operator==(const PopupCardLayout &) const = default;
};

PopupCardLayout popupCardLayout(const PopupCardLayoutInput &in);

// The frame of a popup dialog: centres the body with a maximum size, keeps a
// 40-high strip across the top of its area through which the popup closes
// (a click) and the window moves (a drag), and takes keyboard focus away
// from the screen underneath.
class ZarizoPopupCard : public QWidget {
  Q_OBJECT
public:
  struct Options {
    std::optional<QSizeF> size;
    std::optional<double> padding;
    bool disableEscapeClose = false;
    bool isMedia = false;
    bool isFlexibleHeightPopup = false;
  };

  ZarizoPopupCard(QWidget *body, Options options, QWidget *parent = nullptr);

  QWidget *body() const { return body_; }
  // The card (body plus padding) in this widget's coordinates.
  QRect cardRect() const { return cardRect_; }
  QWidget *strip() const { return strip_; }
  const Options &options() const { return options_; }
  // The area the card is centred in; the whole widget unless narrowed
  // (the popup keeps its edge margins with it).
  void setArea(const QRect &area);
  // What the strip does on a click: by default the nearest route closes.
  void setOnStripTap(std::function<void()> onTap) { onStripTap_ = std::move(onTap); }
  void relayout();

protected:
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  friend class PopupDragStrip;
  void stripTapped();
  QWidget *body_;
  Options options_;
  QWidget *strip_;
  QRect cardRect_;
  std::optional<QRect> area_;
  std::function<void()> onStripTap_;
};

// Whether widget takes typed text (a lone Escape leaves such a field).
bool isTextInputWidget(const QWidget *widget);

} // namespace zarizo
