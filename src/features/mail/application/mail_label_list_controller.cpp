/*
 * Keeps a map from account to labels with total and unread counters, and moves the counters as
 * mails are acted on. Signed in, start launches load, which publishes the cached labels with
 * zeroed counters and then the accounts' answer; signed out, the map is built from the sample
 * mailbox. A counter edit is a rule from (account, label) to a label, which editCounters applies
 * to the whole map. Loads and edits share queue_, so one finishes before the next reads the state.
 * Their results go out through updateState, which also publishes the process-wide snapshot and,
 * signed in, writes the cache.
 */
#include "features/mail/application/mail_label_list_controller.h"

#include "config/core/global_notifiers.h"
#include "features/auth/application/auth_controller.h"
#include "features/mail/application/mail_sample.h"
#include "features/preference/application/local_pref_controller.h"

namespace zarizo {

namespace {

Failure prefsMissing() {
  return Failure::unauthorized(StackTrace::current(),
                               QStringLiteral("The device preferences are not loaded"));
}

// The counters are signed and not clamped here: a local edit may take one below zero, and
// load(true) later adds that negative rest to the account's own number.
MailLabelEntity counted(const MailLabelEntity &label, qint64 total, qint64 unread) {
  MailLabelCounters counters;
  counters.messagesTotal = total;
  counters.messagesUnread = unread;
  return label.copyWith(counters);
}

int unreadIn(const QList<MailEntity> &mails) {
  return int(std::count_if(mails.cbegin(), mails.cend(), [](const MailEntity &m) { return m.isUnread(); }));
}

// A mail without a label list counts as having no labels.
bool ownLabel(const MailEntity &mail, const QString &label) {
  return mail.labelIds().value_or(QStringList()).contains(label);
}

// The general label and mail edits below skip this id. Its counter is moved by addDraft and
// removeDraft, so a draft reported through both ways is counted once.
const QString draftId = QStringLiteral("DRAFT");

} // namespace

// Has three states: unset until the first load, true while a load runs, false once the accounts
// have answered or failed. The function-local static makes it one flag for the process, and it
// outlives any controller.
ValueNotifier<std::optional<bool>> &mailLabelLoadingListener() {
  static ValueNotifier<std::optional<bool>> flag(std::nullopt);
  return flag;
}

// Goes back to unset when a load begins, so that the last result is not taken for the running one;
// then true or false with the accounts' answer. A failed cache read does not touch it.
ValueNotifier<std::optional<bool>> &mailLabelSuccessListener() {
  static ValueNotifier<std::optional<bool>> flag(std::nullopt);
  return flag;
}

// Fills just the functions left empty. The provider passes an env already filled from its
// container, so the constructor's second call, made with a null container, changes nothing in it.
MailLabelListEnv MailLabelListEnv::withDefaults(MailLabelListEnv env, ContainerRef container) {
  if (!env.preferences)
    env.preferences = [container]() -> std::optional<LocalPrefEntity> {
      auto prefs = container.readIfExists(localPrefControllerProvider);
      if (const LocalPrefEntity *p = prefs ? prefs->current() : nullptr)
        return *p;
      return std::nullopt;
    };
  if (!env.signedIn)
    env.signedIn = [] { return isSignedIn(); };
  return env;
}

QList<MailLabelEntity> MailLabelListController::commonLabels(OAuthType type) {
  QList<MailLabelEntity> out;
  for (CommonMailLabels common : allCommonMailLabels()) {
    // "all" is left out, so it gets neither a row nor a counter in the signed-out map.
    if (common == CommonMailLabels::all)
      continue;
    if (type == OAuthType::microsoft) {
      OutlookMailLabel folder;
      folder.id = commonMailLabelId(common);
      folder.displayName = commonMailLabelTitle(common);
      // The well-known name is set just where the Microsoft id differs from the common one; for
      // the others it stays unset.
      if (commonMailLabelMsId(common) != commonMailLabelId(common))
        folder.wellKnownName = commonMailLabelMsId(common);
      folder.totalItemCount = 0;
      folder.unreadItemCount = 0;
      out << MailLabelEntity(std::nullopt, folder);
    } else {
      GmailLabel label;
      label.id = commonMailLabelId(common);
      label.name = commonMailLabelTitle(common);
      label.type = QStringLiteral("system");
      label.messagesTotal = 0;
      label.messagesUnread = 0;
      out << MailLabelEntity(label, std::nullopt);
    }
  }
  return out;
}

MailLabelListController::MailLabelListController(std::shared_ptr<MailRepository> repository,
                                                 MailLabelListEnv env)
    : Notifier<MailLabelState>(MailLabelState::data({})), repository_(std::move(repository)),
      env_(MailLabelListEnv::withDefaults(std::move(env), nullptr)) {
  // The base class already holds an empty map here, so the first start is told not to clear and
  // publish it again.
  start(env_.signedIn(), true);
}

void MailLabelListController::rebuild(bool signedIn) {
  start(signedIn, false);
}

// Signed in, this returns while the load still runs; signed out, the sample labels are in place
// when it returns. signedIn_ must be set first, since load returns early without it and
// updateState decides by it whether to cache.
void MailLabelListController::start(bool signedIn, bool initial) {
  signedIn_ = signedIn;
  if (signedIn_) {
    // A rebuild has to drop the labels of the earlier sign-in state at once, from the state and
    // from the published snapshot, because the load may take a while to replace them.
    if (!initial) {
      // Not through updateState: an empty map is nothing to cache.
      setState(MailLabelState::data({}));
      publishMailLabels({});
    }
    // Starts the load without waiting for it. The controller is passed as an argument and not
    // captured: arguments are copied into the coroutine's frame, while captures would die with the
    // temporary lambda at the end of this statement.
    [](MailLabelListController *self) -> QCoro::Task<void> {
      auto loading = self->load();
      co_await std::move(loading);
    }(this);
    return;
  }
  MailLabelMap sample;
  // Keyed by label id, then by account e-mail. One call of sampleMailCounts serves every account,
  // so two accounts with the same label need a single count of the mailbox.
  QHash<QString, QMap<QString, SampleMailCount>> counts;
  if (const std::optional<LocalPrefEntity> pref = env_.preferences())
    for (const OAuthEntity &account : pref->mailOAuths.value_or(QList<OAuthEntity>()))
      if (account.type == OAuthType::google || account.type == OAuthType::microsoft) {
        // The counters say what the sample mailbox holds: its unread mails
        // are counted as an account's would be.
        QList<MailLabelEntity> labels;
        for (const MailLabelEntity &label : commonLabels(account.type)) {
          const QString id = label.id().value_or(QString());
          if (!counts.contains(id))
            counts.insert(id, sampleMailCounts(id));
          // An account with no sample mails under this label is missing from the inner map;
          // value() then gives a default SampleMailCount.
          const SampleMailCount count = counts.value(id).value(account.email);
          labels << counted(label, count.total, count.unread);
        }
        sample.insert(account.email, labels);
      }
  updateState(sample);
}

MailLabelMap MailLabelListController::labels() const {
  const MailLabelMap *map = state().valueOrNull();
  return map ? *map : MailLabelMap();
}

// The state and the published snapshot are set together, so readers of either see the same labels.
// The cache is written just when signed in, which keeps the sample labels out of it.
void MailLabelListController::updateState(const MailLabelMap &labels) {
  setState(MailLabelState::data(labels));
  publishMailLabels(labels);
  if (signedIn_) {
    // Not waited for: the cache is a convenience for the next start.
    [](std::shared_ptr<MailRepository> repository, MailLabelMap map) -> QCoro::Task<void> {
      auto writing = repository->cacheLabels(std::move(map));
      co_await std::move(writing);
    }(repository_, labels);
  }
}

// Runs as one task of the queue: cached labels first, then the accounts. It gives Unit when signed
// out or when the controller is gone, and a failure when the preferences are missing or the
// accounts' fetch fails; in that last case the zeroed cached labels stay shown.
QCoro::Task<Result<Unit>> MailLabelListController::load(bool mergeNegativeBadge) {
  if (!signedIn_)
    co_return Unit{};
  // The flag is shared with the destructor and survives the controller. After each wait it must be
  // looked at before a member is touched, because the controller may have been destroyed in the
  // meantime.
  std::shared_ptr<bool> alive = alive_;
  auto running = queue_.run<Result<Unit>>([this, alive, mergeNegativeBadge]() -> QCoro::Task<Result<Unit>> {
    if (!*alive)
      co_return Unit{};
    // Read inside the task and not when load is called, so a load that waited behind others works
    // with the preferences of the moment it starts.
    const std::optional<LocalPrefEntity> pref = env_.preferences();
    if (!pref)
      co_return prefsMissing();
    mailLabelSuccessListener().setValue(std::nullopt);
    mailLabelLoadingListener().setValue(true);
    // The second argument asks for the cached labels. A failure here is passed over, as the fetch
    // below does not depend on it.
    auto caching = repository_->fetchLabels(*pref, true);
    Result<MailLabelMap> cached = co_await std::move(caching);
    if (!*alive)
      co_return Unit{};
    if (cached) {
      // Counters from the last run are stale; only names show until the
      // accounts answer.
      MailLabelMap zeroed;
      for (auto it = cached.value().cbegin(); it != cached.value().cend(); ++it) {
        QList<MailLabelEntity> list;
        for (const MailLabelEntity &label : it.value())
          list << counted(label, 0, 0);
        zeroed.insert(it.key(), list);
      }
      updateState(zeroed);
    }
    auto fetching = repository_->fetchLabels(*pref);
    Result<MailLabelMap> fresh = co_await std::move(fetching);
    if (!*alive)
      co_return Unit{};
    mailLabelLoadingListener().setValue(false);
    if (!fresh) {
      mailLabelSuccessListener().setValue(false);
      co_return fresh.failure();
    }
    mailLabelSuccessListener().setValue(true);
    MailLabelMap next = fresh.value();
    // Keeps local decrements the account may not know yet. A shown unread of -2 and a fresh 5 give
    // 3; a shown 4 and a fresh 5 give 5, because just negative counters are carried over. The same
    // holds for the total.
    if (mergeNegativeBadge) {
      // Read after the fetch. Edits wait in the queue meanwhile, so this is the map the cached
      // pass published, or the earlier one when the cache could not be read.
      const MailLabelMap shown = labels();
      for (auto it = next.begin(); it != next.end(); ++it)
        for (MailLabelEntity &label : it.value())
          for (const MailLabelEntity &old : shown.value(it.key())) {
            if (old.id() != label.id())
              continue;
            MailLabelCounters counters;
            counters.messagesTotal = label.total() + (old.total() < 0 ? old.total() : 0);
            counters.messagesUnread = label.unread() + (old.unread() < 0 ? old.unread() : 0);
            counters.wellKnownName = old.wellKnownName();
            label = label.copyWith(counters);
            break;
          }
    }
    updateState(next);
    co_return Unit{};
  });
  co_return co_await std::move(running);
}

// Applies the rule to each label of each account and publishes the result as a new map. It waits
// its turn in the queue, so the rule sees the labels left by the loads and edits asked for
// earlier, not those shown when the user acted.
QCoro::Task<void> MailLabelListController::editCounters(Rule rule) {
  std::shared_ptr<bool> alive = alive_;
  auto running = queue_.run<Unit>([this, alive, rule = std::move(rule)]() -> QCoro::Task<Unit> {
    // Without a value there are no counters to move, and publishing an empty map would overwrite
    // the cached labels.
    if (!*alive || !state().hasValue())
      co_return Unit{};
    MailLabelMap next;
    const MailLabelMap current = labels();
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
      QList<MailLabelEntity> list;
      for (const MailLabelEntity &label : it.value())
        list << rule(it.key(), label);
      next.insert(it.key(), list);
    }
    updateState(next);
    co_return Unit{};
  });
  co_await std::move(running);
}

