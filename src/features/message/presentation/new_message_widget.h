#pragma once

#include <QWidget>

class QScrollBar;

namespace zarizo {

// The pill telling the reader that messages arrived below the visible part;
// a press takes the list to its newest end. When to show it is the screen's
// decision.
class NewMessageWidget : public QWidget {
  Q_OBJECT
public:
  // reversed: the newest message sits at offset 0 (the channel list);
  // otherwise at the end (the thread).
  NewMessageWidget(QScrollBar *scroll, int count, bool reversed, QWidget *parent = nullptr);

  static QString label(int count);
  void setCount(int count);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;

private:
  QScrollBar *scroll_;
  int count_;
  bool reversed_;
};

} // namespace zarizo
