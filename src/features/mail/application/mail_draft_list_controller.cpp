/*
 * Holds the put-aside drafts as one list in the notifier's state: an edit copies that list,
 * changes the copy and publishes it whole through setState.
 */
#include "features/mail/application/mail_draft_list_controller.h"

namespace zarizo {

QList<MailEntity> MailDraftListController::drafts() const {
  // A state without a value reads as an empty list, so the edits below need no null check of their
  // own.
  const QList<MailEntity> *list = state().valueOrNull();
  return list ? *list : QList<MailEntity>();
}

void MailDraftListController::add(const MailEntity &draft) {
  QList<MailEntity> next{draft};
  next << drafts();
  setState(AsyncValue<QList<MailEntity>>::data(next));
}

void MailDraftListController::remove(const MailEntity &draft) {
  const std::optional<QString> key = draft.uniqueId();
  QList<MailEntity> next = drafts();
  next.removeIf([&](const MailEntity &d) { return d.uniqueId() == key; });
  setState(AsyncValue<QList<MailEntity>>::data(next));
}

void MailDraftListController::replace(const MailEntity &old, const MailEntity &draft) {
  QList<MailEntity> next = drafts();
  // A draft no longer listed gives -1; returning then avoids indexing next[-1] and publishes
  // nothing.
  const qsizetype at = next.indexOf(old);
  if (at < 0)
    return;
  next[at] = draft;
  setState(AsyncValue<QList<MailEntity>>::data(next));
}

void MailDraftListController::clear() {
  setState(AsyncValue<QList<MailEntity>>::data({}));
}

const Provider<MailDraftListController> mailDraftListControllerProvider(
    "mailDraftListControllerProvider", [](Ref &) { return std::make_shared<MailDraftListController>(); },
    true);

} // namespace zarizo