namespace {
// A rule that changes one label of the accounts with mails.
template <class F>
std::function<MailLabelEntity(const QString &, const MailLabelEntity &)>
onLabelOfAccountsWith(const QList<MailEntity> &mails, const QString &labelId, F change) {
  // The mails are captured by value, since the rule runs later from the queue. An account without
  // mails in the list, or a label with another id, comes back unchanged; otherwise change gets the
  // label, the number of the account's mails and how many of them are unread.
  return [mails, labelId, change](const QString &email, const MailLabelEntity &label) {
    const QList<MailEntity> own = mailsOfAccount(mails, email);
    if (own.isEmpty() || label.id() != labelId)
      return label;
    return change(label, int(own.size()), unreadIn(own));
  };
}
} // namespace

QCoro::Task<void> MailLabelListController::readInbox(QList<MailEntity> mails,
                                                     std::optional<int> unreadCount) {
  // With 7 unread and three mails of which two are unread, the counter goes to 5. A given
  // unreadCount replaces the two: with 1 it goes to 6.
  return editCounters(onLabelOfAccountsWith(
      mails, QStringLiteral("INBOX"), [unreadCount](const MailLabelEntity &l, int, int u) {
        return counted(l, l.total(), l.unread() - (unreadCount ? *unreadCount : u));
      }));
}

