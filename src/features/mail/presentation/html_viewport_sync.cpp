/*
 * Shows an HTML document in a web view no taller than the viewport, inside a box as tall as the
 * whole content. When the outer scroll area moves, the view shifts within the box and its page
 * scrolls by the same amount, so the two movements cancel out. Load events start a timer, the
 * timer runs the measuring script, and the answer sets the size of the box. Zoom and scroll
 * position follow in a later turn of the event loop, once layouts have settled. A generation
 * counter drops answers that belong to an earlier load.
 */
#include "features/mail/presentation/html_viewport_sync.h"

#include "components/controls/popup_card/pinch_scale.h"
#include "config/core/global_notifiers.h"
#include "features/common/utils/external_launch.h"
#include "platform/web/mail_page.h"
#include "platform/web/web_engine.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantList>
#include <QVariantMap>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace zarizo {
namespace {

// Numbers in page scripts: shortest form, whole values with one decimal.
QString jsNumber(double v) {
  if (std::isfinite(v) && v == std::floor(v))
    return QString::number(v, 'f', 1);
  return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The page's own size, measured without the fit and zoom we put on its
// body: measured with them, a page shrunk to fit would read as fitting and
// be widened again on the next measurement. The height leaves out what the
// root element reports of the web view itself (its client height, and its
// scroll height, never below it): a short mail would take the whole view.
const char kMeasureScript[] = R"JS((function () {
  var b = document.body, e = document.documentElement;
  // Early in a load the engine still shows its empty start page.
  if (!b || !e || location.href === 'about:blank') return null;
  var width = b.style.width, zoom = b.style.zoom;
  b.style.width = ''; b.style.zoom = '';
  var r = {
    height: Math.max(b.scrollHeight, b.offsetHeight, e.offsetHeight),
    width: Math.max(b.scrollWidth, b.offsetWidth, e.clientWidth, e.scrollWidth, e.offsetWidth),
    href: location.href
  };
  b.style.width = width; b.style.zoom = zoom;
  return r;
})())JS";

// Host messages ({"scrollTo": y}) scroll the page.
const char kHostMessageScript[] = R"JS((function () {
  function onMessage(event) {
    try {
      var data = typeof event.data === 'string' ? JSON.parse(event.data) : event.data;
      if (data && typeof data.scrollTo === 'number')
        window.scrollTo(window.scrollX, Math.trunc(data.scrollTo));
    } catch (e) {}
  }
  if (window.chrome && window.chrome.webview) window.chrome.webview.addEventListener('message', onMessage);
  else window.addEventListener('message', onMessage);
})();)JS";

// Covers the box until the page is shown: a veil of the window colour at 80% opacity with a
// three-quarter ring on it.
class LoadingCover : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QColor surface = palette().color(QPalette::Window);
    surface.setAlphaF(0.8);
    p.fillRect(rect(), surface);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The ring is centred in the top 200 pixels at most, so on a cover 1000 high it sits around y
    // 100 and not far down a long mail.
    const QRectF ring(width() / 2.0 - 12, std::min(height(), 200) / 2.0 - 12, 24, 24);
    // Qt counts arc angles in sixteenths of a degree: this starts at twelve o'clock and runs 270
    // degrees clockwise.
    p.drawArc(ring, 90 * 16, -270 * 16);
  }
};

} // namespace

