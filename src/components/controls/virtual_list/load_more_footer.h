#pragma once

#include "components/controls/virtual_list/load_more_controller.h"
#include "platform/async/clock.h"

#include <QPointer>
#include <QWidget>

namespace zarizo {

// The indicator at the end of a list that loads more rows: 60 high, an icon
// per state and no text; a turning arc while a load runs.
class LoadMoreFooter : public QWidget {
public:
  explicit LoadMoreFooter(LoadMoreController *controller, QWidget *parent = nullptr);

  QSize sizeHint() const override { return {0, 60}; }
  LoadMoreController::State state() const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void follow();
  QPointer<LoadMoreController> controller_;
  PeriodicTimer spin_;
  int angle_ = 0;
};

} // namespace zarizo