QCoro::Task<void> MailLabelListController::unreadInbox(QList<MailEntity> mails) {
  return editCounters(
      onLabelOfAccountsWith(mails, QStringLiteral("INBOX"), [](const MailLabelEntity &l, int, int u) {
        return counted(l, l.total(), l.unread() + u);
      }));
}

QCoro::Task<void> MailLabelListController::markedUnreadInbox(QList<MailEntity> mails, bool takenBack) {
  // Of five mails with two unread, three were read: the counter rises by 3, or falls by 3 when
  // taken back. The mails must be passed as they were before the change in both calls, otherwise
  // the two do not cancel out.
  return editCounters(onLabelOfAccountsWith(
      mails, QStringLiteral("INBOX"), [takenBack](const MailLabelEntity &l, int n, int u) {
        const int wereRead = n - u;
        return counted(l, l.total(), l.unread() + (takenBack ? -wereRead : wereRead));
      }));
}

QCoro::Task<void> MailLabelListController::spamLabel(QList<MailEntity> mails) {
  // Both counters move, as the mails arrive under the label with their unread state. Only "SPAM"
  // changes here; the inbox counter needs its own call.
  return editCounters(
      onLabelOfAccountsWith(mails, QStringLiteral("SPAM"), [](const MailLabelEntity &l, int n, int u) {
        return counted(l, l.total() + n, l.unread() + u);
      }));
}

