#pragma once

#include "platform/state/notifier.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

namespace zarizo {

// Undoes the window zoom for an embedded web view: the page is shown at the
// display's own density while everything around it is zoomed. The zoom
// here enlarges the type of the widgets below the root (widgets are never
// drawn scaled as a whole), so undoing it gives the child the type of an
// unzoomed window and lays it over the whole box; a web view's own page
// zoom is left alone, because the root never zoomed the page.
class ReverseDevicePixelRatio : public QWidget {
  Q_OBJECT
public:
  explicit ReverseDevicePixelRatio(QWidget *child, QWidget *parent = nullptr);

  QWidget *child() const { return child_; }
  // The zoom being undone (the application's current zoom factor).
  double scale() const { return scale_; }

protected:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void apply();
  QPointer<QWidget> child_;
  double scale_ = 1;
  bool applying_ = false;
  Subscription zoomSubscription_;
};

} // namespace zarizo
