#pragma once

#include "components/controls/overlay_host/overlay_layer.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace zarizo {

class ZarizoPopupCard;

struct PopupOptions {
  // The size the card is laid out for; the card's defaults (440 x 560) apply
  // when absent.
  std::optional<QSizeF> size;
  // Width of size, height of the content.
  bool isFlexibleHeightPopup = false;
  // A media viewer: square corners, transparent page.
  bool isMedia = false;
  bool disableEscapeClose = false;
  std::optional<double> padding;
  std::optional<QColor> backgroundColor;
  std::optional<QColor> barrierColor;
  // Whether a click on the barrier closes the popup (absent: it does).
  std::optional<bool> barrierDismissible;
  // Accepted for callers that insist on the popup form; it is the only form.
  bool forcePopup = false;
};

// Outer margins of a popup: 16 on the sides where the window is not larger
// than the popup (640 x 560 when no size is given), else 0.
struct PopupMargins {
  double horizontal = 0;
  double vertical = 0;
  bool operator==(const PopupMargins &) const = default;
};
PopupMargins popupMargins(const QSizeF &window, const std::optional<QSizeF> &size);

// A modal popup over the main window: a dimming barrier with the popup card
// (ZarizoPopupCard) in its centre, a strip along the top through which the
// window can still be dragged, and a stack of pages of its own. Closing it
// (by its content, the barrier, Escape or the strip) emits finished once
// (a dismissal with an invalid QVariant) and restores the keyboard focus
// that was there before it opened.
class PopupDialog : public OverlayRoute {
  Q_OBJECT
public:
  using Builder = std::function<QWidget *(PopupDialog *popup)>;

  PopupDialog(QWidget *overlay, Builder builder, PopupOptions options);
  ~PopupDialog() override;

  // Pages inside the popup: push shows a new page, popPage goes back (false
  // on the first page).
  void push(QWidget *page);
  bool popPage();

  // The rounded page that holds the pages.
  QWidget *card() const { return card_; }
  ZarizoPopupCard *frame() const { return frame_; }
  const PopupOptions &options() const { return options_; }
  // The margins in use for the current window size.
  PopupMargins margins() const;
  // Where the keyboard goes when the popup closes, in place of the widget
  // that had it as the popup opened (it stays the fallback when this one
  // is gone by then).
  void setFocusAfterClose(QWidget *widget) { focusAfterClose_ = widget; }

protected:
  void aboutToClose() override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  bool focusNextPrevChild(bool next) override;

private:
  void layoutCard();
  PopupOptions options_;
  ZarizoPopupCard *frame_ = nullptr;
  QWidget *card_ = nullptr;
  QStackedWidget *pages_ = nullptr;
  QPointer<QWidget> previousFocus_;
  QPointer<QWidget> focusAfterClose_;
};

namespace Utils {
// Opens a popup over the main context; null when there is none. The builder
// makes the first page.
PopupDialog *showPopupDialog(PopupDialog::Builder builder, const PopupOptions &options = {});
// The popup of a linked mail or chat message: 480 wide, the main context's
// height less 64.
QSize linkedPopupSize();
// The last widget (depth first) below the main context whose objectName is
// key; null when none is shown.
QWidget *findRenderBoxByValueKey(const QString &key);
} // namespace Utils

} // namespace zarizo
