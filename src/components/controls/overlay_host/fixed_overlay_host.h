#pragma once

#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace zarizo {

class OverlayLayer;

// Gives a region of the window an overlay of its own that can be found by
// name from anywhere ("main" is the main screen's). The name stays
// registered for the rest of the run; the host's offset and its recorded
// entries go with the host.
class FixedOverlayHost : public QWidget {
  Q_OBJECT
public:
  FixedOverlayHost(QWidget *child, const QString &name, QWidget *parent = nullptr);
  ~FixedOverlayHost() override;

  const QString &name() const { return name_; }
  QWidget *child() const { return child_; }
  OverlayLayer *overlay() const;
  QSize sizeHint() const override;

  // Records entry as the name's "newMessageIndicator" entry (replacing the
  // record, not the earlier entry: its owner removes that) and shows it in
  // the name's overlay when that host exists.
  static void insert(const QString &name, QWidget *entry);
  // The host's top-left in window coordinates, recorded after its first
  // frame; none for names without a live host.
  static std::optional<QPoint> getStackOffset(const QString &name);
  // The overlay of the host registered under name; null when there is none.
  static OverlayLayer *getOverlayKey(const QString &name);
  // Whether the name was ever registered (it stays so after its host goes).
  static bool isRegistered(const QString &name);
  // The entry recorded under name, or null.
  static QWidget *recordedEntry(const QString &name);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  QString name_;
  QWidget *child_;
};

// Keeps one overlay entry alive while a control exists and its show flag is
// on, and tells the entry's builder where the control is (window
// coordinates). The builder makes the entry the first time (previous is
// null) and places it again on later calls (previous is the entry it made;
// it may return it or a replacement).
class PinnedOverlay : public QWidget {
  Q_OBJECT
public:
  using Builder = std::function<QWidget *(QWidget *overlay, const QRectF &anchorRect,
                                          const QPointF &anchorCentre, QWidget *previous)>;

  PinnedOverlay(bool showOverlay, Builder builder, QWidget *child, QWidget *overlay = nullptr,
                QWidget *parent = nullptr);
  ~PinnedOverlay() override;

  void setShowOverlay(bool show);
  bool showOverlay() const { return show_; }
  QWidget *entry() const { return entry_; }
  QWidget *child() const { return child_; }
  // Places the entry again after the current event (anchor moved).
  void scheduleRebuild();
  QSize sizeHint() const override;

  // Where an entry goes when no overlay is given and no named host holds
  // the control: the feature tour sets this to its own overlay.
  static void setFallbackOverlayLookup(std::function<QWidget *()> lookup);

protected:
  bool event(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void sync();
  void showEntry();
  void hideEntry();
  void rebuild();
  QWidget *targetOverlay() const;
  bool show_;
  Builder builder_;
  QWidget *child_;
  QPointer<QWidget> explicitOverlay_;
  QPointer<QWidget> entry_;
  bool rebuildPending_ = false;
};

} // namespace zarizo
