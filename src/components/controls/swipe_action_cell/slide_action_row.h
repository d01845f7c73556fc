#pragma once

#include "components/controls/swipe_action_cell/slide_action_events.h"
#include "config/theme/text_style.h"

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class TweenAnimation;
class SlideActionButton;
class SlideActionRow;

// Called by an action with true when it takes the row out of the list, false
// when it keeps it; completed runs when the cell has finished (the row
// covered and collapsed, or slid back).
using SlideActionHandler = std::function<void(bool remove, std::function<void()> completed)>;

struct SlideAction {
  QString title;
  std::optional<QString> subtitle;
  TextStyle style;
  QColor color;
  double width = 100; // share of the uncovered strip
  std::function<void(SlideActionHandler handler)> onTap;
};

struct SlideActionRowOptions {
  QString key; // the cell's identity on the bus
  QWidget *child = nullptr;
  std::vector<SlideAction> trailingActions;
  std::vector<SlideAction> leadingActions;
  bool draggable = false;
  std::optional<QColor> backgroundColor; // the theme's scaffold colour when unset
  int openCloseMs = 400;
  int removeMs = 400;
};

// What the buttons of one side read of their cell.
struct SlideSideData {
  const std::vector<SlideAction> *actions = nullptr;
  QString key;
  SlideActionRow *state = nullptr;
  double offsetX = 0;
  double contentWidth = 0;
  double totalActionWidth = 0;

  // The data of the side that widget (a button) belongs to, or none.
  static std::optional<SlideSideData> of(const QWidget *widget);
};

// A list row that can slide sideways to show actions on its leading (x > 0)
// or trailing (x < 0) side. A tap on the slid row, a scroll of the list, or
// another cell opened by the user slides it back; an action that removes the
// row covers it with the action's colour and collapses it.
class SlideActionRow : public QWidget {
  Q_OBJECT
public:
  explicit SlideActionRow(SlideActionRowOptions options, QWidget *parent = nullptr);
  ~SlideActionRow() override;

  const QString &key() const { return options_.key; }
  QWidget *child() const { return options_.child; }
  void setActions(std::vector<SlideAction> leading, std::vector<SlideAction> trailing);

  double currentOffset() const { return x_; }
  // Moves the row (code, or a drag): clamped to the sides that have actions.
  void setOffset(double x);
  double maxTrailingPullWidth() const { return maxTrailing_; }
  double maxLeadingPullWidth() const { return maxLeading_; }
  double contentWidth() const { return width(); }
  bool whenTrailingActionShowing() const { return x_ < 0; }
  bool whenLeadingActionShowing() const { return x_ > 0; }
  bool isClosing() const { return closing_; }
  bool ignoresPointer() const { return ignore_; }
  bool rowTakesPointer() const;
  // 1 normally; falls to 0 while the row is removed.
  double sizeFactor() const { return sizeFactor_; }
  bool isOpenCloseRunning() const;

  void closeWithAnim(std::function<void()> done = {});
  void deleteWithAnim(std::function<void()> done = {});

  // The action buttons shown now, top one first (for tests).
  std::vector<SlideActionButton *> buttons() const;
  SlideSideData sideData(bool trailing) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

Q_SIGNALS:
  void offsetChanged(double x);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool event(QEvent *event) override;

private:
  friend class SlideActionButton;
  void recomputeWidths();
  void relayout();
  void rebuildButtons();
  void attachScroll();
  void setIgnore(bool ignore);

  SlideActionRowOptions options_;
  double x_ = 0;
  double maxTrailing_ = 0;
  double maxLeading_ = 0;
  double sizeFactor_ = 1;
  bool closing_ = false;
  bool ignore_ = false;
  bool removing_ = false;
  bool blockedByMe_ = false;
  std::unique_ptr<TweenAnimation> openClose_;
  std::unique_ptr<TweenAnimation> removal_;
  QWidget *tapLayer_ = nullptr;
  std::vector<SlideActionButton *> trailingButtons_;
  std::vector<SlideActionButton *> leadingButtons_;
  std::vector<Subscription> subscriptions_;
  QMetaObject::Connection scrollConnection_;
  // Drag state (only when draggable).
  bool dragging_ = false;
  double dragStartX_ = 0;
  double dragStartOffset_ = 0;
  bool pressed_ = false;
};

// One action's button: fills the whole cell in its colour, shifted so that
// only its share of the uncovered strip shows. A lone action on its side
// aligns with the strip (and shows the subtitle too).
class SlideActionButton : public QWidget {
public:
  SlideActionButton(SlideActionRow *cell, int index, bool trailing, bool align);
  ~SlideActionButton() override;

  int index() const { return index_; }
  bool trailing() const { return trailing_; }
  bool aligned() const { return align_; }
  double offsetX() const;
  // The button's left edge in the cell.
  double leftEdge() const;
  void tap();
  void sync();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  void handle(bool remove, std::function<void()> completed);
  const SlideAction &action() const;
  QPointer<SlideActionRow> cell_;
  int index_;
  bool trailing_;
  bool align_;
  bool pressed_ = false;
  std::optional<double> coverX_; // set while the button covers the row
  std::unique_ptr<TweenAnimation> cover_;
};

} // namespace zarizo
