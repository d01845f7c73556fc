#pragma once

// Small pieces shared by the custom repeat and reminder editors and the task
// editors: label pills, dropdown fields, chips and the editor dialogs' title bar.

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "features/common/popups/popup_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace zarizo {

// The close and confirm glyphs of the editors' title bars, and the dropdown chevron.
inline constexpr char32_t kEditorCloseGlyph = 59423;
inline constexpr char32_t kEditorConfirmGlyph = 59414;
inline constexpr char32_t kEditorChevronGlyph = 59682;

// The editors' icons, drawn in place of the icon font's glyphs.
namespace EditorIcons {
ControlIcon check();
ControlIcon close();
ControlIcon chevronDown();
ControlIcon copy();
ControlIcon trash();
ControlIcon bell();
ControlIcon calendar();
ControlIcon note();
ControlIcon clock();
} // namespace EditorIcons

// A fully rounded 60 x 24 label in the tertiary colour.
QWidget *makeLabelPill(const QString &text, QWidget *parent = nullptr);

// A label in a text style and colour.
QLabel *makeEditorLabel(const QString &text, const QColor &color, bool bold = false,
                        QWidget *parent = nullptr);

// A full-width button 32 high showing its value and a chevron; a tap opens
// the panel the builder makes below it, as wide as the field unless a
// width is given.
class EditorDropdownField : public QWidget {
  Q_OBJECT
public:
  EditorDropdownField(const QString &label, std::function<QWidget *()> popup,
                      std::optional<double> popupWidth = std::nullopt,
                      std::optional<double> popupHeight = std::nullopt, QWidget *parent = nullptr);
  QString label() const;
  PopupMenu *menu() const { return menu_; }
  // Opens the panel as a tap would.
  ContextMenu *open();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  PopupMenu *menu_ = nullptr;
  QLabel *label_ = nullptr;
  std::optional<double> popupWidth_;
};

// The "Custom recurrence" / "Custom reminder" title bar: close (Escape) on
// the left, confirm on the right.
QWidget *makeEditorTitleBar(const QString &title, std::function<void()> onClose,
                            std::function<void()> onConfirm, QWidget *parent = nullptr);

// A 1-point line in the scrim colour.
QWidget *makeEditorDivider(QWidget *parent = nullptr, double thickness = 1);

// A scroll area whose content widget the caller fills; transparent.
QScrollArea *makeEditorScrollArea(QWidget *content, QWidget *parent = nullptr);
QWidget *asWidget(QScrollArea *area);

// A dropdown's panel: the items as a scrolling selection list.
template <typename T>
QWidget *editorSelectionOf(std::vector<T> items, std::optional<T> current,
                           std::function<QString(const T &)> title, std::function<void(const T &)> onSelect) {
  typename SelectionWidget::Of<T> of;
  of.items = std::move(items);
  of.current = current;
  of.getTitle = std::move(title);
  of.onSelect = std::move(onSelect);
  return asWidget(makeEditorScrollArea(of.build()));
}

// A row without margins or spacing.
inline QHBoxLayout *editorRowLayout() {
  auto *row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  return row;
}

} // namespace zarizo

#include "features/auth/domain/user_entity.h"

namespace zarizo {
// The signed-in user as the editors read it (the placeholder user when none).
UserEntity editorSignedInUser();
} // namespace zarizo
