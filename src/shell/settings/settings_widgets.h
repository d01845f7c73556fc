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

// A row's label with a note under its text (the sign-in note), in one
// widget: it measures and draws the two as a column of the label and a
// label of the note, 2 apart, measures and draws them, the note in its own
// style and colour. Without a note it is the row's label alone.
class NotedLabel : public WrappedLabel {
public:
  NotedLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent = nullptr);

  void setNote(const QString &note, const TextStyle &style, const QColor &color);
  const QString &note() const { return note_; }

  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  // Where the column would put the label and the note in rect.
  std::pair<QRect, QRect> parts(const QRect &rect) const;

  QString note_;
  QColor noteColor_;
  // The note as a label of its own measures it, kept for every row alike.
  const QLabel *noteLabel_ = nullptr;
};

namespace SettingsUi {
// The note a row's label shows under its text; empty for any other label.
QString noteOf(const QWidget *label);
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
