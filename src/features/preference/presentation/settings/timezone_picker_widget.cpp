/*
 * Shows a searchable list of time zones with a None row at the top, and reports the choice through
 * a callback. The full list is built once; typing narrows it into filtered_, from which the
 * virtual list builds its rows. Row 0 is None and row n stands for filtered_[n - 1], so the row
 * count, buildRow and choose must agree on that shift. A tap goes to choose, which reports the
 * zone and then asks the surrounding overlay to close.
 */
#include "features/preference/presentation/settings/timezone_picker_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/theme/theme_context.h"
#include "features/common/controls/zarizo_search_bar.h"
#include "features/preference/presentation/settings/settings_widgets.h"
#include "platform/async/clock.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

TimezonePickerWidget::TimezonePickerWidget(std::optional<QString> selectedZone,
                                           std::function<void(const std::optional<QString> &)> onSelected,
                                           QWidget *parent)
    : QWidget(parent), selected_(std::move(selectedZone)), onSelected_(std::move(onSelected)) {
  setObjectName(QStringLiteral("TimezonePickerWidget"));
  // The items are worked out for the moment the picker is made; a search filters them and does not
  // build them again.
  all_ = buildTimezoneItems(Clock::instance().now());
  filtered_ = all_;

  ZarizoSearchBarOptions o;
  o.hintText = QStringLiteral("Search timezone...");
  o.padding = EdgeInsets::all(8);
  o.onChanged = [this](const QString &text) { setQuery(text); };
  search_ = new ZarizoSearchBar(loading_, std::move(o), this);

  list_ = new VirtualListView(this);
  list_->setObjectName(QStringLiteral("timezoneList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setEstimatedRowHeight(40);
  list_->setTrailingSpace(12);
  list_->setRowFactory([this](int row) { return buildRow(row); });
  list_->setRowCount(itemCount());

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(search_);
  column->addWidget(list_, 1);
  setMaximumHeight(400);
}

void TimezonePickerWidget::setQuery(const QString &query) {
  filtered_ = filterTimezones(all_, query);
  list_->setRowCount(itemCount());
  // Needed even when the count stays the same: a built row keeps its old label and its row number,
  // so a tap on it would choose whatever zone now has that number.
  list_->rebuildRows();
}

void TimezonePickerWidget::choose(int row) {
  if (row < 0 || row >= itemCount())
    return;
  // No value stands for None. Row 3, for example, gives filtered_[2].
  const std::optional<QString> zone =
      row == 0 ? std::nullopt : std::optional<QString>(filtered_[std::size_t(row - 1)].zoneName);
  if (onSelected_)
    onSelected_(zone);
  OverlayRoute::maybePopOf(this);
}

QWidget *TimezonePickerWidget::buildRow(int row) {
  if (row < 0 || row >= itemCount())
    return new QWidget;
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  bool selected = false;
  if (row == 0) {
    column->addWidget(
        SettingsUi::label(QStringLiteral("None"), ThemeContext::bodyMedium(), ThemeContext::outlineVariant()));
    selected = !selected_;
  } else {
    const TimezoneItem &item = filtered_[std::size_t(row - 1)];
    QLabel *name = SettingsUi::label(item.zoneName, ThemeContext::bodyMedium(), ThemeContext::outlineVariant());
    name->setMinimumWidth(0);
    // Lets a long zone name be squeezed to the row's width rather than widen the row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(name);
    column->addWidget(SettingsUi::label(item.gmtLabel, ThemeContext::bodySmall(), ThemeContext::inverseSurface()));
    selected = selected_ && *selected_ == item.zoneName;
  }
  ZarizoButtonStyle style;
  style.height = 36;
  style.padding = EdgeInsets{12, 2, 12, 2};
  style.borderRadius = CornerRadii::circular(6);
  style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity);
  button->setObjectName(row == 0 ? QStringLiteral("timezoneNone") : QStringLiteral("timezoneRow"));
  button->setChild(content);
  button->setSelected(selected);
  // The guard makes a tap do nothing once the picker is gone.
  QPointer<TimezonePickerWidget> self(this);
  button->setOnTap([self, row] {
    if (self)
      self->choose(row);
  });
  return button;
}

} // namespace zarizo
