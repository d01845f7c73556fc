#include "shell/settings/timezone_picker_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/theme/theme_context.h"
#include "features/common/controls/zarizo_search_bar.h"
#include "platform/async/clock.h"
#include "shell/settings/settings_widgets.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace {

// Past the popups' 150 ms fade-in.
constexpr int kRepaintAfterFadeMs = 250;

// A row's texts, painted: the zone on one line with an ellipsis, 2 below it
// its offset label. Painting instead of labels keeps a new text cheap.
class TimezoneRowText : public QWidget {
public:
  TimezoneRowText()
      : nameFont_(ThemeContext::bodyMedium().toFont()), labelFont_(ThemeContext::bodySmall().toFont()),
        nameColor_(ThemeContext::outlineVariant()), labelColor_(ThemeContext::inverseSurface()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }

  void setTexts(const QString &name, const QString &label) {
    if (name == name_ && label == label_)
      return;
    const bool lines = label.isEmpty() != label_.isEmpty();
    name_ = name;
    label_ = label;
    elidedFor_ = -1;
    if (lines)
      updateGeometry();
    update();
  }

  QSize sizeHint() const override {
    int h = QFontMetrics(nameFont_).height();
    if (!label_.isEmpty())
      h += 2 + QFontMetrics(labelFont_).height();
    return {0, h};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *) override {
    const QFontMetrics nameMetrics(nameFont_);
    const QFontMetrics labelMetrics(labelFont_);
    // Shortened once per text and width, not on every paint.
    if (elidedFor_ != width()) {
      elidedFor_ = width();
      elidedName_ = nameMetrics.elidedText(name_, Qt::ElideRight, width());
      elidedLabel_ = labelMetrics.elidedText(label_, Qt::ElideRight, width());
    }
    QPainter p(this);
    const int total = nameMetrics.height() + (label_.isEmpty() ? 0 : 2 + labelMetrics.height());
    int y = (height() - total) / 2;
    p.setFont(nameFont_);
    p.setPen(nameColor_);
    p.drawText(QRect(0, y, width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, elidedName_);
    if (label_.isEmpty())
      return;
    y += nameMetrics.height() + 2;
    p.setFont(labelFont_);
    p.setPen(labelColor_);
    p.drawText(QRect(0, y, width(), labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, elidedLabel_);
  }

private:
  QFont nameFont_;
  QFont labelFont_;
  QColor nameColor_;
  QColor labelColor_;
  QString name_;
  QString label_;
  int elidedFor_ = -1;
  QString elidedName_;
  QString elidedLabel_;
};

} // namespace

TimezonePickerWidget::TimezonePickerWidget(std::optional<QString> selectedZone,
                                           std::function<void(const std::optional<QString> &)> onSelected,
                                           QWidget *parent)
    : QWidget(parent), selected_(std::move(selectedZone)), onSelected_(std::move(onSelected)) {
  setObjectName(QStringLiteral("TimezonePickerWidget"));
  const QDateTime now = Clock::instance().now();
  all_ = keptTimezoneItems(now);
  if (!all_) {
    // Reading every zone takes longer than a frame: the picker opens with
    // "None" and its spinner, and lists the zones once a worker has read them.
    static const auto none = std::make_shared<const std::vector<TimezoneItem>>();
    all_ = none;
    loading_.setValue(true);
    fetchTimezoneItems(now, this, [this](std::shared_ptr<const std::vector<TimezoneItem>> zones) {
      takeZones(std::move(zones));
    });
  }
  filtered_ = *all_;

  ZarizoSearchBarOptions o;
  o.hintText = QStringLiteral("Search timezone...");
  o.padding = EdgeInsets::all(8);
  o.onChanged = [this](const QString &text) { setQuery(text); };
  search_ = new ZarizoSearchBar(loading_, std::move(o), this);

  list_ = new VirtualListView(this);
  list_->setObjectName(QStringLiteral("timezoneList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setEstimatedRowHeight(36);
  // A keystroke gives every built row new texts: build little beyond view.
  list_->setOverscan(72);
  list_->setTrailingSpace(12);
  list_->setRowFactory([this](int row) { return buildRow(row); });
  list_->setRowRelease([this](int, QWidget *row) { releaseRow(row); });
  list_->setRowCount(itemCount());

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(search_);
  column->addWidget(list_, 1);
  setMaximumHeight(400);
}

void TimezonePickerWidget::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The picker opens for typing: the search takes the keys at once.
  search_->field()->setFocus(Qt::PopupFocusReason);
  // The popup holding the picker fades in through an opacity effect, and the
  // list's rows, laid out meanwhile, are not painted again when the effect
  // goes: paint them once the popup is fully up.
  QPointer<QWidget> viewport(list_->viewport());
  QTimer::singleShot(kRepaintAfterFadeMs, this, [viewport] {
    if (viewport)
      viewport->update();
  });
}

void TimezonePickerWidget::takeZones(std::shared_ptr<const std::vector<TimezoneItem>> zones) {
  all_ = std::move(zones);
  loading_.setValue(false);
  setQuery(query_);
}

void TimezonePickerWidget::setQuery(const QString &query) {
  query_ = query;
  filtered_ = filterTimezones(*all_, query);
  // Every built row is released and built again for the new rows: they take
  // the released buttons, and only those left over are hidden.
  refilling_ = true;
  list_->setRowCount(itemCount());
  refilling_ = false;
  for (ZarizoButton *spare : spare_)
    if (!spare->isHidden())
      spare->hide();
}

void TimezonePickerWidget::choose(int row) {
  if (row < 0 || row >= itemCount())
    return;
  const std::optional<QString> zone =
      row == 0 ? std::nullopt : std::optional<QString>(filtered_[std::size_t(row - 1)].zoneName);
  if (onSelected_)
    onSelected_(zone);
  OverlayRoute::maybePopOf(this);
}

void TimezonePickerWidget::releaseRow(QWidget *row) {
  auto *button = static_cast<ZarizoButton *>(row);
  if (!refilling_)
    button->hide();
  spare_.push_back(button);
}

QWidget *TimezonePickerWidget::buildRow(int row) {
  if (row < 0 || row >= itemCount())
    return nullptr;
  ZarizoButton *button = nullptr;
  if (!spare_.empty()) {
    button = spare_.back();
    spare_.pop_back();
  } else {
    ZarizoButtonStyle style;
    style.height = 36;
    style.padding = EdgeInsets{12, 2, 12, 2};
    style.borderRadius = CornerRadii::circular(6);
    // The texts take the row across and draw themselves from its left edge.
    style.alignment = Qt::AlignVCenter;
    button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity);
    button->setChild(new TimezoneRowText);
    QPointer<TimezonePickerWidget> self(this);
    button->setOnTap([self, button] {
      if (self)
        self->choose(button->property("row").toInt());
    });
  }
  bindRow(button, row);
  return button;
}

void TimezonePickerWidget::bindRow(ZarizoButton *button, int row) {
  auto *text = static_cast<TimezoneRowText *>(button->child());
  bool selected = false;
  if (row == 0) {
    text->setTexts(QStringLiteral("None"), QString());
    selected = !selected_;
    button->setObjectName(QStringLiteral("timezoneNone"));
    button->setAccessibleName(QStringLiteral("None"));
  } else {
    const TimezoneItem &item = filtered_[std::size_t(row - 1)];
    text->setTexts(item.zoneName, item.gmtLabel);
    selected = selected_ && *selected_ == item.zoneName;
    button->setObjectName(QStringLiteral("timezoneRow"));
    button->setAccessibleName(item.zoneName);
  }
  button->setSelected(selected);
  button->setProperty("row", row);
}

} // namespace zarizo

#include "moc_timezone_picker_widget.cpp"
