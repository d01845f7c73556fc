#pragma once

#include "config/theme/text_style.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace zarizo {

// What one state of a refresh indicator shows: a glyph of the icon font, or
// the circular loading indicator.
struct RefreshIndicatorLook {
  std::optional<char32_t> glyph;
  double size = 16;
  bool spinner = false;
  QColor color;
  bool operator==(const RefreshIndicatorLook &) const = default;
};

// The states of a pull-to-refresh header.
enum class RefreshStatus { idle, canRefresh, refreshing, completed, failed };

// The application's pull-to-refresh indicator: 60 high, following the list
// content while it is pulled, an icon per state and no text; it stays
// kResultDurationMs in its completed or failed state.
class ZazevaviRefreshHeader : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 60;
  static constexpr int kResultDurationMs = 250;

  explicit ZazevaviRefreshHeader(QWidget *parent = nullptr);

  static RefreshIndicatorLook lookFor(RefreshStatus status);
  void setStatus(RefreshStatus status);
  RefreshStatus status() const { return status_; }
  RefreshIndicatorLook look() const { return lookFor(status_); }
  QSize sizeHint() const override { return {0, kHeight}; }

private:
  void apply();
  RefreshStatus status_ = RefreshStatus::idle;
  class IndicatorFace *face_ = nullptr;
};

} // namespace zarizo
