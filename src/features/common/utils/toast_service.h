#pragma once

#include "features/common/utils/text_span.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

namespace zarizo {

struct ToastModel;

// One action of a toast ("Undo", "Open").
struct ToastButton {
  QString text;
  // Gets the toast's model; not awaited. The toast closes right after.
  std::function<void(const ToastModel &)> onTap;
  QColor backgroundColor;
  QColor textColor;

  // "Undo" in the primary colours of the current theme.
  static ToastButton undo(std::function<void(const ToastModel &)> onUndo);
};

// What a toast says and offers.
struct ToastModel {
  InlineSpans message;
  std::vector<ToastButton> buttons;

  static ToastModel text(const QString &message, std::vector<ToastButton> buttons = {});
};

// The card of one toast: the message, and its buttons on the message row
// (none or one) or on a row of their own (two or more).
class ToastItem : public QWidget {
  Q_OBJECT
public:
  ToastItem(ToastModel model, std::function<void()> onClose, QWidget *parent = nullptr);
  const ToastModel &model() const { return model_; }
  // The button widgets, in the model's order (for tests and shortcuts).
  const std::vector<QWidget *> &buttonWidgets() const { return buttons_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  ToastModel model_;
  std::function<void()> onClose_;
  std::vector<QWidget *> buttons_;
};

// Places toasts over a window's content: each slides up from below the
// bottom edge to 16 above it at the right, stays 3.5 s, and slides out.
// Newer toasts cover older ones. Timings run on the process clock.
class ToastService {
public:
  // Builds the toast's card for its index. The index is the number of
  // toasts shown before it in this run.
  using Builder = std::function<QWidget *(int index)>;

  // Does nothing when context is null.
  static void showWidgetToast(QWidget *context, Builder builder);
  // Removes the toast at once, without exit movement; nothing when gone.
  static void hideToast(int index);

  // For tests and screenshots.
  static int slotCount();
  static bool isShown(int index);
  static QWidget *slotWidget(int index);
  // The card's current distance above the bottom edge, and its opacity.
  static double position(int index);
  static double opacity(int index);
};

namespace RateLimitTypeX {
QString getTitle();
}

namespace Utils {
// The application's one entry for toasts; over the main context, nothing
// when there is none.
void showToast(const ToastModel &model);
void showRateLimitedToast();
} // namespace Utils

} // namespace zarizo
