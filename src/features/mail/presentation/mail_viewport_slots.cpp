#include "features/mail/presentation/mail_viewport_slots.h"

#include "features/mail/presentation/html_viewport_sync.h"

#include <QPointer>

#include <algorithm>
#include <map>
#include <memory>

namespace zarizo::MailViewportSlots {
namespace {

struct Slot {
  QPointer<QWidget> holder;
  QPointer<HtmlViewportSync> waiting;
  // Thread views of the tab holding a viewport, the tab's own or one they
  // made while none waited.
  int out = 0;
  std::unique_ptr<ValueNotifier<bool>> visible = std::make_unique<ValueNotifier<bool>>(false);
};

Slot &slotOf(TabType tab) {
  static std::map<TabType, Slot> slots;
  return slots[tab];
}

HtmlViewportSync::Inputs blank(TabType tab) {
  HtmlViewportSync::Inputs inputs;
  inputs.document = HtmlViewportSync::blankDocument;
  inputs.viewportHeight = 0;
  inputs.width = 1;
  inputs.tab = tab;
  return inputs;
}

} // namespace

HtmlViewportSync *prepare(TabType tab, QWidget *holder) {
  Slot &slot = slotOf(tab);
  slot.holder = holder;
  // A thread view opened before this made its own viewport: it waits here
  // once that view closes.
  if (!slot.waiting && slot.out == 0) {
    slot.waiting = new HtmlViewportSync(blank(tab), holder);
    slot.waiting->hide();
  }
  return slot.waiting;
}

HtmlViewportSync *take(TabType tab) {
  Slot &slot = slotOf(tab);
  HtmlViewportSync *sync = slot.waiting;
  slot.waiting = nullptr;
  ++slot.out;
  if (sync)
    slot.visible->setValue(true);
  return sync;
}

void giveBack(TabType tab, HtmlViewportSync *sync) {
  Slot &slot = slotOf(tab);
  slot.out = std::max(0, slot.out - 1);
  if (!sync)
    return;
  slot.visible->setValue(false);
  if (!slot.holder || slot.waiting) {
    delete sync;
    return;
  }
  sync->hide();
  sync->setParent(slot.holder);
  sync->retarget(blank(tab));
  slot.waiting = sync;
}

ValueNotifier<bool> &visible(TabType tab) {
  return *slotOf(tab).visible;
}

} // namespace zarizo::MailViewportSlots