HtmlViewportSync::HtmlViewportSync(Inputs inputs, QWidget *parent, Launcher launcher)
    : QWidget(parent), inputs_(std::move(inputs)), launcher_(std::move(launcher)) {
  if (!launcher_)
    launcher_ = [](const QString &url) { return Utils::launchUrlExternal(url); };
  contentWidth_ = inputs_.width;
  measureTimer_.setSingleShot(true);
  connect(&measureTimer_, &QTimer::timeout, this, &HtmlViewportSync::performContentMeasurement);

  ContentViewOptions options;
  // The view's callbacks may run when this widget is already gone, so each one checks this pointer
  // first.
  QPointer<HtmlViewportSync> self(this);
  options.onLoadStarted = [self] {
    if (!self || self->isBlank())
      return;
    // The position is kept before the load resets the page; the next syncToViewport puts it back.
    self->takePendingPosition();
    if (self->shown_) {
      self->shown_ = false;
      self->relayout();
    }
    self->scheduleMeasure(32);
  };
  options.onLoadFinished = [self](bool) {
    if (!self || self->isBlank())
      return;
    self->takePendingPosition();
    self->scheduleMeasure(32);
  };
  options.onLoadProgress = [self](int) {
    // Each call restarts the single-shot timer, so a burst of progress reports ends in one
    // measurement after the last of them.
    if (self && !self->isBlank())
      self->scheduleMeasure(48);
  };
  options.onClick = [self] {
    if (self && self->inputs_.onTap)
      self->inputs_.onTap();
  };
  options.openLink = [self](const QUrl &url) {
    if (self && !self->isBlank())
      self->launcher_(url.toString(QUrl::FullyEncoded));
  };
  options.onPinchStarted = [self] {
    if (self)
      self->pinch_.start();
  };
  options.onPinchScale = [self](double g) {
    if (self && !self->isBlank())
      self->applyPinchZoom(self->pinch_.update(g));
  };
  options.scripts = {QString::fromLatin1(kHostMessageScript), HtmlUtils::lazyImageScript()};
  QString error;
  view_ = WebEngine::createContentView(options, this, &error);
  // The view can be null when it could not be created, which is why later uses check it. Until the
  // page is shown it takes no mouse events; relayout switches this together with the cover.
  if (view_)
    view_->widget()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  cover_ = new LoadingCover(this);
  horizontal_ = new QScrollBar(Qt::Horizontal, this);
  horizontal_->hide();
  connect(horizontal_, &QScrollBar::valueChanged, this, [this](int value) {
    left_ = value;
    if (view_)
      view_->runScript(QStringLiteral("document.scrollingElement.scrollLeft = ") + jsNumber(value), {});
  });
  setFocusPolicy(Qt::ClickFocus);
  setOuterScroll(inputs_.outerScroll);
  loadDocument();
  relayout();
}

HtmlViewportSync::~HtmlViewportSync() {
  measureTimer_.stop();
}

// The tallest view allowed, in logical pixels: a device ratio of 2 gives 8192 - 64 = 8128. Ratios
// below 1 count as 1.
double HtmlViewportSync::maxCssHeight() const {
  const double ratio = windowHandle() ? windowHandle()->devicePixelRatio() : devicePixelRatioF();
  return 16384.0 / std::max(ratio, 1.0) - 64;
}

double HtmlViewportSync::webViewHeight() const {
  return std::max(1.0, std::min(inputs_.viewportHeight, maxCssHeight()));
}

QSize HtmlViewportSync::sizeHint() const {
  // The horizontal bar adds its height only when the content is more than half a pixel wider than
  // the box, so rounding alone does not bring it up. relayout uses the same test.
  const int bar = contentWidth_ > inputs_.width + 0.5 ? horizontal_->sizeHint().height() : 0;
  return {int(std::ceil(inputs_.width)), int(std::ceil(contentHeight_)) + bar};
}

// Carries the size, position and shown state over to the child widgets. Code that changes those
// fields has to call this afterwards, or the screen keeps the old geometry.
void HtmlViewportSync::relayout() {
  const QSize size = sizeHint();
  setFixedSize(size);
  if (view_) {
    view_->widget()->setGeometry(0, int(std::round(top_)), int(std::ceil(inputs_.width)),
                                 int(std::ceil(webViewHeight())));
    view_->widget()->setAttribute(Qt::WA_TransparentForMouseEvents, !shown_);
  }
  cover_->setGeometry(0, 0, size.width(), int(std::ceil(contentHeight_)));
  cover_->setVisible(!shown_ && !isBlank());
  cover_->raise();
  const bool wide = contentWidth_ > inputs_.width + 0.5;
  horizontal_->setVisible(wide);
  if (wide) {
    horizontal_->setGeometry(0, int(std::ceil(contentHeight_)), size.width(),
                             horizontal_->sizeHint().height());
    // A smaller range can clamp the bar's value, which fires valueChanged and so changes left_ and
    // scrolls the page.
    horizontal_->setRange(0, int(std::max(0.0, contentWidth_ - inputs_.width)));
    horizontal_->setPageStep(int(inputs_.width));
  }
  update();
}

void HtmlViewportSync::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
}

void HtmlViewportSync::paintEvent(QPaintEvent *) {}

void HtmlViewportSync::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (shown_)
    afterFrame([this] { syncToViewport(); });
}

// Returning early for the same area keeps a single connection to its scroll bar; a second one
// would sync twice for each movement. Null only detaches.
void HtmlViewportSync::setOuterScroll(QScrollArea *outer) {
  if (attached_ == outer)
    return;
  if (attached_)
    disconnect(attached_->verticalScrollBar(), nullptr, this, nullptr);
  attached_ = outer;
  inputs_.outerScroll = outer;
  if (attached_)
    connect(attached_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncToViewport(); });
}

