#pragma once

#include "config/core/tab_type.h"
#include "platform/state/notifier.h"

class QWidget;

namespace zarizo {

class HtmlViewportSync;

// One content viewport per tab made ahead of time: while no thread view of
// the tab shows its opened mail, the instance waits under a hidden holder
// with a blank page and its web view started, so opening a thread loads a
// page instead of starting a web view first. The thread view takes it over
// for the opened mail and gives it back when it closes.
namespace MailViewportSlots {
// Makes the tab's waiting instance under `holder` unless one waits already
// or a thread view of the tab holds one (null then: that one waits here
// once the view closes); the main screen calls it for each tab with a
// thread view.
HtmlViewportSync *prepare(TabType tab, QWidget *holder);
// The tab's waiting instance, handed over (null when none waits).
HtmlViewportSync *take(TabType tab);
// Back to a blank page under the tab's holder; deleted when the tab has no
// holder or has another instance waiting already.
void giveBack(TabType tab, HtmlViewportSync *sync);
// True while a thread view of the tab holds the tab's instance.
ValueNotifier<bool> &visible(TabType tab);
} // namespace MailViewportSlots

} // namespace zarizo
