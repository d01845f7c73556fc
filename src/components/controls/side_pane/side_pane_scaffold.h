#pragma once

#include <QWidget>

#include <functional>

namespace zarizo {

class ResizablePair;
class SidePane;

struct SidePaneScaffoldOptions {
  SidePane *sideBar = nullptr;
  QWidget *body = nullptr;
  double sidebarWidth = 180;
  double minWidth = 120;
  double maxWidth = 240;
  std::function<void(double)> onResize;
};

// A side bar on the left and a body taking the rest, with a divider that
// drags the side bar's width within its bounds. Stores nothing: the new
// width goes to onResize.
class SidePaneScaffold : public QWidget {
public:
  explicit SidePaneScaffold(SidePaneScaffoldOptions options, QWidget *parent = nullptr);

  ResizablePair *pair() const { return pair_; }
  SidePane *sideBar() const { return options_.sideBar; }
  QWidget *body() const { return options_.body; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  SidePaneScaffoldOptions options_;
  ResizablePair *pair_ = nullptr;
};

} // namespace zarizo
