#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zarizo {

// The places a tour can point at, by key: each tour target binds its own
// key, and screens bind further places that steps show as pictures (the
// linked places). A binding goes away with its widget.
namespace GuideKeys {
void bind(const QString &key, QWidget *widget);
// Forgets the binding when it is still this widget's.
void unbind(const QString &key, const QWidget *widget);
QWidget *widgetOf(const QString &key);
} // namespace GuideKeys

// Holds the running tour near the root of the shell: the ordered step keys
// and the index of the active step. Targets (Guide) compare the published
// key with their own and show their step when it is theirs.
class GuideHost : public QWidget {
  Q_OBJECT
public:
  struct Callbacks {
    // After the last step was completed.
    std::function<void()> onFinish;
    // Whenever a step becomes active: (index, key).
    std::function<void(int, const QString &)> onStart;
    // When a step is completed, before the index moves on: (index, key).
    std::function<void(int, const QString &)> onComplete;
  };

  static constexpr const char *missingHostMessage = "No guide host above the main context";

  explicit GuideHost(QWidget *child, Callbacks callbacks = {}, QWidget *parent = nullptr);
  ~GuideHost() override;

  // The application's host (the one made last that is still alive), or
  // null when there is none.
  static GuideHost *of();
  // The active step's key of the application's host; none when no tour
  // runs or there is no host.
  static std::optional<QString> activeTargetWidget();

  // Starts a tour over the keys, replacing a running one; an empty list
  // starts nothing.
  void startGuide(const QStringList &keys);
  // Completes the active step when key is its key; otherwise nothing.
  void completed(const QString &key);
  // Ends the tour without telling onFinish.
  void dismiss();

  bool isRunning() const { return stepKeys_.has_value(); }
  const std::optional<QStringList> &stepKeys() const { return stepKeys_; }
  std::optional<int> activeIndex() const { return activeIndex_; }
  std::optional<QString> activeKey() const;

  QWidget *child() const { return child_; }
  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
  // The overlay the steps draw into: the application's main overlay, above
  // every popup, or this window's when there is no main context.
  QWidget *overlay() const;
  // The strip across the top of the window (the title bar): the steps keep
  // their bubble and close button below it, as its controls stay usable
  // and in sight while a step shows.
  void setTopBar(QWidget *bar) { topBar_ = bar; }
  // Where the window's content begins in overlay's coordinates: the bottom
  // of the top bar while it shows in that window, else 0.
  double topInset(const QWidget *overlay) const;

Q_SIGNALS:
  // The published key changed (compared by value).
  void activeKeyChanged();

private:
  void publish(const std::optional<QString> &previous);

  QWidget *child_;
  Callbacks callbacks_;
  std::optional<QStringList> stepKeys_;
  std::optional<int> activeIndex_;
  QPointer<QWidget> topBar_;
};

} // namespace zarizo
