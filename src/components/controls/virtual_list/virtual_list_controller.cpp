/*
 * Passes an owner's calls to the one list attached at the moment; with none, moves do nothing and
 * the visible range is empty.
 */
#include "components/controls/virtual_list/virtual_list_controller.h"

namespace zarizo {

VirtualListController::VirtualListController(QObject *parent) : QObject(parent) {}

VirtualListController::~VirtualListController() {
  // The list must drop its pointer to this object before it goes.
  if (view_)
    view_->setController(nullptr);
}

void VirtualListController::attach(VirtualListView *view) {
  // One list at a time: a second list takes the controller over.
  if (view_ && view_ != view) {
    VirtualListView *previous = view_;
    // Cleared first, so the detach that setController calls back finds nothing to undo.
    view_ = nullptr;
    previous->setController(nullptr);
  }
  view_ = view;
}

void VirtualListController::detach(VirtualListView *view) {
  // A detach from a list other than the held one changes nothing.
  if (view_ == view)
    view_ = nullptr;
}

std::optional<VisibleRange> VirtualListController::visibleRange() const {
  return view_ ? view_->visibleRange() : std::nullopt;
}

void VirtualListController::jumpTo(int index, double alignment) {
  if (view_)
    view_->jumpTo(index, alignment);
}

void VirtualListController::scrollTo(int index, double alignment, int ms, QEasingCurve curve) {
  if (view_)
    view_->animateTo(index, alignment, ms, curve);
}

} // namespace zarizo

#include "moc_virtual_list_controller.cpp"
