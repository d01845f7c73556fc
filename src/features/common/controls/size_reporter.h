#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

namespace zarizo {

// Reports the laid-out size of a widget whenever it changes (the first
// layout always reports).
class SizeReporter : public QObject {
  Q_OBJECT
public:
  explicit SizeReporter(QWidget *child);
  std::optional<QSize> lastSize() const { return last_; }

Q_SIGNALS:
  void sizeChanged(QSize size);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QPointer<QWidget> child_;
  std::optional<QSize> last_;
};

// Calls back with the child's height whenever its laid-out size changes.
class HeightReporter : public QObject {
  Q_OBJECT
public:
  HeightReporter(QWidget *child, std::function<void(double)> onHeight);

private:
  std::function<void(double)> onHeight_;
};

} // namespace zarizo
