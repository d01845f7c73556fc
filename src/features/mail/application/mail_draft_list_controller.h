#pragma once

#include "features/mail/domain/mail_entity.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

namespace zarizo {

// The drafts put aside in the compose area, newest first; empty at start.
class MailDraftListController : public Notifier<AsyncValue<QList<MailEntity>>> {
public:
  MailDraftListController() : Notifier(AsyncValue<QList<MailEntity>>::data({})) {}

  QList<MailEntity> drafts() const;
  void add(const MailEntity &draft);
  // Every draft with the same key: the draft id, else the thread id, else
  // the message id.
  void remove(const MailEntity &draft);
  // Only when that very draft object is still listed.
  void replace(const MailEntity &old, const MailEntity &draft);
  void clear();
};

extern const Provider<MailDraftListController> mailDraftListControllerProvider;

} // namespace zarizo