QCoro::Task<void> MailLabelListController::unspamLabel(QList<MailEntity> mails) {
  return editCounters(
      onLabelOfAccountsWith(mails, QStringLiteral("SPAM"), [](const MailLabelEntity &l, int n, int u) {
        return counted(l, l.total() - n, l.unread() - u);
      }));
}

QCoro::Task<void> MailLabelListController::pinLabel(QList<MailEntity> mails) {
  // A star says nothing about reading, so only the total moves.
  return editCounters(
      onLabelOfAccountsWith(mails, QStringLiteral("STARRED"), [](const MailLabelEntity &l, int n, int) {
        return counted(l, l.total() + n, l.unread());
      }));
}

QCoro::Task<void> MailLabelListController::unpinLabel(QList<MailEntity> mails) {
  return editCounters(
      onLabelOfAccountsWith(mails, QStringLiteral("STARRED"), [](const MailLabelEntity &l, int n, int) {
        return counted(l, l.total() - n, l.unread());
      }));
}

QCoro::Task<void> MailLabelListController::addLabelsLocal(QList<MailEntity> mails, QStringList labelIds) {
  return editCounters([mails, labelIds](const QString &email, const MailLabelEntity &label) {
    const QList<MailEntity> own = mailsOfAccount(mails, email);
    const std::optional<QString> id = label.id();
    if (own.isEmpty() || !id || *id == draftId || !labelIds.contains(*id))
      return label;
    // The unread counter moves just when "UNREAD" is itself among the added labels. Four mails,
    // one of them unread: {X, UNREAD} gives X a total of +4 and an unread of +1; {X} alone leaves
    // unread as it is.
    const int unread = labelIds.contains(QStringLiteral("UNREAD")) ? unreadIn(own) : 0;
    return counted(label, label.total() + own.size(), label.unread() + unread);
  });
}

QCoro::Task<void> MailLabelListController::removeLabelsLocal(QList<MailEntity> mails, QStringList labelIds) {
  return editCounters([mails, labelIds](const QString &email, const MailLabelEntity &label) {
    const QList<MailEntity> own = mailsOfAccount(mails, email);
    const std::optional<QString> id = label.id();
    if (own.isEmpty() || !id || *id == draftId || !labelIds.contains(*id))
      return label;
    // Counts by the messages' own "UNREAD" label and not by isUnread, which addLabelsLocal uses.
    const qint64 unread = std::count_if(
        own.cbegin(), own.cend(), [](const MailEntity &m) { return ownLabel(m, QStringLiteral("UNREAD")); });
    return counted(label, label.total() - own.size(), label.unread() - unread);
  });
}

QCoro::Task<void> MailLabelListController::addMailLocal(QList<MailEntity> mails) {
  return editCounters([mails](const QString &email, const MailLabelEntity &label) {
    const QList<MailEntity> own = mailsOfAccount(mails, email);
    const std::optional<QString> id = label.id();
    if (own.isEmpty() || !id || *id == draftId ||
        std::none_of(mails.cbegin(), mails.cend(), [&](const MailEntity &m) { return ownLabel(m, *id); }))
      return label;
    // A counter below zero is lifted to zero before the mails are added: a total of -2 and three
    // new mails give 3, not 1.
    const qint64 total = own.size() + std::max<qint64>(label.total(), 0);
    const int u = unreadIn(mails);
    const qint64 unread =
        u > 0 ? unreadIn(own) + std::max<qint64>(label.unread(), 0) : std::max<qint64>(label.unread(), 0);
    return counted(label, total, unread);
  });
}

