#pragma once

// The pieces every settings page is made of: the page frame with its scroll
// hand-over, section headers, labelled rows, drop-down buttons and switches.

#include "components/controls/control_icon/control_icon.h"
#include "components/controls/wrapped_label/wrapped_label.h"
#include "config/theme/text_style.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLayoutItem;
class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace zarizo {

class PopupMenu;

// What the settings window hands every page it hosts.
struct SettingsPageContext {
  // True when the page stands alone in place of the window's list.
  bool isSinglePane = false;
  // Called once when the page goes, after its own scrolling is gone.
  std::function<void()> onDispose;
  // The window's outer scroll bar, mirrored by the page; may be absent.
  QPointer<QScrollBar> scrollController;
};

// A hosted settings page: the details page of the window's list (its title
// only when it stands alone) over one scrolling column. The page's own
// scroll position is mirrored into the given outer scroll bar while that
// is in a scroll view.
class SettingsPage : public QWidget {
  Q_OBJECT
public:
  SettingsPage(const QString &title, SettingsPageContext context, QWidget *parent = nullptr);
  ~SettingsPage() override;

  QVBoxLayout *column() const { return column_; }
  QScrollBar *ownScrollBar() const;
  const SettingsPageContext &context() const { return context_; }

protected:
  // Ends the column with the 64-high blank the pages close with.
  void finishColumn();

private:
  void applyColors();
  SettingsPageContext context_;
  QScrollArea *scroll_ = nullptr;
  QVBoxLayout *column_ = nullptr;
};

namespace SettingsUi {
QLabel *label(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent = nullptr);
QWidget *sectionHeader(const QString &text, QWidget *parent = nullptr);
// The label on the left, the control on the right.
QWidget *row(const QString &label, QWidget *control, QWidget *parent = nullptr,
             const QString &objectName = QString());
// A 180 x 32 button showing title (and an optional swatch) with a drop-down
// mark, opening the popup the builder makes below itself.
PopupMenu *dropDown(const QString &title, std::function<QWidget *()> popup, QWidget *parent,
                    const QString &objectName, std::optional<QColor> swatch = std::nullopt,
                    double popupWidth = 180, std::optional<double> popupHeight = std::nullopt);
// A box with one line of text (account, version).
QWidget *infoBox(const QString &text, QWidget *parent = nullptr);
// Shows a page's body made anew: now on a page already on screen; with the
// page on one not shown yet, which polishes and lays it out once, at its size.
void showBody(QWidget *body);
} // namespace SettingsUi

namespace SettingsUi {
// Keeps the keyboard on a page whose controls are made anew: made before
// the old ones go, it takes the keys off the control that has them (so
// that nothing hands them on as it goes) and, once it goes itself, gives
// them to the new control of the same name.
class KeysKept {
public:
  explicit KeysKept(QWidget *page);
  ~KeysKept();
  KeysKept(const KeysKept &) = delete;
  KeysKept &operator=(const KeysKept &) = delete;

private:
  QPointer<QWidget> page_;
  QString name_;
};
} // namespace SettingsUi

// A settings row: its label (with a note under it, the sign-in note) on
// the left and its control on the right, the row's one child widget. The
// row measures and draws the label and the note itself, as a row holding a
// word-wrapped label of the text, with a label of the note 2 under it, did
// in their place: 4 above and below, the control right-aligned and centred
// down the row. A screen reader reads the label as the row's name and the
// note as its description.
//
// A row laid out otherwise puts its texts in its own layout: each takes
// the place, and draws, as a label of the text there did.
class SettingsRow : public QWidget {
public:
  // How a text takes room: wrapped at the width it is given, on one line,
  // or on one line cut where the row is narrower (it asks for no width).
  enum class Fit { wrap, line, cut };

  SettingsRow(const QString &label, const TextStyle &style, const QColor &color, QWidget *control,
              QWidget *parent = nullptr);
  explicit SettingsRow(QWidget *parent = nullptr);

  // A text the row draws, for its layout; the first is the row's label.
  QLayoutItem *text(const QString &text, const TextStyle &style, const QColor &color, Fit fit);

  QString label() const;
  const QString &note() const { return note_; }
  // Puts the note under the label of a row of one text, once; false (and
  // nothing changed) for any other row.
  bool setNote(const QString &note, const TextStyle &style, const QColor &color);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  class Text;
  std::vector<Text *> texts_;
  QString note_;
};

namespace SettingsUi {
// The label a settings row shows, and the note under it; empty for any
// other widget.
QString rowLabel(const QWidget *row);
QString noteOf(const QWidget *row);
} // namespace SettingsUi

namespace SettingsUi {
// The room a check box keeps round itself for the keyboard's ring, which
// shows there while it holds the keys.
inline constexpr int kFocusRoom = 2;
} // namespace SettingsUi

// An on/off switch: a rounded track with a knob, primary while on; while it
// holds the keys the keyboard's ring goes round a track drawn smaller.
class SettingsSwitch : public QAbstractButton {
  Q_OBJECT
public:
  explicit SettingsSwitch(bool on, QWidget *parent = nullptr);
  QSize sizeHint() const override { return {36, 20}; }

protected:
  void paintEvent(QPaintEvent *event) override;
};

} // namespace zarizo
