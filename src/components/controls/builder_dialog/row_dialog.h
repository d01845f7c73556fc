#pragma once

#include "components/controls/overlay_host/overlay_layer.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

// Where a dialog sits in the window; every dialog here uses center.
enum class DialogPlacement { top, leftTop, rightTop, left, right, bottom, leftBottom, rightBottom, center };

// Lays out a dialog's rows in a column and tells its owner while it is on
// screen.
class DialogRowsHost : public QWidget {
  Q_OBJECT
public:
  DialogRowsHost(std::vector<QWidget *> rows, std::function<void(bool)> onShowing, QWidget *parent = nullptr);
  ~DialogRowsHost() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::function<void(bool)> onShowing_;
};

// A general modal dialog over the whole window: a dimmed barrier that fades
// in (a click on it does nothing) and the content, shown at once without
// moving, placed by gravity.
class RowDialogRoute : public OverlayRoute {
  Q_OBJECT
public:
  RowDialogRoute(QWidget *context, QWidget *child, DialogPlacement gravity, int durationMs,
                 QColor barrierColor);

  // Pushes the route over the window of context (the main context's when
  // there is one); null when there is no window.
  static RowDialogRoute *show(QWidget *context, QWidget *child, DialogPlacement gravity, int durationMs,
                              QColor barrierColor);
  QWidget *child() const { return child_; }
  double barrierProgress() const { return barrier_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  void tick();
  void place();
  QWidget *child_;
  DialogPlacement gravity_;
  int durationMs_;
  QColor barrierColor_;
  double barrier_ = 0;
  qint64 startMs_ = 0;
};

// One text row of a RowDialog.
struct RowDialogTextRow {
  QMargins padding;
  QString text;
  QColor color = Qt::black;
  double fontSize = 14;
  std::optional<QFont::Weight> fontWeight;
  std::optional<QString> fontFamily;
  Qt::Alignment alignment = Qt::AlignVCenter | Qt::AlignLeft;
  std::optional<Qt::Alignment> textAlign;
  std::optional<int> maxLines;
  std::optional<Qt::LayoutDirection> textDirection;
  bool elide = false;
};

// Builds a small modal dialog from rows added one after another and shows
// it over the whole window. Copies share one dialog.
class RowDialog {
public:
  using TextRow = RowDialogTextRow;

  RowDialog();

  QWidget *context = nullptr;
  std::optional<double> width;
  int durationMs = 250;
  DialogPlacement gravity = DialogPlacement::center;
  QColor barrierColor = QColor(0, 0, 0, 77);
  QMargins margin;
  QColor backgroundColor = Qt::white;
  double borderRadius = 0;

  RowDialog &text(const TextRow &row = {});
  RowDialog &doubleButton(QColor firstTextColor, std::function<void()> onFirst,
                          std::function<void()> onSecond, double firstFontSize = 18,
                          double secondFontSize = 14);
  // Assembles and shows the dialog; the route's finished signal marks its
  // end. Null when there is no window to show it in.
  RowDialogRoute *show();
  // Closes the dialog when it is showing; does nothing otherwise, so a
  // second tap cannot pop another route.
  void dismiss();
  bool isShowing() const { return state_->isShowing; }
  std::size_t rowCount() const { return state_->rows.size(); }

  static Qt::Alignment getRowMainAxisAlignment() { return Qt::AlignRight; }
  static Qt::Alignment getColumnMainAxisAlignment() { return Qt::AlignVCenter; }
  static Qt::Alignment getColumnCrossAxisAlignment() { return Qt::AlignHCenter; }

private:
  struct State {
    std::vector<std::function<QWidget *(RowDialog dialog)>> rows;
    bool isShowing = false;
    QPointer<RowDialogRoute> route;
  };
  std::shared_ptr<State> state_;
};

} // namespace zarizo
