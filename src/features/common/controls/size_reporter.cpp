#include "features/common/controls/size_reporter.h"

#include <QEvent>

namespace zarizo {

SizeReporter::SizeReporter(QWidget *child) : QObject(child), child_(child) {
  child->installEventFilter(this);
  if (child->testAttribute(Qt::WA_Resized) || child->isVisible()) {
    last_ = child->size();
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT sizeChanged(*last_); }, Qt::QueuedConnection);
  }
}

bool SizeReporter::eventFilter(QObject *watched, QEvent *event) {
  if (watched == child_ && event->type() == QEvent::Resize && child_->size() != last_) {
    last_ = child_->size();
    Q_EMIT sizeChanged(*last_);
  }
  return false;
}

HeightReporter::HeightReporter(QWidget *child, std::function<void(double)> onHeight)
    : QObject(child), onHeight_(std::move(onHeight)) {
  auto *reporter = new SizeReporter(child);
  connect(reporter, &SizeReporter::sizeChanged, this, [this](QSize s) {
    if (onHeight_)
      onHeight_(s.height());
  });
}

} // namespace zarizo

#include "moc_size_reporter.cpp"
