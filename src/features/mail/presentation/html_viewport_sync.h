#pragma once

#include "components/controls/popup_card/pinch_scale.h"
#include "config/core/tab_type.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QScrollBar;

namespace zarizo {

class ContentView;

// One mail page inside the thread view's vertical scroll, without a web view
// as tall as the page: the page is measured, a box of its size is reserved in
// the outer scroll, and a web view no taller than the visible area sits over
// the visible part of the box with the page scrolled to match. Pages wider
// than the view are shrunk to fit; a pinch zoom grows the box.
class HtmlViewportSync : public QWidget {
  Q_OBJECT
public:
  struct Inputs {
    // The page, or "about:blank" for an instance made in advance.
    QString document = QStringLiteral("about:blank");
    QScrollArea *outerScroll = nullptr;
    double viewportHeight = 1;
    double width = 1;
    TabType tab = TabType::mail;
    std::function<void(double)> onHeightChanged;
    std::function<void()> onTap;
  };
  // Opens links the user clicked; Utils::launchUrlExternal unless a test
  // records them.
  using Launcher = std::function<bool(const QString &)>;

  explicit HtmlViewportSync(Inputs inputs, QWidget *parent = nullptr, Launcher launcher = {});
  ~HtmlViewportSync() override;

  static inline const QString blankDocument = QStringLiteral("about:blank");

  // Takes the instance over for new inputs (an instance made ahead with a
  // blank page moving into a thread view, or going back to wait): width,
  // scroll, tab and callbacks are the new owner's, then its document loads.
  void retarget(Inputs inputs);
  // New inputs from the owner; a new document replaces the page and keeps
  // the outer offset.
  void setDocument(const QString &document);
  void setOuterScroll(QScrollArea *outer);
  void setViewportHeight(double height);
  // Lets the page shown load its https images (reloads it).
  void setRemoteImagesAllowed(bool allowed);
  bool remoteImagesAllowed() const { return remoteImages_; }
  // The pinch zoom (never below 1).
  void setPinchZoom(double zoom);
  // The app's own zoom, which the page makes up for.
  void setAppZoomRatio(double ratio);
  // Copies the page's selection to the clipboard.
  void copySelection();

  bool isBlank() const { return inputs_.document == blankDocument; }
  const QString &document() const { return inputs_.document; }
  bool shown() const { return shown_; }
  double contentHeight() const { return contentHeight_; }
  double contentWidth() const { return contentWidth_; }
  double top() const { return top_; }
  double left() const { return left_; }
  double lastScale() const { return lastScale_; }
  double zoom() const { return zoom_; }
  double webViewHeight() const;
  // Null when the web module could not be loaded.
  ContentView *contentView() const { return view_; }

  QSize sizeHint() const override;

Q_SIGNALS:
  // After every measurement that was applied (tests wait for it).
  void measured();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  // Back in the scroll (a mail unfolded again): the web view goes over the
  // part of the box now visible.
  void showEvent(QShowEvent *event) override;

private:
  void loadDocument();
  void applyPinchZoom(double zoom);
  void scheduleMeasure(int delayMs);
  void performContentMeasurement();
  void applyMeasurement(double H, double W);
  void afterFrame(std::function<void()> step);
  void applyZoom();
  void syncToViewport();
  void restoreOuterScrollIfNecessary();
  void relayout();
  void takePendingPosition();
  double maxCssHeight() const;

  Inputs inputs_;
  Launcher launcher_;
  ContentView *view_ = nullptr;
  QWidget *cover_ = nullptr;
  QScrollBar *horizontal_ = nullptr;
  QPointer<QScrollArea> attached_;
  QTimer measureTimer_;
  double contentHeight_ = 1;
  double contentWidth_ = 1;
  double top_ = 0;
  double left_ = 0;
  double lastScale_ = 1;
  double lastHeight_ = 0;
  std::optional<double> pendingTop_;
  std::optional<double> pendingLeft_;
  bool shown_ = false;
  std::optional<double> savedOuterOffset_;
  double zoom_ = 1;
  // Follows a pinch from the zoom it started at; never below 1.
  PinchScaleValue pinch_{1, 1, 1};
  double appZoomRatio_ = 1;
  bool remoteImages_ = false;
  int generation_ = 0;
};

} // namespace zarizo
