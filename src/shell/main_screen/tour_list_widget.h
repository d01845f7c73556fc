#pragma once

#include "features/common/tour/guide_target.h"
#include "platform/state/notifier.h"

#include <QStringList>
#include <QWidget>

namespace zarizo {

class ZarizoButton;

// The steps of the guided tour, each with a play button that starts the
// tour at that step alone.
class TourListWidget : public QWidget {
  Q_OBJECT
public:
  // stepIds: names of the tour's steps, in order; unknown names are left
  // out.
  explicit TourListWidget(QStringList stepIds, QWidget *parent = nullptr);
  ~TourListWidget() override;

  const QList<ZarizoButton *> &playButtons() const { return play_; }
  int dividerCount() const { return dividers_; }

private:
  QList<ZarizoButton *> play_;
  int dividers_ = 0;
};

} // namespace zarizo