QCoro::Task<void> MailLabelListController::removeMailLocal(QList<TempMailEntity> mails) {
  return editCounters([mails](const QString &email, const MailLabelEntity &label) {
    const std::optional<QString> id = label.id();
    if (!id || *id == draftId || std::none_of(mails.cbegin(), mails.cend(), [&](const TempMailEntity &m) {
          return m.labelIds.contains(*id);
        }))
      return label;
    qint64 count = 0;
    qint64 unread = 0;
    for (const TempMailEntity &mail : mails)
      if (mail.hostEmail == email) {
        ++count;
        // A TempMailEntity is no full mail, so its unread state is read from the label ids noted
        // when it was made.
        if (mail.labelIds.contains(QStringLiteral("UNREAD")))
          ++unread;
      }
    if (count == 0)
      return label;
    return counted(label, label.total() - count, label.unread() - unread);
  });
}

QCoro::Task<void> MailLabelListController::addDraft(QString email) {
  // Only the total moves, by one, and only for this account's "DRAFT" label; the unread counter is
  // passed through.
  return editCounters([email](const QString &account, const MailLabelEntity &label) {
    return account == email && label.id() == draftId ? counted(label, label.total() + 1, label.unread())
                                                     : label;
  });
}

QCoro::Task<void> MailLabelListController::removeDraft(QString email) {
  return editCounters([email](const QString &account, const MailLabelEntity &label) {
    return account == email && label.id() == draftId ? counted(label, label.total() - 1, label.unread())
                                                     : label;
  });
}

QCoro::Task<void> MailLabelListController::clearLabel(std::optional<QString> email, QString labelId) {
  // Without an e-mail the label is cleared in every account that has it.
  return editCounters([email, labelId](const QString &account, const MailLabelEntity &label) {
    return (!email || account == *email) && label.id() == labelId ? counted(label, 0, 0) : label;
  });
}

// A failure comes back only for missing preferences. Signed out and a failing repository both give
// an empty optional, so the caller cannot tell these two apart.
QCoro::Task<Result<std::optional<QMap<QString, QString>>>>
MailLabelListController::attachMailChangeListener() {
  using R = Result<std::optional<QMap<QString, QString>>>;
  if (!env_.signedIn())
    co_return R(std::nullopt);
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return prefsMissing();
  auto attaching = repository_->attachMailChangeListener(*pref);
  Result<QMap<QString, QString>> watches = co_await std::move(attaching);
  if (!watches)
    co_return R(std::nullopt);
  co_return R(watches.value());
}

const Provider<MailLabelListController> mailLabelListControllerProvider(
    "mailLabelListControllerProvider",
    [](Ref &ref) {
      auto controller = std::make_shared<MailLabelListController>(
          ref.read(mailRepositoryProvider), MailLabelListEnv::withDefaults({}, &ref.container()));
      // The callbacks hold the controller weakly: a strong pointer in them would keep it alive for
      // as long as they are registered.
      std::weak_ptr<MailLabelListController> weak = controller;
      ref.listen(authControllerProvider, [weak](const UserEntity &previous, const UserEntity &next) {
        // Other changes of the user, with the same sign-in state, must not throw the loaded labels
        // away.
        if (previous.isSignedIn() == next.isSignedIn())
          return;
        if (auto alive = weak.lock())
          alive->rebuild(next.isSignedIn());
      });
      // The sample labels follow the connected accounts.
      const auto accounts = [](const AsyncValue<LocalPrefEntity> &value) {
        QList<std::pair<QString, OAuthType>> out;
        if (const LocalPrefEntity *pref = value.valueOrNull())
          for (const OAuthEntity &account : pref->mailOAuths.value_or(QList<OAuthEntity>()))
            out.append({account.email, account.type});
        return out;
      };
      ref.listen(localPrefControllerProvider, [weak, accounts](const AsyncValue<LocalPrefEntity> &previous,
                                                               const AsyncValue<LocalPrefEntity> &next) {
        auto alive = weak.lock();
        // Signed in, the labels come from load, so a change of accounts does not start over from
        // here.
        if (!alive || isSignedIn() || accounts(previous) == accounts(next))
          return;
        alive->rebuild(false);
      });
      return controller;
    },
    true);

} // namespace zarizo
