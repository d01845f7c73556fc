#pragma once

#include "components/controls/virtual_list/virtual_list_view.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>

#include <optional>

namespace zarizo {

// An owner's handle on the list it gave to a control: jump or animate to a
// row and learn the visible index range. The owner keeps it; the list only
// borrows it, and a controller outliving its list simply knows nothing.
class VirtualListController : public QObject {
  Q_OBJECT
public:
  explicit VirtualListController(QObject *parent = nullptr);
  ~VirtualListController() override;

  bool isAttached() const { return !view_.isNull(); }
  std::optional<VisibleRange> visibleRange() const;
  void jumpTo(int index, double alignment = 0);
  void scrollTo(int index, double alignment, int ms, QEasingCurve curve = QEasingCurve::InOutCubic);

Q_SIGNALS:
  void visibleRangeChanged(zarizo::VisibleRange range);

private:
  friend class VirtualListView;
  void attach(VirtualListView *view);
  void detach(VirtualListView *view);
  void notifyVisibleRange(VisibleRange range) { Q_EMIT visibleRangeChanged(range); }
  QPointer<VirtualListView> view_;
};

} // namespace zarizo
