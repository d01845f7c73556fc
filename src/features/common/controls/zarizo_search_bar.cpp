#include "features/common/controls/zarizo_search_bar.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zarizo {

namespace {

QColor iconColor() {
  return ThemeContext::isDarkMode() ? ThemeContext::onBackground() : ThemeContext::shadow();
}

// The rounded field box.
class SearchBox : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedRectPath(QRectF(rect()), CornerRadii::circular(zoomed(8))), ThemeContext::outline());
  }
};

} // namespace

ZarizoSearchBar::ZarizoSearchBar(ValueNotifier<std::optional<bool>> &loadingNotifier,
                                 ZarizoSearchBarOptions options, QWidget *parent)
    : QWidget(parent), loading_(loadingNotifier), options_(std::move(options)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto *outer = new QVBoxLayout(this);
  box_ = new SearchBox(this);
  outer->addWidget(box_);
  if (options_.controller) {
    field_ = options_.controller;
  } else {
    field_ = new QLineEdit(options_.text);
    ownsField_ = true;
  }
  connect(field_, &QLineEdit::textChanged, this, [this](const QString &t) {
    if (options_.onChanged)
      options_.onChanged(t);
  });
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    if (options_.onSubmitted)
      options_.onSubmitted(field_->text());
  });
  loadingSub_ =
      loading_.listen([this](const std::optional<bool> &, const std::optional<bool> &) { updateLeading(); });
  zoomSub_ = appZoomNotifier().listen([this](const double &, const double &) { rebuild(); });
  ThemeContext::onChanged(this, [this] { rebuild(); });
  rebuild();
  if (options_.autofocus)
    field_->setFocus(Qt::OtherFocusReason);
}

ZarizoSearchBar::~ZarizoSearchBar() {
  // The caller's field stays the caller's.
  if (!ownsField_ && field_)
    field_->setParent(nullptr);
}

bool ZarizoSearchBar::showsSpinner() const {
  return !prefix_ && loading_.value().value_or(false);
}

void ZarizoSearchBar::rebuild() {
  layout()->setContentsMargins(options_.padding.value_or(EdgeInsets::all(8)).zoomed(appZoomFactor()));
  box_->setFixedHeight(zoomedPx(32));
  delete box_->layout();
  for (QWidget *w : box_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (w != field_)
      w->deleteLater();
  prefix_ = nullptr;
  searchIcon_ = nullptr;
  spinner_ = nullptr;
  close_ = nullptr;
  auto *row = new QHBoxLayout(box_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (options_.prefix) {
    prefix_ = options_.prefix(box_);
    row->addWidget(prefix_);
  } else {
    row->addSpacing(zoomedPx(12));
    searchIcon_ = new IconView(ControlIcon::search(), 14, iconColor(), box_);
    spinner_ = new CustomCircularLoadingIndicator(14, iconColor(), box_);
    row->addWidget(searchIcon_);
    row->addWidget(spinner_);
  }
  field_->setParent(box_);
  field_->setFrame(false);
  field_->setPlaceholderText(options_.hintText);
  const TextStyle body = ThemeContext::bodyLarge();
  QFont f = body.toFont(field_->font());
  f.setPixelSize(std::max(1, zoomedPx(body.fontSize)));
  field_->setFont(f);
  const int pad = zoomedPx(8);
  field_->setTextMargins(pad, 0, pad, 0);
  field_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}")
                            .arg(ThemeContext::onBackground().name()));
  QPalette pal = field_->palette();
  pal.setColor(QPalette::PlaceholderText, ThemeContext::surfaceTint());
  pal.setColor(QPalette::Text, ThemeContext::onBackground());
  field_->setPalette(pal);
  row->addWidget(field_, 1);
  field_->show();
  if (options_.isDismissible || !field_->text().isEmpty()) {
    ZarizoButtonStyle style;
    style.padding = EdgeInsets::all(6);
    style.hoverColor = QColor(Qt::transparent);
    close_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, box_);
    close_->setObjectName(QStringLiteral("searchClose"));
    close_->setChild(new IconView(ControlIcon::close(), 14, iconColor()));
    close_->setOnTap([this] {
      if (options_.onClose)
        options_.onClose();
    });
    row->addWidget(close_);
  }
  row->addSpacing(zoomedPx(6));
  updateLeading();
}

void ZarizoSearchBar::updateLeading() {
  if (!searchIcon_ || !spinner_)
    return;
  const bool loading = loading_.value().value_or(false);
  searchIcon_->setVisible(!loading);
  spinner_->setVisible(loading);
}

void ZarizoSearchBar::paintEvent(QPaintEvent *) {}

} // namespace zarizo

#include "moc_zarizo_search_bar.cpp"
