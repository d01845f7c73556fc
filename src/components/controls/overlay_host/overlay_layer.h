#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QWindow;

namespace zarizo {

// A transparent layer over a host widget (the main window's content) that
// holds popups, tooltips and toasts as child widgets, so they move and close
// with the window. It covers the host, stays above the host's other children,
// and takes the pointer only where one of its entries is, so the screen
// underneath works everywhere else.
class OverlayLayer : public QWidget {
  Q_OBJECT
public:
  // The host's layer, made on first use.
  static OverlayLayer *of(QWidget *host);
  // The layer of the application's main context, or null without one.
  static OverlayLayer *main();
  // The layer a popup opened from w lies in: the main one, unless w sits in
  // a panel laid over the main context (the compose panel), whose popups
  // go in its window's own layer, above the panel.
  static OverlayLayer *above(QWidget *w);

  // The layer above it for entries that never take a click (tooltips):
  // they are painted over everything and the pointer passes through them.
  static QWidget *pointerFreeLayerOf(QWidget *host);

  // Raises the shown layers lying in parent, and the pointer-free ones, over
  // what parent holds: a panel raised above the main context stays under
  // a popup of the main context's layer.
  static void raiseLayersIn(QWidget *parent);

  // Takes entry as a child and shows it above the other entries.
  void addEntry(QWidget *entry);
  QWidget *host() const { return host_; }

  // The topmost open route (popup, menu, dialog) of this layer, or null.
  class OverlayRoute *topRoute() const;
  // Closes the topmost route when there is one; false when there is none.
  bool maybePop(const QVariant &result = QVariant());

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void childEvent(QChildEvent *event) override;

private:
  explicit OverlayLayer(QWidget *host);
  void scheduleUpdate();
  void updateMaskNow();
  void watchPointer();
  bool pointerOverEntries() const;
  void recheckHover();
  QWidget *host_;
  bool updatePending_ = false;
  // Where the pointer last was in the layer's window (window coordinates),
  // none while it is outside the window.
  QPointer<QWindow> pointerWindow_;
  std::optional<QPointF> pointer_;
};

// A modal page of an overlay layer (a popup dialog, a menu, a builder
// dialog): it covers the whole layer and closes once, with a result.
// Set (true) on a route that is modal: while the keyboard is in it, the
// key scopes of whatever lies under it stand back.
inline constexpr const char *kModalRouteProperty = "zarizoModalRoute";
// Set (true) on a route, or on the content of an anchored popup, that only
// points something out (a tutorial tip): while the keyboard is in it, the
// key scopes under it still hear the keys.
inline constexpr const char *kLeavesKeysBeneathProperty = "zarizoLeavesKeysBeneath";

class OverlayRoute : public QWidget {
  Q_OBJECT
public:
  explicit OverlayRoute(QWidget *parent = nullptr);

  // Closes with a value; later calls do nothing. The widget is deleted
  // after the event loop has run.
  void closeWith(const QVariant &result);
  void dismiss() { closeWith(QVariant()); }
  bool isClosed() const { return closed_; }

  // The route that holds widget, or null.
  static OverlayRoute *of(const QWidget *widget);
  // Closes the route that holds widget (the nearest navigator's maybe-pop);
  // false when widget is in no open route.
  static bool maybePopOf(const QWidget *widget, const QVariant &result = QVariant());
  // Told of every route that closes (key scopes below it take the keyboard
  // back); set once by the application.
  static void setOnRoutePopped(std::function<void(QWidget *route)> hook);

Q_SIGNALS:
  void finished(const QVariant &result);

protected:
  // Runs before finished is emitted (focus restoring, fading out).
  virtual void aboutToClose() {}
  // Where the keyboard goes back to when the route closes holding it, in
  // place of the widget that had it as the route opened.
  void setFocusBefore(QWidget *widget) { focusBefore_ = widget; }

private:
  // Where the keyboard focus goes back to when this route closes holding it:
  // the widget that had it as the route opened, else the open route below.
  void giveFocusBack();

  bool closed_ = false;
  QPointer<QWidget> focusBefore_;
};

// The application's zoom factor z (1 = none): screens are laid out in
// zoomed units, pointers and anchors are in window units. The zoom wrapper
// of the application root keeps it current.
namespace OverlayZoom {
double factor();
void setFactor(double z);
} // namespace OverlayZoom

} // namespace zarizo
