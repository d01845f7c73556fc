#pragma once

#include "components/controls/button/zarizo_button.h"
#include "components/controls/clock_animation/clock_animation.h"
#include "components/controls/control_icon/control_icon.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QHBoxLayout;

namespace zarizo {

// One item of an app bar: an icon, image or small control that acts on
// click or opens a popup menu; or a divider bar.
struct ZarizoAppBarButton {
  QString key; // object name of the item's button
  ControlIcon icon;
  std::optional<QColor> foregroundColor; // default outline-variant
  std::optional<QColor> popupBackgroundColor;
  std::optional<QColor> backgroundColor;
  QString image; // an image file shown 16 × 16
  // Any control, shown when there is neither icon nor image.
  std::function<QWidget *(QWidget *parent)> child;
  std::function<void()> onTap;
  bool isDivider = false;
  // A popup content; the item then opens it as a menu.
  std::function<QWidget *(QWidget *parent)> popup;
  std::optional<double> popupWidth; // default 180
  bool clipPopup = false;
  bool hideShadow = false;
  bool squareForChild = false;
  std::optional<ZarizoButtonOptions> options;
  std::optional<EdgeInsets> margin; // trailing items; default 3 each side
  bool hightlight = false;
};

// How an app bar item with a popup opens it. The popup-menu component
// installs the real one; without it the item only runs its onTap.
struct AppBarPopupRequest {
  QPointer<ZarizoButton> anchor;
  std::function<QWidget *(QWidget *parent)> content;
  double width = 180;
  double borderRadius = 6;
  std::optional<QColor> backgroundColor;
  bool clip = false;
  bool hideShadow = false;
};
void setAppBarPopupPresenter(std::function<void(const AppBarPopupRequest &)> presenter);

// The header row of a pane: a title between leading and trailing items.
class ZarizoAppBar : public QWidget {
  Q_OBJECT
public:
  ZarizoAppBar(std::vector<ZarizoAppBarButton> leading, const QString &title,
               std::vector<ZarizoAppBarButton> trailing, QWidget *parent = nullptr);
  ~ZarizoAppBar() override;

  void setBackgroundColor(std::optional<QColor> color);
  void setTitle(const QString &title);
  // Replaces the items (the pulse keeps running only if it ran before).
  void setItems(std::vector<ZarizoAppBarButton> leading, std::vector<ZarizoAppBarButton> trailing);

  QLabel *titleLabel() const { return title_; }
  // The item buttons in order, leading then trailing (dividers excluded).
  const std::vector<ZarizoButton *> &itemButtons() const { return buttons_; }
  bool isPulsing() const { return pulse_->isAnimating(); }
  // The pulse colour now: primary at alpha 0.25 → primary.
  QColor pulseColor() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  void rebuild();
  QWidget *buildItem(const ZarizoAppBarButton &item, bool leading);
  std::vector<ZarizoAppBarButton> leading_, trailing_;
  QString titleText_;
  std::optional<QColor> background_;
  QHBoxLayout *row_ = nullptr;
  QLabel *title_ = nullptr;
  std::vector<ZarizoButton *> buttons_;
  std::vector<std::pair<ZarizoButton *, bool>> highlighted_;
  std::unique_ptr<ClockAnimation> pulse_;
  QColor pulseFrom_, pulseTo_;
  Subscription zoomSub_;
};

} // namespace zarizo
