#include "app/container_switcher.h"

#include "app/bootstrap.h"

#include <QLoggingCategory>

namespace zarizo {

Q_LOGGING_CATEGORY(lcContainer, "zarizo.container")

namespace {
void logBuildFailed(const char *what) {
  qCWarning(lcContainer).noquote() << "could not build a provider container:" << what;
}
} // namespace

ContainerSwitcher::ContainerSwitcher(bool signedIn, Factory first, Factory next, QObject *parent)
    : QObject(parent), signedIn_(signedIn), first_(std::move(first)), next_(std::move(next)) {}

ContainerSwitcher::~ContainerSwitcher() {
  *alive_ = false;
  retireReplaced();
  if (current_)
    current_->dispose();
}

void ContainerSwitcher::start() {
  firstPending_ = true;
  build(first_, generation_);
}

void ContainerSwitcher::onSignedInChanged(bool signedIn) {
  if (signedIn == signedIn_)
    return;
  signedIn_ = signedIn;
  if (firstPending_)
    return;
  build(next_, ++generation_);
}

QCoro::Task<void> ContainerSwitcher::build(Factory factory, std::uint64_t generation) {
  auto alive = alive_;
  std::shared_ptr<ProviderContainer> built;
  try {
    built = co_await factory();
  } catch (const std::exception &e) {
    if (*alive && generation == 0)
      firstPending_ = false;
    if (*alive) {
      if (!dynamic_cast<const StartupAborted *>(&e))
        logBuildFailed(e.what());
      Q_EMIT buildFailed(QString::fromUtf8(e.what()));
    }
    co_return;
  }
  if (*alive && generation == 0)
    firstPending_ = false;
  if (!built)
    co_return;
  if (!*alive || generation != generation_) {
    // Superseded by a later change (or the host is gone): nobody will use it.
    built->dispose();
    co_return;
  }
  if (current_)
    replaced_.push_back(current_);
  current_ = std::move(built);
  Q_EMIT currentChanged();
}

void ContainerSwitcher::retireReplaced() {
  auto replaced = std::move(replaced_);
  replaced_.clear();
  for (auto &container : replaced)
    container->dispose();
}

} // namespace zarizo

#include "moc_container_switcher.cpp"
