#pragma once

#include "components/controls/refresh_indicator/zazevavi_refresh_header.h"

#include <QPointer>

namespace zarizo {

class LoadMoreController;

// The states of a load-more footer.
enum class LoadStatus { idle, canLoading, loading, noMore, failed };

// The application's load-more indicator: always shown, 60 high, an icon per
// state and no text; kCompletedDurationMs in its completed state. A text
// style scales the icon (font size × 16 / 12) and sets the spinner's size.
class ZazevaviRefreshFooter : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 60;
  static constexpr int kCompletedDurationMs = 300;

  explicit ZazevaviRefreshFooter(std::optional<QColor> indicatorColor = std::nullopt,
                                 std::optional<TextStyle> textStyle = std::nullopt,
                                 QWidget *parent = nullptr);

  static RefreshIndicatorLook lookFor(LoadStatus status, std::optional<QColor> indicatorColor,
                                      std::optional<TextStyle> textStyle);
  void setStatus(LoadStatus status);
  LoadStatus status() const { return status_; }
  RefreshIndicatorLook look() const { return lookFor(status_, color_, textStyle_); }
  // Shows the state of a list's load-more controller from now on.
  void follow(LoadMoreController *controller);
  QSize sizeHint() const override { return {0, kHeight}; }

private:
  void apply();
  std::optional<QColor> color_;
  std::optional<TextStyle> textStyle_;
  LoadStatus status_ = LoadStatus::idle;
  class IndicatorFace *face_ = nullptr;
  QPointer<LoadMoreController> controller_;
};

} // namespace zarizo