// Points an existing viewport at other inputs without creating a new web view. Stopping the timer
// and raising the generation drops measurements that were under way for the previous content.
void HtmlViewportSync::retarget(Inputs inputs) {
  const QString document = inputs.document;
  // The old document and scroll area go back into the inputs first, because setDocument and
  // setOuterScroll compare against the current ones. With the new document already in place,
  // setDocument would see no change and load nothing.
  inputs.document = inputs_.document;
  QScrollArea *outer = inputs.outerScroll;
  inputs_ = std::move(inputs);
  inputs_.outerScroll = attached_;
  setOuterScroll(outer);
  measureTimer_.stop();
  ++generation_;
  contentWidth_ = inputs_.width;
  lastHeight_ = 0;
  lastScale_ = 1;
  // setDocument only stores a blank document, so the view is emptied here and the box shrinks to a
  // height of 1.
  if (document == blankDocument) {
    inputs_.document = document;
    shown_ = false;
    top_ = left_ = 0;
    contentHeight_ = 1;
    if (view_)
      view_->setPage(QString(), false);
    relayout();
    return;
  }
  setDocument(document);
  relayout();
}

void HtmlViewportSync::setViewportHeight(double height) {
  inputs_.viewportHeight = height;
  relayout();
  syncToViewport();
}

void HtmlViewportSync::setDocument(const QString &document) {
  if (document == inputs_.document)
    return;
  inputs_.document = document;
  if (isBlank())
    return;
  // The bar may be clamped while the box changes size, so its value is saved for
  // restoreOuterScrollIfNecessary.
  if (attached_)
    savedOuterOffset_ = attached_->verticalScrollBar()->value();
  pendingTop_.reset();
  pendingLeft_.reset();
  top_ = 0;
  left_ = 0;
  zoom_ = 1;
  shown_ = false;
  // The box does not shrink while the new page loads, which would pull the outer scroll up. With a
  // viewport of 600, a content height of 2000 stays and one of 100 becomes 600.
  contentHeight_ = std::max(contentHeight_, inputs_.viewportHeight);
  contentWidth_ = inputs_.width;
  // Permission for remote images belongs to one document; the next one starts without it.
  remoteImages_ = false;
  relayout();
  loadDocument();
}

// Loads the same document again under the new permission. The zoom stays, and the scroll positions
// come back through the pending and saved offsets.
void HtmlViewportSync::setRemoteImagesAllowed(bool allowed) {
  if (allowed == remoteImages_)
    return;
  remoteImages_ = allowed;
  if (attached_)
    savedOuterOffset_ = attached_->verticalScrollBar()->value();
  loadDocument();
}

void HtmlViewportSync::loadDocument() {
  // Raised even when nothing is loaded, so that answers still on their way are dropped.
  ++generation_;
  if (!view_ || isBlank())
    return;
  view_->setPage(inputs_.document, remoteImages_);
}

// The first position taken stays until a sync uses it, so the end of a load does not overwrite
// what its start recorded.
void HtmlViewportSync::takePendingPosition() {
  if (!pendingTop_)
    pendingTop_ = top_;
  if (!pendingLeft_)
    pendingLeft_ = left_;
}

void HtmlViewportSync::scheduleMeasure(int delayMs) {
  if (isBlank())
    return;
  measureTimer_.start(delayMs);
}

// The script answers later, by which time the widget may be gone or another document loaded; such
// answers are dropped, as is the null the script gives on the start page. The answer may be a map,
// a list of height and width, or a height alone.
void HtmlViewportSync::performContentMeasurement() {
  if (!view_)
    return;
  QPointer<HtmlViewportSync> self(this);
  const int generation = generation_;
  view_->runScript(QString::fromLatin1(kMeasureScript), [self, generation](const QVariant &answer) {
    if (!self || self->generation_ != generation || !answer.isValid() || answer.isNull())
      return;
    std::optional<double> H, W;
    if (answer.typeId() == QMetaType::QVariantMap) {
      const QVariantMap map = answer.toMap();
      // A new page replaces the old one only once the engine commits its
      // load; until then the script measures the old page, whose size must
      // not be taken for the new one's. Its own load events measure again.
      const QUrl page = self->view_->pageUrl();
      if (map.contains(QStringLiteral("href")) && page.isValid() &&
          QUrl(map.value(QStringLiteral("href")).toString()).path() != page.path()) {
        self->scheduleMeasure(32);
        return;
      }
      if (map.contains(QStringLiteral("height")))
        H = map.value(QStringLiteral("height")).toDouble();
      if (map.contains(QStringLiteral("width")))
        W = map.value(QStringLiteral("width")).toDouble();
    } else if (answer.typeId() == QMetaType::QVariantList) {
      const QVariantList list = answer.toList();
      if (list.size() < 2)
        return;
      H = list[0].toDouble();
      W = list[1].toDouble();
    } else if (answer.canConvert<double>()) {
      H = answer.toDouble();
    } else {
      return;
    }
    // A missing height keeps the present one, and a missing width counts as fitting the box.
    self->applyMeasurement(H.value_or(self->contentHeight_), W.value_or(self->inputs_.width));
  });
}

