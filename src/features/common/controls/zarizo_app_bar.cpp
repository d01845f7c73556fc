#include "features/common/controls/zarizo_app_bar.h"

#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace zarizo {

namespace {

std::function<void(const AppBarPopupRequest &)> &popupPresenter() {
  static std::function<void(const AppBarPopupRequest &)> presenter;
  return presenter;
}

QColor alpha(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}

class DividerBar : public QWidget {
public:
  explicit DividerBar(QWidget *parent) : QWidget(parent) { setFixedSize(zoomedPx(2 + 18), zoomedPx(16)); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(QRectF(zoomed(9), 0, zoomed(2), height()), ThemeContext::surfaceVariant());
  }
};

// One line, cut with an ellipsis when it does not fit.
class ElidedTitle : public QLabel {
public:
  using QLabel::QLabel;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QRect r = contentsRect();
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
  }
};

class ImageView : public QWidget {
public:
  ImageView(const QString &file, QWidget *parent) : QWidget(parent), pixmap_(file) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(zoomedPx(16), zoomedPx(16));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!pixmap_.isNull())
      p.drawPixmap(rect(), pixmap_);
  }

private:
  QPixmap pixmap_;
};

} // namespace

void setAppBarPopupPresenter(std::function<void(const AppBarPopupRequest &)> presenter) {
  popupPresenter() = std::move(presenter);
}

ZarizoAppBar::ZarizoAppBar(std::vector<ZarizoAppBarButton> leading, const QString &title,
                           std::vector<ZarizoAppBarButton> trailing, QWidget *parent)
    : QWidget(parent), leading_(std::move(leading)), trailing_(std::move(trailing)), titleText_(title) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The pulse colours come from the theme of the moment the bar is made.
  pulseFrom_ = alpha(ThemeContext::primary(), 0.25);
  pulseTo_ = ThemeContext::primary();
  pulse_ = std::make_unique<ClockAnimation>(500, this, [this] {
    for (auto &[button, on] : highlighted_)
      if (on)
        button->setBackgroundColor(pulseColor());
  });
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  rebuild();
  const auto any = [](const std::vector<ZarizoAppBarButton> &items) {
    return std::any_of(items.begin(), items.end(), [](const ZarizoAppBarButton &b) { return b.hightlight; });
  };
  // Only an item highlighted when the bar is made pulses.
  if (any(leading_) || any(trailing_))
    pulse_->repeatReversing();
  zoomSub_ = appZoomNotifier().listen([this](const double &, const double &) { rebuild(); });
  ThemeContext::onChanged(this, [this] { rebuild(); });
}

ZarizoAppBar::~ZarizoAppBar() = default;

QColor ZarizoAppBar::pulseColor() const {
  const double t = pulse_->value();
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  QColor c;
  c.setRgbF(
      float(mix(pulseFrom_.redF(), pulseTo_.redF())), float(mix(pulseFrom_.greenF(), pulseTo_.greenF())),
      float(mix(pulseFrom_.blueF(), pulseTo_.blueF())), float(mix(pulseFrom_.alphaF(), pulseTo_.alphaF())));
  return c;
}

void ZarizoAppBar::setBackgroundColor(std::optional<QColor> color) {
  background_ = color;
  update();
}

void ZarizoAppBar::setTitle(const QString &title) {
  titleText_ = title;
  title_->setText(title);
}

void ZarizoAppBar::setItems(std::vector<ZarizoAppBarButton> leading,
                            std::vector<ZarizoAppBarButton> trailing) {
  leading_ = std::move(leading);
  trailing_ = std::move(trailing);
  rebuild();
}

QSize ZarizoAppBar::sizeHint() const {
  return {zoomedPx(200), zoomedPx(47)};
}

void ZarizoAppBar::paintEvent(QPaintEvent *) {
  if (background_) {
    QPainter p(this);
    p.fillRect(rect(), *background_);
  }
}

void ZarizoAppBar::rebuild() {
  setFixedHeight(zoomedPx(47));
  buttons_.clear();
  highlighted_.clear();
  while (QLayoutItem *item = row_->takeAt(0)) {
    if (item->widget())
      item->widget()->deleteLater();
    delete item;
  }
  row_->addSpacing(zoomedPx(5));
  if (leading_.empty())
    row_->addSpacing(zoomedPx(11));
  for (const auto &item : leading_)
    row_->addWidget(buildItem(item, true));
  title_ = new ElidedTitle(this);
  title_->setText(titleText_);
  const TextStyle style = ThemeContext::titleMedium().textBold();
  QFont f = style.toFont(font());
  f.setPixelSize(std::max(1, zoomedPx(style.fontSize)));
  title_->setFont(f);
  QPalette pal = title_->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::outlineVariant());
  title_->setPalette(pal);
  title_->setContentsMargins(zoomedPx(1), zoomedPx(1), zoomedPx(1), zoomedPx(1));
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  title_->setTextFormat(Qt::PlainText);
  row_->addWidget(title_, 1);
  if (trailing_.empty())
    row_->addSpacing(zoomedPx(11));
  for (const auto &item : trailing_)
    row_->addWidget(buildItem(item, false));
  row_->addSpacing(zoomedPx(9));
}

QWidget *ZarizoAppBar::buildItem(const ZarizoAppBarButton &item, bool leading) {
  if (item.isDivider)
    return new DividerBar(this);
  const bool square = !item.icon.isNull() || !item.image.isEmpty() || !item.child || item.squareForChild;
  ZarizoButtonStyle style;
  style.height = 32;
  if (square)
    style.width = 32;
  else
    style.padding = EdgeInsets::symmetric(10, 6);
  style.borderRadius = CornerRadii::circular(6);
  style.backgroundColor = item.hightlight ? pulseColor() : item.backgroundColor;
  if (leading) {
    style.margin = EdgeInsets::all(3);
    style.hoverColor = alpha(ThemeContext::outlineVariant(), 0.1);
    style.cursor = item.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor;
  } else {
    style.margin = item.margin.value_or(EdgeInsets::all(3));
    style.cursor = Qt::PointingHandCursor;
  }
  if (item.popup) {
    // A menu anchor: the hover colour of menus and the hand cursor.
    style.hoverColor = alpha(ThemeContext::outlineVariant(), 0.1);
    style.cursor = Qt::PointingHandCursor;
  }
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
  button->setObjectName(item.key);
  button->setOptions(item.options);
  // An icon the button draws itself: a widget of its own would be one more
  // to style, show and paint in every bar.
  if (!item.icon.isNull())
    button->setIcon(item.icon, 16, item.foregroundColor.value_or(ThemeContext::outlineVariant()));
  else if (!item.image.isEmpty())
    button->setChild(new ImageView(item.image, nullptr));
  else if (item.child)
    button->setChild(item.child(nullptr));
  if (item.popup) {
    const ZarizoAppBarButton copy = item;
    QPointer<ZarizoButton> anchor(button);
    button->setOnTap([copy, anchor] {
      if (copy.onTap)
        copy.onTap();
      if (popupPresenter() && anchor)
        popupPresenter()({anchor, copy.popup, copy.popupWidth.value_or(180), 6, copy.popupBackgroundColor,
                          copy.clipPopup, copy.hideShadow});
    });
  } else if (item.onTap) {
    button->setOnTap(item.onTap);
  }
  buttons_.push_back(button);
  highlighted_.emplace_back(button, item.hightlight);
  return button;
}

} // namespace zarizo

#include "moc_zarizo_app_bar.cpp"
