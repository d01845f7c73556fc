#pragma once

// Controls shared by the task popup and the full task form.

#include "components/controls/button/zarizo_button.h"
#include "config/theme/text_style.h"
#include "features/common/popups/popup_menu.h"

#include <QDateTime>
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
// Shows text on the first label of area's control of that name, in place.
void setControlText(const QWidget *area, const QString &name, const QString &text);
// After a new time from a time list: when start and end are still on the
// days they were on, area's "startTime" and "endTime" show the new times in
// place (the editor keeps its controls, and the list open from one of them)
// and this returns true. Otherwise the editor has to be laid out anew.
bool showTimesInPlace(const QWidget *area, QDate startDayBefore, QDate endDayBefore, const QDateTime &start,
                      const QDateTime &end);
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
// Calls fit whenever the field lays its text out anew: when the text
// changes size, and when the field gets the width its editor's layout gives
// it after it was built, which wraps the text again.
void fitOnEachLayout(QPlainTextEdit *edit, QObject *context, const std::function<void()> &fit);
// A description field's height for its lines, one to five, and no less
// than `minimumHeight`; a longer text scrolls in it.
void fitDescriptionHeight(QPlainTextEdit *edit, int minimumHeight = 0);

} // namespace zarizo
