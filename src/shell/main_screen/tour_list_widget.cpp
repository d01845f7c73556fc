#include "shell/main_screen/tour_list_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/common/tour/guide_step_entity.h"
#include "shell/main_screen/desktop_scaffold.h"
#include "shell/main_screen/shell_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarizo {

namespace {
ControlIcon playGlyph() {
  return {59539, [](QPainter &p, const QRectF &r, const QColor &c) {
            QPainterPath play;
            play.moveTo(r.left() + r.width() * 0.34, r.top() + r.height() * 0.24);
            play.lineTo(r.left() + r.width() * 0.78, r.center().y());
            play.lineTo(r.left() + r.width() * 0.34, r.bottom() - r.height() * 0.24);
            play.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPath(play);
          }};
}
} // namespace

TourListWidget::TourListWidget(QStringList stepIds, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tourList"));
  tourListOpen().setValue(true);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(zoomedPx(12), zoomedPx(8), zoomedPx(12), zoomedPx(8));
  column->setSpacing(zoomedPx(8));
  auto *heading = new QLabel(QStringLiteral("Play Guide"), this);
  heading->setFont(ThemeContext::titleSmall().textBold().toFont(font()));
  column->addWidget(heading);

  auto *scroll = new QScrollArea(this);
  // The popup's box has a height of its own: the list scrolls inside what
  // is left of it under the heading. Asking for the rows' full height would
  // make the popup's content taller than its box, with the last rows out of
  // the list's reach below the box's edge.
  scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rows sit on the popup's own surface; the bar is a thin rounded
  // thumb without arrows, as the rest of the app's lists scroll.
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                     "QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                     "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: %4px; }"
                     "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
          .arg(zoomedPx(6))
          .arg([] {
            QColor thumb = ThemeContext::outlineVariant();
            thumb.setAlphaF(0.4);
            return thumb.name(QColor::HexArgb);
          }())
          .arg(zoomedPx(3))
          .arg(zoomedPx(24)));
  auto *rows = new QWidget();
  rows->setAutoFillBackground(false);
  auto *rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(zoomedPx(8));
  const GuideEntities entities = getGuideEntities();
  bool first = true;
  for (const QString &id : stepIds) {
    const std::optional<GuideStepEntity> step = findGuideEntity(entities, id);
    if (!step)
      continue;
    if (!first) {
      auto *divider = new QFrame(rows);
      divider->setFixedHeight(1);
      divider->setStyleSheet(QStringLiteral("background:%1;").arg(ThemeContext::outline().name()));
      rowsLayout->addWidget(divider);
      ++dividers_;
    }
    first = false;
    auto *row = new QWidget(rows);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(zoomedPx(12));
    auto *text = new QLabel(step->shortDescription, row);
    text->setWordWrap(true);
    text->setFont(ThemeContext::bodyMedium().toFont(font()));
    line->addWidget(text, 1);
    ZarizoButtonStyle style;
    style.width = 24;
    style.height = 24;
    style.borderRadius = CornerRadii::circular(12);
    style.backgroundColor = ThemeContext::primary();
    auto *play = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, row);
    play->setChild(new IconView(playGlyph(), 16, &ThemeContext::onPrimary));
    const QString key = step->key;
    play->setOnTap([key] {
      // The list sits in a popup: it goes before the first highlight shows.
      popToFirstRoute();
      if (GuideHost *host = GuideHost::of())
        host->startGuide({key});
    });
    // Tab walks the rows (the list scrolls to the one reached) and Return
    // or Space plays it, as a click does.
    play->setFocusPolicy(Qt::TabFocus);
    play_.append(play);
    line->addWidget(play, 0, Qt::AlignVCenter);
    rowsLayout->addWidget(row);
  }
  rowsLayout->addStretch(1);
  scroll->setWidget(rows);
  column->addWidget(scroll, 1);
}

TourListWidget::~TourListWidget() {
  tourListOpen().setValue(false);
}

} // namespace zarizo

#include "moc_tour_list_widget.cpp"
