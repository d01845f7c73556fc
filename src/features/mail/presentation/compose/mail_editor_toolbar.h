#pragma once

#include "components/controls/control_icon/control_icon.h"
#include "config/theme/text_style.h"
#include "features/auth/domain/mail_signature_entity.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QScrollArea;

namespace zarizo {

class IconView;
class MailColorPicker;
class RichMailEditorController;
class ZarizoButton;

enum class EditorToolbarLayout { nativeScrollable, nativeGrid, nativeExpandable };

struct RichMailToolbarSettings {
  EditorToolbarLayout layout = EditorToolbarLayout::nativeScrollable;
  bool showDividers = true;
  double gridSpacing = 5;
  double gridRunSpacing = 5;
  // Menu and colour panel background; the theme's scrim when unset.
  std::optional<QColor> menuColor;
};

// One entry of a toolbar menu.
struct MenuItem {
  QString title;
  std::optional<TextStyle> textStyle;
  ControlIcon icon;
  std::function<void()> onTap;
};

// Holds one menu button of the toolbar; the toolbar finds the button's
// place on screen through it when it opens the button's menu.
class MailEditorMenuWidget : public QWidget {
  Q_OBJECT
public:
  MailEditorMenuWidget(std::function<ZarizoButton *(MailEditorMenuWidget *holder)> buttonBuilder,
                       QWidget *parent = nullptr);
  ZarizoButton *button() const { return button_; }

private:
  ZarizoButton *button_ = nullptr;
};

// The formatting toolbar of the editor page: font size, bold, italic,
// underline, colours, alignment, lists, indent, picture, and (when given)
// the signature menu and the attach button. It shows the format at the
// caret as the page reports it; a toggle flips at once and the next report
// corrects it. Menus open above their button in the window's overlay, one
// at a time.
class RichMailToolbar : public QWidget {
  Q_OBJECT
public:
  struct Options {
    bool attach = true;
    bool signatures = true;
  };
  RichMailToolbar(RichMailEditorController *controller, RichMailToolbarSettings settings, Options options,
                  QWidget *parent = nullptr);
  ~RichMailToolbar() override;

  void setSignatures(QList<MailSignatureEntity> signatures) { signatures_ = std::move(signatures); }
  // -1 stands for "None".
  std::function<void(int number)> onSignaturePicked;
  // The picked files' paths; the caller reads them (off the UI thread).
  std::function<void(const QStringList &paths)> onFilesPicked;

  // Applies one format report of the page.
  void updateToolbar(const QJsonObject &report);
  void updateFormat(const QJsonObject &report) { updateToolbar(report); }
  bool isMenuShown() const;
  void hideMenu();
  // Opens a menu above `anchor`: the custom panel (given the anchor point
  // and the close action), else the items in a panel of `height`.
  void showMenu(std::function<QWidget *(QPoint anchor, std::function<void()> close, QWidget *parent)> custom,
                std::optional<double> height, QList<MenuItem> items, QWidget *anchor);
  // The open menu's panel (for tests and screenshots), or null.
  QWidget *menuPanel() const;

  const std::array<bool, 3> &fontFlags() const { return fontFlags_; }
  const std::array<bool, 2> &listFlags() const { return listFlags_; }
  const std::array<bool, 4> &alignFlags() const { return alignFlags_; }
  const std::optional<QColor> &currentTextColor() const { return textColor_; }
  const std::optional<QColor> &currentHighlightColor() const { return highlightColor_; }
  // "bold", "italic", "underline", "insertOrderedList", "insertUnorderedList".
  bool isChecked(const QString &command) const;
  // The glyph the alignment button shows: "justifyLeft", "justifyCenter",
  // "justifyRight" or "justifyFull".
  QString alignmentShown() const;
  ZarizoButton *button(const QString &name) const { return buttons_.value(name); }

  // The platform pickers; tests put their own.
  struct Pickers {
    std::function<QString(QWidget *parent)> image;
    std::function<QStringList(QWidget *parent)> files;
  };
  static Pickers &pickers();

  // The menus' entries and heights.
  static QList<MenuItem> fontSizeItems(std::function<void(const QString &script)> run);
  static double signatureMenuHeight(int signatures) { return (signatures + 1) * 36.0 + 12; }
  // The left edge of a menu W wide under an anchor at x in a window of that width.
  static double menuLeft(double x, double menuWidth, double windowWidth);

private:
  ZarizoButton *toggleButton(const QString &name, char32_t glyph, const QString &fallback,
                             std::function<void()> action);
  ZarizoButton *actionButton(const QString &name, char32_t glyph, const QString &fallback,
                             std::function<void()> action);
  MailEditorMenuWidget *menuButton(const QString &name, char32_t glyph, const QString &fallback, bool chevron,
                                   std::function<void(QWidget *anchor)> open);
  QWidget *divider();
  void refreshToggles();
  void insertImage();
  void attachFiles();
  void openColours(QWidget *anchor);
  void openAlignment(QWidget *anchor);
  void openSignatures(QWidget *anchor);

  QPointer<RichMailEditorController> controller_;
  RichMailToolbarSettings settings_;
  QList<MailSignatureEntity> signatures_;
  QMap<QString, ZarizoButton *> buttons_;
  QMap<QString, IconView *> icons_;
  IconView *alignIcon_ = nullptr;
  std::array<bool, 3> fontFlags_{};
  std::array<bool, 2> listFlags_{};
  std::array<bool, 4> alignFlags_{};
  std::optional<QColor> textColor_, highlightColor_;
  QPointer<QWidget> menu_;
  QPointer<QWidget> menuPanel_;
  QScrollArea *scroll_ = nullptr;
};

// The compose window's toolbar: one scrolling row with dividers, the
// signature menu and the attach button.
class MailEditorToolbar : public RichMailToolbar {
  Q_OBJECT
public:
  using Options = RichMailToolbar::Options;
  MailEditorToolbar(RichMailEditorController *controller, Options options, QWidget *parent = nullptr);
};

} // namespace zarizo
