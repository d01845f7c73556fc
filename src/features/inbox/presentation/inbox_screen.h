#pragma once

#include "config/core/tab_type.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QSplitter;

namespace zarizo {

class InboxListController;
class InboxListScreen;

// The inbox tab: the list pane beside the detail of the open row. The pane
// keeps the width the user dragged it to (260 to 480, 280 at first); the
// other side never narrows below 290.
class InboxScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr int minListWidth = 260;
  static constexpr int maxListWidth = 480;
  static constexpr int defaultListWidth = 280;
  static constexpr int minDetailWidth = 290;
  static constexpr int widthSaveMs = 100;

  // controller: the container's inbox list when none is given.
  explicit InboxScreen(TabType tab, std::shared_ptr<InboxListController> controller = nullptr,
                       QWidget *parent = nullptr);
  ~InboxScreen() override;

  InboxListScreen *listScreen() const { return list_; }
  QSplitter *splitter() const { return splitter_; }
  QWidget *detailHolder() const { return detail_; }
  int listWidth() const;

  // The stored width kept inside the pane's bounds.
  static int clampedListWidth(std::optional<double> stored);

private:
  void showDetail(QWidget *detail);
  void onSplitterMoved();

  TabType tab_;
  std::shared_ptr<InboxListController> controller_;
  QSplitter *splitter_ = nullptr;
  InboxListScreen *list_ = nullptr;
  QWidget *detail_ = nullptr;
  QPointer<QWidget> shown_;
  std::optional<Clock::TimerId> saveTimer_;
  std::vector<Subscription> subscriptions_;
};

} // namespace zarizo
