#include "features/common/controls/integration_place_holder.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zarizo {

namespace {

std::function<void()> &opener() {
  static std::function<void()> fn;
  return fn;
}

const std::vector<BoxShadow> &cardShadow() {
  static const std::vector<BoxShadow> shadow{{QColor(0, 0, 0, 51), QPointF(0, 4), 16, 0}};
  return shadow;
}

class PlaceholderCard : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double z = appZoomFactor();
    const QRectF box = QRectF(rect()).marginsRemoved(boxShadowExtent(cardShadow(), z));
    paintBoxShadows(p, box, CornerRadii::circular(8 * z), cardShadow(), z);
    p.fillPath(roundedRectPath(box, CornerRadii::circular(8 * z)), ThemeContext::outline());
  }
};

QLabel *label(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  QFont f = style.toFont(parent->font());
  f.setPixelSize(std::max(1, zoomedPx(style.fontSize)));
  l->setFont(f);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignCenter);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

} // namespace

void IntegrationPlaceHolder::setOpenIntegrationSettings(std::function<void()> fn) {
  opener() = std::move(fn);
}

IntegrationPlaceHolder::IntegrationPlaceHolder(const QString &title, const QString &description,
                                               const QString &buttonText, QWidget *parent)
    : QWidget(parent) {
  auto *centre = new QVBoxLayout(this);
  centre->setAlignment(Qt::AlignCenter);
  card_ = new PlaceholderCard(this);
  const QMargins shadow = boxShadowExtent(cardShadow(), appZoomFactor()).toMargins();
  card_->setFixedWidth(zoomedPx(236) + shadow.left() + shadow.right());
  centre->addWidget(card_, 0, Qt::AlignCenter);
  auto *column = new QVBoxLayout(card_);
  const int inner = zoomedPx(12);
  column->setContentsMargins(QMargins(inner, inner, inner, inner) + shadow);
  column->setSpacing(0);
  column->addWidget(
      label(title, ThemeContext::bodyMedium().textBold(), ThemeContext::outlineVariant(), card_));
  column->addSpacing(zoomedPx(4));
  column->addWidget(label(description, ThemeContext::bodyMedium(), ThemeContext::shadow(), card_));
  column->addSpacing(zoomedPx(12));
  ZarizoButtonStyle style;
  style.padding = EdgeInsets::symmetric(12, 7);
  style.backgroundColor = ThemeContext::primary();
  style.borderRadius = CornerRadii::circular(4);
  style.cursor = Qt::PointingHandCursor;
  button_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, card_);
  button_->setChild(label(buttonText, ThemeContext::bodyMedium(), ThemeContext::onPrimary(), button_));
  button_->setOnTap([] {
    if (opener())
      opener()();
  });
  column->addWidget(button_, 0, Qt::AlignCenter);
  // Wrapped texts: the card is as tall as its content at its fixed width.
  card_->setFixedHeight(column->hasHeightForWidth() ? column->totalHeightForWidth(card_->width())
                                                    : column->totalSizeHint().height());
}

IntegrationPlaceHolder *IntegrationPlaceHolder::forTab(TabType tab, QWidget *parent) {
  switch (tab) {
  case TabType::calendar:
    return new IntegrationPlaceHolder(
        QStringLiteral("Connect your Calendar to begin"),
        QStringLiteral("Sync with Calendar to bring in your schedule and stay organized."),
        QStringLiteral("Connect Calendar"), parent);
  case TabType::mail:
    return new IntegrationPlaceHolder(
        QStringLiteral("Access and manage your emails"),
        QStringLiteral("Read, reply, forward, compose, search, and archive your emails."),
        QStringLiteral("Connect Mail"), parent);
  default:
    return new IntegrationPlaceHolder(
        QStringLiteral("Access and manage your Slack"),
        QStringLiteral("Read, reply, and track important conversations in one place."),
        QStringLiteral("Connect Slack"), parent);
  }
}

} // namespace zarizo

#include "moc_integration_place_holder.cpp"
