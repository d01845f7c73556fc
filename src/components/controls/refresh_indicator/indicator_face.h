#pragma once

#include "components/controls/refresh_indicator/zazevavi_refresh_header.h"

#include <QWidget>

namespace zarizo {

class CustomCircularLoadingIndicator;

// The centre of a refresh indicator: paints the glyph of a look, or holds
// the spinner while the look asks for it.
class IndicatorFace : public QWidget {
public:
  explicit IndicatorFace(QWidget *parent);
  void show(const RefreshIndicatorLook &look);
  CustomCircularLoadingIndicator *spinner() const { return spinner_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void placeSpinner();
  RefreshIndicatorLook look_;
  CustomCircularLoadingIndicator *spinner_ = nullptr;
};

} // namespace zarizo
