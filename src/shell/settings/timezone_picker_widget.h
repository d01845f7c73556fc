#pragma once

#include "platform/state/notifier.h"
#include "shell/settings/settings_model.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class VirtualListView;
class ZarizoButton;
class ZarizoSearchBar;

// Chooses one IANA zone, or none, from a searchable list: the search field
// over a list whose first row is "None". A choice is reported, then the
// popup holding the picker closes.
class TimezonePickerWidget : public QWidget {
  Q_OBJECT
public:
  TimezonePickerWidget(std::optional<QString> selectedZone,
                       std::function<void(const std::optional<QString> &)> onSelected,
                       QWidget *parent = nullptr);

  // Empty until the zones are read (on a worker, when no picker kept them).
  const std::vector<TimezoneItem> &allTimezones() const { return *all_; }
  const std::vector<TimezoneItem> &filteredTimezones() const { return filtered_; }
  // The filtered rows plus the "None" row.
  int itemCount() const { return int(filtered_.size()) + 1; }
  void setQuery(const QString &query);
  // Row 0 is "None"; row i shows filtered entry i - 1.
  void choose(int row);
  VirtualListView *list() const { return list_; }
  ZarizoSearchBar *searchBar() const { return search_; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  QWidget *buildRow(int row);
  void bindRow(ZarizoButton *button, int row);
  void releaseRow(QWidget *row);
  void takeZones(std::shared_ptr<const std::vector<TimezoneItem>> zones);

  std::optional<QString> selected_;
  std::function<void(const std::optional<QString> &)> onSelected_;
  std::shared_ptr<const std::vector<TimezoneItem>> all_;
  std::vector<TimezoneItem> filtered_;
  QString query_;
  ValueNotifier<std::optional<bool>> loading_{std::optional<bool>(false)};
  ZarizoSearchBar *search_ = nullptr;
  VirtualListView *list_ = nullptr;
  // Rows that left the list, kept to show other zones: a keystroke gives the
  // visible rows new texts instead of making new buttons.
  std::vector<ZarizoButton *> spare_;
  bool refilling_ = false;
};

} // namespace zarizo