// Turns the page's natural size into the size of the box. A page wider than the box is shrunk to
// fit: with a box 600 wide, a page of 1200 by 3000 gives d = 2 and a height of 1500.
void HtmlViewportSync::applyMeasurement(double H, double W) {
  H = std::max(H, 1.0);
  const double width = inputs_.width;
  const double d = width > 1 ? std::max(W / width, 1.0) : 1.0;
  // A page this low counts as still empty, so the cover stays until a later measurement finds
  // more.
  const bool hasContent = !isBlank() && H > 1.5;
  const bool pending = pendingTop_ || pendingLeft_;
  // The order matters: the zoom changes the page's scroll range, so it comes before the scroll
  // position, and the outer scroll is restored last, when the box has its new height.
  auto fullStep = [this] {
    applyZoom();
    syncToViewport();
    if (zoom_ == 1 && inputs_.onHeightChanged)
      inputs_.onHeightChanged(lastHeight_);
    restoreOuterScrollIfNecessary();
  };
  auto showNow = [&] {
    if (hasContent && !shown_) {
      shown_ = true;
      relayout();
      afterFrame([this] { restoreOuterScrollIfNecessary(); });
    }
  };
  if (zoom_ == 1) {
    const double h = H / d;
    // Differences under half a pixel are ignored, so the repeated measurements of one load do not
    // lay out the box again each time.
    const bool changed = std::abs(h - lastHeight_) > 0.5 || std::abs(contentWidth_ - width) > 0.5 ||
                         std::abs(d - lastScale_) > 0.001;
    lastHeight_ = h;
    if (!changed) {
      showNow();
      if (pending)
        afterFrame([this] {
          syncToViewport();
          restoreOuterScrollIfNecessary();
        });
      Q_EMIT measured();
      return;
    }
    lastScale_ = d;
    contentWidth_ = width;
    contentHeight_ = h;
    if (hasContent)
      shown_ = true;
    relayout();
    afterFrame(fullStep);
    Q_EMIT measured();
    return;
  }
  // While zoomed in, the box only grows. At zoom 2, a page of 600 by 1000 that fits its box asks
  // for 1200 by 2000; a smaller result later leaves the box as it is until the zoom is back at 1.
  const double wantedWidth = std::max(width, W * zoom_);
  const double wantedHeight = H * zoom_ / d;
  const double newWidth = wantedWidth > contentWidth_ + 0.5 ? wantedWidth : contentWidth_;
  const double newHeight = wantedHeight > contentHeight_ + 0.5 ? wantedHeight : contentHeight_;
  const bool grew = newWidth != contentWidth_ || newHeight != contentHeight_;
  const bool changed = std::abs(d - lastScale_) > 0.001 || grew;
  if (changed) {
    lastScale_ = d;
    contentWidth_ = newWidth;
    contentHeight_ = newHeight;
    relayout();
  }
  showNow();
  if (!changed) {
    if (pending)
      afterFrame([this] {
        syncToViewport();
        restoreOuterScrollIfNecessary();
      });
  } else {
    afterFrame(fullStep);
  }
  Q_EMIT measured();
}

// Runs the step in a later turn of the event loop. Fields may have changed by then, so a step
// should read them afresh and not rely on values from when it was queued.
void HtmlViewportSync::afterFrame(std::function<void()> step) {
  QPointer<HtmlViewportSync> self(this);
  QTimer::singleShot(0, this, [self, step = std::move(step)] {
    if (!self)
      return;
    // The outer scroll takes the new box size before anything is placed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    step();
  });
}

