#include "components/calendar/render/all_day_item_layer.h"

#include "components/calendar/render/text_painter_cache.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/controls/button/zarizo_button.h"

#include <QLabel>
#include <QPainter>

namespace zarizo {

AllDayItemLayer::AllDayItemLayer(QWidget *parent) : QWidget(parent) {}

void AllDayItemLayer::setAppointments(const AllDayItemLayout *layout, int columnCount, bool isRtl,
                                      bool isExpanded) {
  layout_ = layout;
  columns_ = std::max(columnCount, 1);
  isRtl_ = isRtl;
  isExpanded_ = isExpanded;
  placeButtons();
  update();
}

void AllDayItemLayer::setHoverKey(const QString &key) {
  if (key == hoverKey_)
    return;
  hoverKey_ = key;
  update();
}

void AllDayItemLayer::setCountColors(const QColor &background, const QColor &text) {
  countBackground_ = background;
  countText_ = text;
  for (auto &[column, button] : buttons_)
    button->deleteLater();
  buttons_.clear();
  placeButtons();
}

void AllDayItemLayer::resizeEvent(QResizeEvent *) {
  placeButtons();
}

void AllDayItemLayer::placeButtons() {
  std::map<int, int> counts = layout_ ? layout_->moreCounts() : std::map<int, int>();
  for (auto it = buttons_.begin(); it != buttons_.end();) {
    if (!counts.count(it->first)) {
      it->second->deleteLater();
      it = buttons_.erase(it);
    } else {
      ++it;
    }
  }
  const double c = width() / static_cast<double>(columns_);
  for (const auto &[column, count] : counts) {
    ZarizoButton *&button = buttons_[column];
    if (!button) {
      ZarizoButtonStyle style;
      style.borderRadius = CornerRadii::circular(4);
      style.backgroundColor = countBackground_;
      button = new ZarizoButton(style, ZarizoButtonAnimationType::opacity, this);
      auto *label = new QLabel;
      label->setAlignment(Qt::AlignCenter);
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, countText_);
      label->setPalette(palette);
      button->setChild(label);
      button->setOnTap([this] {
        if (onToggleExpand_)
          onToggleExpand_(isExpanded_);
      });
    }
    if (auto *label = button->findChild<QLabel *>())
      label->setText(QLatin1Char('+') + QString::number(count));
    // The count stands in the last row that fits, over the hidden bars.
    const int visual = isRtl_ ? columns_ - 1 - column : column;
    const int fitting = std::max(1, height() / 21);
    button->setGeometry(static_cast<int>(visual * c), (fitting - 1) * 21, static_cast<int>(c), 20);
    button->show();
  }
}

void AllDayItemLayer::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  paintLayer(painter);
}

void AllDayItemLayer::paintLayer(QPainter &painter) {
  if (!layout_)
    return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font;
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  for (const ItemPlacement *v : layout_->views()) {
    if (!v->appointment || !v->rect || v->rect->isEmpty())
      continue;
    const QRectF r = *v->rect;
    const QColor fill = QColor::fromRgba(v->appointment->color);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(r, 2, 2);
    const auto &text =
        TextPainterCache::instance().layout(v->appointment->subject, font, std::max(r.width() - 6, 0.0), 1);
    painter.setPen(Qt::white);
    TextPainterCache::instance().draw(
        painter, text, QPointF(isRtl_ ? r.right() - 3 - text.size.width() : r.left() + 3, r.top() + 3));
    if (!hoverKey_.isEmpty() && TimedItemLayer::hoverKeyOf(*v->appointment) == hoverKey_) {
      QColor outline = fill;
      outline.setAlphaF(0.3f);
      painter.setPen(QPen(outline, 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(
          QRectF(QPointF(r.left() + 2, r.top() + 1), QPointF(r.right() - 3, r.bottom() - 1)), 2, 2);
    }
  }
  painter.restore();
}

} // namespace zarizo
