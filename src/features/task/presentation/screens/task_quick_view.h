#pragma once

#include "features/common/domain/linked_mail_entity.h"
#include "features/common/domain/linked_message_entity.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QWidget;

namespace zarizo {

// The preview of a mail or chat message linked to a task, opened from the
// task's pane: the thread or the conversation of the task tab in a popup
// beside the button, closed by a click outside it or by the view itself.
namespace TaskQuickView {

// The popup's place: right of the anchor and level with it, moved left of
// it (or to the screen's edge) and up where the screen ends.
QRect placeBeside(const QRect &anchor, const QSize &size, const QRect &screen);

// The task tab's thread of the mail in a popup; the tab's selected thread
// becomes the mail's first, and the mail viewport counts as shown only
// while the popup is up.
QWidget *openMail(const LinkedMailEntity &mail, QWidget *anchor);

// The conversation in a popup; with its channel loaded, the task tab's
// selected conversation becomes it, at the message's thread and message.
QWidget *openMessage(const LinkedMessageEntity &message, QWidget *anchor);

// What opening a linked mail or chat message does, installed with the mail
// and chat views of the linked sections; without one nothing opens.
using MailOpener = std::function<QWidget *(const LinkedMailEntity &mail, QWidget *anchor)>;
void installMailOpener(MailOpener opener);
using MessageOpener = std::function<QWidget *(const LinkedMessageEntity &message, QWidget *anchor)>;
void installMessageOpener(MessageOpener opener);
// A popup window of the linked size beside anchor holding the view make
// gives (the test's view while one stands in); the view's close callback
// closes it. Null without an anchor.
QWidget *openBeside(QWidget *anchor, const std::function<QWidget *(std::function<void()> close)> &make);

// Stands in for the views while a test runs (null: the real ones).
using ViewMaker = std::function<QWidget *(std::function<void()> close)>;
void setViewMakerForTests(ViewMaker maker);

} // namespace TaskQuickView

} // namespace zarizo
