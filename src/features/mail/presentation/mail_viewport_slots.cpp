#include "features/mail/presentation/mail_viewport_slots.h"

#include "features/mail/presentation/html_viewport_sync.h"

#include <QPointer>

#include <map>
#include <memory>

namespace zarizo::MailViewportSlots {
namespace {

struct Slot {
  QPointer<QWidget> holder;
  QPointer<HtmlViewportSync> waiting;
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
  if (!slot.waiting) {
    slot.waiting = new HtmlViewportSync(blank(tab), holder);
    slot.waiting->hide();
  }
  return slot.waiting;
}

HtmlViewportSync *take(TabType tab) {
  Slot &slot = slotOf(tab);
  HtmlViewportSync *sync = slot.waiting;
  slot.waiting = nullptr;
  if (sync)
    slot.visible->setValue(true);
  return sync;
}

void giveBack(TabType tab, HtmlViewportSync *sync) {
  if (!sync)
    return;
  Slot &slot = slotOf(tab);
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
