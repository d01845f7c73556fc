/*
 * Turns the refresh status into a glyph or a spinner and hands it to the one face widget that
 * fills the header. A status change and a theme change both end in apply(), which asks lookFor()
 * again, so no theme colour is stored here.
 */
#include "components/controls/refresh_indicator/zazevavi_refresh_header.h"

#include "components/controls/refresh_indicator/glyph_icon.h"
#include "components/controls/refresh_indicator/indicator_face.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QVBoxLayout>

namespace zarizo {

ZazevaviRefreshHeader::ZazevaviRefreshHeader(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  face_ = new IndicatorFace(this);
  layout->addWidget(face_);
  setFixedHeight(zoomedPx(kHeight));
  ThemeContext::onChanged(this, [this] { apply(); });
  // The first look has to be set here: setStatus(idle) on a new header returns early, since
  // status_ already starts as idle.
  apply();
}

RefreshIndicatorLook ZazevaviRefreshHeader::lookFor(RefreshStatus status) {
  const QColor icon = ThemeContext::outlineVariant();
  switch (status) {
  case RefreshStatus::idle:
    return {ZazevaviGlyph::pullDown, 16, false, icon};
  case RefreshStatus::canRefresh:
    return {ZazevaviGlyph::releaseToRefresh, 16, false, icon};
  case RefreshStatus::refreshing:
    return {std::nullopt, 12, true, ThemeContext::secondary()};
  case RefreshStatus::completed:
    return {ZazevaviGlyph::done, 16, false, icon};
  case RefreshStatus::failed:
    return {ZazevaviGlyph::failed, 16, false, icon};
  }
  // Reached only by a value outside the enum; the look then has neither glyph nor spinner.
  return {};
}

void ZazevaviRefreshHeader::setStatus(RefreshStatus status) {
  if (status_ == status)
    return;
  status_ = status;
  apply();
}

void ZazevaviRefreshHeader::apply() {
  face_->show(look());
}

} // namespace zarizo

#include "moc_zazevavi_refresh_header.cpp"
