#pragma once

#include <QWidget>

namespace zarizo {

// A transparent layer over a host widget (the main window's content) that
// holds popups and toasts. It covers the host, stays above the host's other
// children, and takes the pointer only where one of its entries is, so the
// screen underneath works everywhere else.
class OverlayLayer : public QWidget {
  Q_OBJECT
public:
  // The host's layer, made on first use.
  static OverlayLayer *of(QWidget *host);

  // Takes entry as a child and shows it above the other entries.
  void addEntry(QWidget *entry);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void childEvent(QChildEvent *event) override;

private:
  explicit OverlayLayer(QWidget *host);
  void scheduleUpdate();
  void updateMaskNow();
  QWidget *host_;
  bool updatePending_ = false;
};

} // namespace zarizo
