#pragma once

#include "components/controls/button/box_decoration.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace zarizo {

class ZarizoButton;
class IconView;
class CustomCircularLoadingIndicator;

struct ZarizoSearchBarOptions {
  QString text; // initial text when no controller is given
  QString hintText;
  std::function<void(const QString &)> onSubmitted;
  std::function<void(const QString &)> onChanged;
  std::function<void()> onClose;
  // A control that replaces the search icon.
  std::function<QWidget *(QWidget *parent)> prefix;
  std::optional<EdgeInsets> padding; // default 8 each side
  bool autofocus = false;
  bool isDismissible = true;
  // The caller's own field (owned by the caller; the bar only shows it).
  QPointer<QLineEdit> controller;
};

// The compact search field of list panes: a search icon that turns into a
// spinner while a search runs, the field, and a close button.
class ZarizoSearchBar : public QWidget {
  Q_OBJECT
public:
  ZarizoSearchBar(ValueNotifier<std::optional<bool>> &loadingNotifier, ZarizoSearchBarOptions options,
                  QWidget *parent = nullptr);
  ~ZarizoSearchBar() override;

  QLineEdit *field() const { return field_; }
  ZarizoButton *closeButton() const { return close_; }
  bool showsSpinner() const;
  // Re-evaluates what the bar shows (the close button follows the text
  // only on a rebuild).
  void rebuild();

protected:
  void paintEvent(QPaintEvent *) override;

private:
  void updateLeading();
  ValueNotifier<std::optional<bool>> &loading_;
  ZarizoSearchBarOptions options_;
  QLineEdit *field_ = nullptr;
  bool ownsField_ = false;
  ZarizoButton *close_ = nullptr;
  QWidget *box_ = nullptr;
  QWidget *prefix_ = nullptr;
  IconView *searchIcon_ = nullptr;
  CustomCircularLoadingIndicator *spinner_ = nullptr;
  Subscription loadingSub_;
  Subscription zoomSub_;
};

} // namespace zarizo