// Lays the body out at its natural width and scales it back: for a box of 600 and a scale of 2 the
// body is 1200px wide at zoom 0.5. The app's ratio and the pinch zoom multiply on top.
void HtmlViewportSync::applyZoom() {
  if (!view_)
    return;
  const double zoom = (1 / lastScale_) * appZoomRatio_ * zoom_;
  view_->runScript(QStringLiteral("document.body.style.width = '%1px'; document.body.style.zoom = '%2';")
                       .arg(jsNumber(inputs_.width * lastScale_), jsNumber(zoom)),
                   {});
}

void HtmlViewportSync::syncToViewport() {
  // A view parked out of the scroll (a folded mail's body, a placeholder)
  // has no place in it to follow.
  if (isBlank() || !attached_ || !attached_->widget() || !attached_->widget()->isAncestorOf(this))
    return;
  // The top edge of this widget relative to the visible area. At 200 in the content with the bar
  // at 500 it is -300, so the view moves 300 down the box and the page scrolls by 300, as far as
  // the content height allows.
  const double y = mapTo(attached_->widget(), QPoint(0, 0)).y() - attached_->verticalScrollBar()->value();
  const double visibleTop = std::max(0.0, -y);
  const double maxTop = std::max(0.0, contentHeight_ - inputs_.viewportHeight);
  const double maxLeft = std::max(0.0, contentWidth_ - inputs_.width);
  double top = std::clamp(visibleTop, 0.0, maxTop);
  double left = std::clamp(left_, 0.0, maxLeft);
  // A position kept from before a load wins over the outer scroll once; later syncs follow the
  // scroll area again.
  if (pendingTop_) {
    top = std::clamp(*pendingTop_, 0.0, maxTop);
    pendingTop_.reset();
  }
  if (pendingLeft_) {
    left = std::clamp(*pendingLeft_, 0.0, maxLeft);
    pendingLeft_.reset();
  }
  if (top != top_ || left != left_) {
    top_ = top;
    left_ = left;
    relayout();
  }
  // These run even when the position did not change, since a page just loaded starts at its own
  // top left.
  if (view_) {
    view_->runScript(QStringLiteral("document.scrollingElement.scrollTop = ") + jsNumber(top_), {});
    view_->runScript(QStringLiteral("document.scrollingElement.scrollLeft = ") + jsNumber(left_), {});
  }
}

// Only ever moves the bar down, so a reader who has scrolled further is not pulled back. With 800
// saved, the bar at 300 and a maximum of 700, it goes to 700. The saved offset is used up by one
// call, even if it was not reached.
void HtmlViewportSync::restoreOuterScrollIfNecessary() {
  if (!attached_ || !savedOuterOffset_)
    return;
  QScrollBar *bar = attached_->verticalScrollBar();
  const double current = bar->value();
  if (current < *savedOuterOffset_ - 0.5) {
    const double target = std::min(*savedOuterOffset_, double(bar->maximum()));
    if (std::abs(target - current) > 0.5)
      bar->setValue(int(std::round(target)));
  }
  savedOuterOffset_.reset();
}

void HtmlViewportSync::setPinchZoom(double zoom) {
  pinch_ = PinchScaleValue(1, 1, std::max(1.0, zoom));
  applyPinchZoom(zoom);
}

// Stores the zoom, never below 1, and leaves the rest to the measurement that follows.
void HtmlViewportSync::applyPinchZoom(double zoom) {
  zoom_ = std::max(1.0, zoom);
  if (zoom_ == 1) {
    // Back at the page's own size: the next measurement sets the box anew.
    lastHeight_ = 0;
  }
  scheduleMeasure(32);
}

void HtmlViewportSync::setAppZoomRatio(double ratio) {
  appZoomRatio_ = ratio > 0 ? ratio : 1;
  applyZoom();
}

void HtmlViewportSync::copySelection() {
  if (!view_)
    return;
  // The answer comes later and needs nothing from this widget. An empty selection leaves the
  // clipboard as it was.
  view_->runScript(QStringLiteral("window.getSelection().toString()"), [](const QVariant &answer) {
    const QString text = answer.toString();
    if (!text.isEmpty())
      QApplication::clipboard()->setText(text);
  });
}

void HtmlViewportSync::keyPressEvent(QKeyEvent *event) {
  // The Command key is Ctrl here; Ctrl+C alone, in the tab shown.
  const bool copy = event->key() == Qt::Key_C &&
                    (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
                    inputs_.tab == tabNotifier().value();
  // Other keys go to the base class, which leaves them for the parent widget. Ctrl+C is accepted
  // even when nothing is selected.
  if (!copy) {
    QWidget::keyPressEvent(event);
    return;
  }
  copySelection();
  event->accept();
}

} // namespace zarizo

#include "moc_html_viewport_sync.cpp"
