/*
 * Shows the progress of loading more entries as one centred icon or spinner. Construction, a
 * status change and a theme change all go through apply(), which derives a fresh look from the
 * status, colour and text style and passes it to the face. follow() lets a controller drive the
 * status.
 */
#include "components/controls/refresh_indicator/zazevavi_refresh_footer.h"

#include "components/controls/refresh_indicator/glyph_icon.h"
#include "components/controls/refresh_indicator/indicator_face.h"
#include "components/controls/virtual_list/load_more_controller.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QVBoxLayout>

namespace zarizo {

ZazevaviRefreshFooter::ZazevaviRefreshFooter(std::optional<QColor> indicatorColor,
                                             std::optional<TextStyle> textStyle, QWidget *parent)
    : QWidget(parent), color_(indicatorColor), textStyle_(std::move(textStyle)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  face_ = new IndicatorFace(this);
  layout->addWidget(face_);
  setFixedHeight(zoomedPx(kHeight));
  // The look holds resolved colours, so a theme change needs a new one even though the status is
  // the same.
  ThemeContext::onChanged(this, [this] { apply(); });
  apply();
}

RefreshIndicatorLook ZazevaviRefreshFooter::lookFor(LoadStatus status, std::optional<QColor> indicatorColor,
                                                    std::optional<TextStyle> textStyle) {
  // A font size of 15 gives an icon of 20; without a text style it is 16.
  const double iconSize = textStyle ? textStyle->fontSize * 16 / 12 : 16;
  const QColor outline = ThemeContext::outlineVariant();
  switch (status) {
  case LoadStatus::idle:
    return {ZazevaviGlyph::pullDown, iconSize, false, outline};
  case LoadStatus::canLoading:
    return {ZazevaviGlyph::releaseToLoad, iconSize, false, outline};
  case LoadStatus::loading:
    // The spinner takes the font size itself, without the 16 / 12 factor, and this is the one
    // state that uses the indicator colour.
    return {std::nullopt, textStyle ? textStyle->fontSize : 12, true,
            indicatorColor.value_or(ThemeContext::secondary())};
  case LoadStatus::noMore:
    return {ZazevaviGlyph::done, iconSize, false, outline};
  case LoadStatus::failed:
    return {ZazevaviGlyph::failed, iconSize, false, ThemeContext::error()};
  }
  return {};
}

void ZazevaviRefreshFooter::setStatus(LoadStatus status) {
  if (status_ == status)
    return;
  status_ = status;
  apply();
}

void ZazevaviRefreshFooter::follow(LoadMoreController *controller) {
  // Dropping the old connection keeps a former controller from changing the status, and following
  // the same one twice from connecting it twice.
  if (controller_)
    disconnect(controller_, nullptr, this, nullptr);
  controller_ = controller;
  // Null ends the following and leaves the last status on display.
  if (!controller_)
    return;
  auto sync = [this] {
    // canLoading has no counterpart here; it is reached through setStatus alone.
    switch (controller_->state()) {
    case LoadMoreController::State::idle:
      setStatus(LoadStatus::idle);
      break;
    case LoadMoreController::State::loading:
      setStatus(LoadStatus::loading);
      break;
    case LoadMoreController::State::noMore:
      setStatus(LoadStatus::noMore);
      break;
    case LoadMoreController::State::failed:
      setStatus(LoadStatus::failed);
      break;
    }
  };
  connect(controller_, &LoadMoreController::stateChanged, this, sync);
  // The signal reports later changes only, so the present state is read once at the start.
  sync();
}

void ZazevaviRefreshFooter::apply() {
  face_->show(look());
}

} // namespace zarizo

#include "moc_zazevavi_refresh_footer.cpp"
