#pragma once

#include "components/controls/toast/toast_model.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace zarizo {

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
// Newer toasts cover older ones. Timings run on the process clock. A toast
// that is gone leaves nothing behind; indexes keep counting.
class ToastService {
public:
  // Builds the toast's card for its index. The index is the number of
  // toasts shown before it in this run.
  using Builder = std::function<QWidget *(int index)>;

  // The time a toast stays unless it asks for another.
  static constexpr int standardStayMs = 3500;

  // Does nothing when context is null. The toast stays stayMs after its
  // first frame before it slides out.
  static void showWidgetToast(QWidget *context, Builder builder, int stayMs = standardStayMs);
  // Removes the toast at once, without exit movement; nothing when gone.
  static void hideToast(int index);
  // A widget that sits on the window's bottom edge under the toasts' corner
  // (a banner of its own): while it is shown, a toast whose column it
  // reaches stands 16 above it, so neither covers the other's buttons.
  // Followed as it moves, grows or hides, for as long as it lives.
  static void keepClearOf(QWidget *widget);

  // The index the next toast gets.
  static int slotCount();
  // How many toasts are on screen (or on their way in or out).
  static int liveCount();
  static bool isShown(int index);
  static QWidget *slotWidget(int index);
  // The card's current distance above the bottom edge, and its opacity
  // (-74 and 0 once it is gone).
  static double position(int index);
  static double opacity(int index);
};

} // namespace zarizo
