#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace zarizo {

class ResizablePairDivider;

// Two panes side by side with a divider between them. At most one pane has
// a pixel width (the fixed pane) kept within its bounds; the other takes
// the rest. Dragging the divider changes the fixed pane's width.
class ResizablePair : public QWidget {
  Q_OBJECT
public:
  enum class Fixed { none, first, second };

  explicit ResizablePair(QWidget *parent = nullptr);

  // The pair takes both panes.
  void setPanes(QWidget *first, QWidget *second);
  QWidget *first() const { return first_; }
  QWidget *second() const { return second_; }
  // maxWidth 0 means no upper bound; a maxWidth below minWidth is minWidth.
  void setFixedPane(Fixed fixed, double width, double minWidth, double maxWidth);
  // Thickness below 1 leaves a divider that cannot be grabbed.
  void setDivider(double thickness, const QColor &color, bool resizable);
  // Which panes are present; a lone pane takes the whole width.
  void setShown(bool first, bool second);
  bool firstShown() const { return showFirst_; }
  bool secondShown() const { return showSecond_; }

  // The pixel widths as laid out now.
  int firstWidth() const;
  int secondWidth() const;
  int fixedWidth() const { return int(fixedWidth_); }
  bool resizable() const { return resizable_; }
  QWidget *divider() const;

  // Moves the divider so that its left edge sits at x (in the pair), as a
  // drag does: within the bounds, and reported through resized.
  void dragDividerTo(int x);

Q_SIGNALS:
  // After a drag changed the fixed pane's width.
  void resized(double fixedWidth);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  double clampWidth(double width) const;
  void relayout();
  QPointer<QWidget> first_;
  QPointer<QWidget> second_;
  ResizablePairDivider *divider_ = nullptr;
  Fixed fixed_ = Fixed::none;
  double fixedWidth_ = 0;
  double min_ = 0;
  double max_ = 0;
  int thickness_ = 2;
  bool resizable_ = true;
  bool showFirst_ = true;
  bool showSecond_ = true;
};

} // namespace zarizo
