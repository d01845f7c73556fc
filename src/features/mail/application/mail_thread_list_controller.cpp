#include "features/mail/application/mail_thread_list_controller.h"

#include "config/core/global_notifiers.h"
#include "features/preference/application/local_pref_controller.h"

#include <QSet>

#include <algorithm>

namespace zarizo {

namespace {
Failure noPreferences() {
  return Failure::unauthorized(StackTrace::current(),
                               QStringLiteral("The device preferences are not loaded"));
}

std::optional<QString> messageIdOf(const MailEntity &mail) {
  return mail.id();
}
} // namespace

const Provider<MailSelectedNotifier> mailSelectedProvider("mailSelectedProvider", [](Ref &) {
  return std::make_shared<MailSelectedNotifier>(MailSelectedMap{{TabType::mail, MailSelectedEntity{}}});
});

ValueNotifier<std::optional<bool>> &mailThreadLoadingListener() {
  static ValueNotifier<std::optional<bool>> flag(std::nullopt);
  return flag;
}

ValueNotifier<std::optional<bool>> &mailThreadSuccessListener() {
  static ValueNotifier<std::optional<bool>> flag(std::nullopt);
  return flag;
}

MailThreadListEnv MailThreadListEnv::withDefaults(MailThreadListEnv env, ContainerRef container) {
  if (!env.preferences)
    env.preferences = [container]() -> std::optional<LocalPrefEntity> {
      // Only a preference controller that already exists: reading it here
      // must not start one.
      auto prefs = container.readIfExists(localPrefControllerProvider);
      if (const LocalPrefEntity *p = prefs ? prefs->current() : nullptr)
        return *p;
      return std::nullopt;
    };
  if (!env.signedIn)
    env.signedIn = [] { return isSignedIn(); };
  if (!env.sampleEdits)
    env.sampleEdits =
        container ? container.read(sampleMailEditsProvider) : std::make_shared<SampleMailEdits>();
  return env;
}

MailThreadListController::MailThreadListController(std::shared_ptr<MailRepository> repository, TabType tab,
                                                   std::shared_ptr<MailSelectedNotifier> selection,
                                                   MailThreadListEnv env)
    : Notifier<MailThreadState>(MailThreadState::data({})), repository_(std::move(repository)), tab_(tab),
      selection_(std::move(selection)), env_(MailThreadListEnv::withDefaults(std::move(env), nullptr)) {
  build();
  // Only a new thread id in this tab starts over; other selection changes
  // leave the shown thread alone.
  watching_ = selection_->listen([this](const MailSelectedMap &previous, const MailSelectedMap &next) {
    const auto idIn = [this](const MailSelectedMap &map) -> std::optional<QString> {
      const auto it = map.find(tab_);
      return it == map.end() ? std::nullopt : it->second.threadId;
    };
    if (idIn(previous) != idIn(next))
      build();
  });
}

MailThreadListController::~MailThreadListController() {
  *alive_ = false;
}

QList<MailEntity> MailThreadListController::mails() const {
  const QList<MailEntity> *list = state().valueOrNull();
  return list ? *list : QList<MailEntity>();
}

void MailThreadListController::build() {
  const MailSelectedMap &map = selection_->state();
  const auto it = map.find(tab_);
  const MailSelectedEntity selected = it == map.end() ? MailSelectedEntity{} : it->second;
  threadId_ = selected.threadId;
  hostEmail_ = selected.hostEmail;
  labelId_ = selected.labelId;
  type_ = selected.type;
  signedIn_ = env_.signedIn();
  updateState(selected.threads ? *selected.threads : QList<MailEntity>());
  if (signedIn_) {
    // Not awaited: the answer checks the selection it was asked for.
    [](MailThreadListController *self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
      auto loading = self->loadThread();
      co_await std::move(loading);
      Q_UNUSED(alive);
    }(this, alive_);
  } else if (threadId_ && type_) {
    // A thread that is not in the sample set keeps what the list knew of it.
    const QList<MailEntity> sample =
        sampleThread(*type_, *threadId_, hostEmail_.value_or(QString()), env_.sampleEdits.get());
    if (!sample.isEmpty())
      updateState(sample);
  }
}

QList<MailEntity> MailThreadListController::arranged(const QList<MailEntity> &mails, const QDateTime &now) {
  QList<MailEntity> out;
  QSet<QString> seen;
  for (const MailEntity &mail : mails) {
    const std::optional<QString> id = messageIdOf(mail);
    if (id) {
      if (seen.contains(*id))
        continue;
      seen.insert(*id);
    }
    out << mail;
  }
  const MailDateShift shift = MailDateShift::current();
  std::stable_sort(out.begin(), out.end(), [&now, &shift](const MailEntity &a, const MailEntity &b) {
    return a.date(shift).value_or(now) < b.date(shift).value_or(now);
  });
  return out;
}

void MailThreadListController::updateState(const QList<MailEntity> &mails) {
  setState(MailThreadState::data(arranged(mails, QDateTime::currentDateTime())));
}

QCoro::Task<Result<Unit>> MailThreadListController::loadThread() {
  if (!threadId_ || !type_ || !hostEmail_)
    co_return Unit{};
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return noPreferences();
  mailThreadSuccessListener().setValue(std::nullopt);
  mailThreadLoadingListener().setValue(true);
  const std::optional<QString> threadId = threadId_;
  const std::optional<QString> hostEmail = hostEmail_;
  const std::optional<MailEntityType> type = type_;
  std::shared_ptr<bool> alive = alive_;
  const int asked = ++asks_;
  asking_ = true;
  editsWhileAsking_.clear();
  auto fetching = repository_->fetchThreads(hostEmail, labelId_, *pref, *threadId, *type);
  Result<QList<MailEntity>> thread = co_await std::move(fetching);
  if (!*alive || threadId_ != threadId || hostEmail_ != hostEmail || type_ != type)
    co_return Unit{};
  const QList<LabelEdit> edits = editsWhileAsking_;
  if (asked == asks_) {
    asking_ = false;
    editsWhileAsking_.clear();
  }
  mailThreadLoadingListener().setValue(false);
  if (!thread) {
    mailThreadSuccessListener().setValue(false);
    co_return thread.failure();
  }
  mailThreadSuccessListener().setValue(true);
  QList<MailEntity> mails = thread.value();
  for (const LabelEdit &edit : edits)
    mails = edit.appliedTo(mails);
  updateState(mails);
  co_return Unit{};
}

Result<Unit> MailThreadListController::edit(const QStringList &threadIds, const QString &label, bool add) {
  if (!env_.preferences())
    return noPreferences();
  if (add)
    addLabelsLocal(threadIds, {label});
  else
    removeLabelsLocal(threadIds, {label});
  return Unit{};
}

Result<Unit> MailThreadListController::deleteThread() {
  if (!env_.preferences())
    return noPreferences();
  updateState({});
  return Unit{};
}

QList<MailEntity> MailThreadListController::LabelEdit::appliedTo(const QList<MailEntity> &mails) const {
  QList<MailEntity> next;
  for (const MailEntity &mail : mails) {
    QStringList labels = mail.labelIds().value_or(QStringList());
    labels.removeIf([&](const QString &l) { return labelIds.contains(l); });
    if (add)
      labels << labelIds;
    labels.sort();
    MailEntityChanges changes;
    changes.labelIds = labels;
    next << mail.copyWith(changes);
  }
  return next;
}

void MailThreadListController::relabel(const QStringList &threadIds, LabelEdit edit) {
  if (!threadId_ || !threadIds.contains(*threadId_))
    return;
  // An answer on its way was read before this edit reached the account:
  // it gets the edit too.
  if (asking_)
    editsWhileAsking_ << edit;
  updateState(edit.appliedTo(mails()));
}

void MailThreadListController::addLabelsLocal(const QStringList &threadIds, const QStringList &labelIds) {
  relabel(threadIds, {labelIds, true});
}

void MailThreadListController::removeLabelsLocal(const QStringList &threadIds, const QStringList &labelIds) {
  relabel(threadIds, {labelIds, false});
}

void MailThreadListController::addMailLocal(const MailEntity &mail) {
  const QList<MailEntity> current = mails();
  const std::optional<QString> shown = current.isEmpty() ? std::nullopt : current.first().threadId();
  if (shown != mail.threadId())
    return;
  if (!signedIn_ && type_ && threadId_) {
    // Signed out, a sent mail is filed with the sample thread: shown as
    // filed, so the thread reads the same when it is opened again.
    const QList<MailEntity> sample =
        sampleThread(*type_, *threadId_, hostEmail_.value_or(QString()), env_.sampleEdits.get());
    const auto filed = [&](const MailEntity &m) {
      return m.hostEmail() == mail.hostEmail() && m.id() == mail.id();
    };
    if (std::any_of(sample.cbegin(), sample.cend(), filed)) {
      updateState(sample);
      return;
    }
  }
  updateState(QList<MailEntity>(current) << mail);
}

void MailThreadListController::removeMailLocal(const QString &messageId) {
  QList<MailEntity> current = mails();
  const auto it = std::find_if(current.begin(), current.end(),
                               [&](const MailEntity &m) { return messageIdOf(m) == messageId; });
  if (it == current.end())
    return;
  current.erase(it);
  updateState(current);
}

QCoro::Task<Result<QMap<QString, std::optional<QByteArray>>>>
MailThreadListController::fetchAttachments(QStringList attachmentIds, MailEntity mail) {
  using Map = QMap<QString, std::optional<QByteArray>>;
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return noPreferences();
  if (!signedIn_)
    co_return sampleAttachments(attachmentIds);
  auto fetching = repository_->fetchAttachments(attachmentIds, mail.hostEmail(),
                                                mail.id().value_or(QString()), *pref, mail.type());
  Result<Map> bytes = co_await std::move(fetching);
  co_return bytes ? bytes.value() : Map();
}

const Family<MailThreadListController, TabType> mailThreadListControllerProvider(
    "mailThreadListControllerProvider",
    [](Ref &ref, const TabType &tab) {
      MailThreadListEnv env = MailThreadListEnv::withDefaults({}, &ref.container());
      return std::make_shared<MailThreadListController>(ref.read(mailRepositoryProvider), tab,
                                                        ref.read(mailSelectedProvider), std::move(env));
    },
    true);

} // namespace zarizo
