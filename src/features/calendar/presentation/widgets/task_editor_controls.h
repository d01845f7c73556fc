#pragma once

// Controls shared by the task popup and the full task form.

#include "components/controls/button/zarizo_button.h"
#include "config/theme/text_style.h"
#include "features/common/popups/popup_menu.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <functional>
#include <optional>

namespace zarizo {

QString sentenceCase(const QString &text);
ZarizoButton *textButton(const QString &text, QWidget *parent, const QString &name);
// A button that opens the panel the builder makes below itself.
PopupMenu *menuButton(QWidget *child, std::function<QWidget *()> popup, double width,
                      std::optional<double> height, QWidget *parent, const QString &name,
                      ZarizoButtonStyle style = {},
                      std::optional<ZarizoButtonOptions> options = std::nullopt);
// Filled in the primary colour while on, else outlined.
QWidget *chip(const QString &text, bool on, QWidget *parent, const QString &name, bool stretch = false);
// A label that may shrink; a one-line text it has no room for ends in "…".
QLabel *elided(QLabel *label);
// A label as wide as its text up to `maxWidth`; a longer text ends in "…".
QLabel *elidedUpTo(QLabel *label, int maxWidth);
QPlainTextEdit *textField(const QString &text, const QString &hint, const TextStyle &style, bool bold,
                          QWidget *parent);
int lineCount(QPlainTextEdit *edit);
// The height that shows `lines` lines of the field.
int fieldHeight(QPlainTextEdit *edit, int lines);

} // namespace zarizo
