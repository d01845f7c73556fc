#pragma once

#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace zarizo {

// Owns the current provider container and replaces it on every change of
// the signed-in flag. While a new container is being built the old one stays
// current; when several changes overlap, the container built for the latest
// value wins and every other one is disposed exactly once. A replaced
// container is retired (disposed) only after the host drew a frame with its
// successor. The first container is made for the session the start reads:
// a change while it is being built is its own (the kept session read), and
// it stands for the flag as it is when it is ready.
class ContainerSwitcher : public QObject {
  Q_OBJECT
public:
  using Factory = std::function<QCoro::Task<std::shared_ptr<ProviderContainer>>()>;

  ContainerSwitcher(bool signedIn, Factory first, Factory next, QObject *parent = nullptr);
  ~ContainerSwitcher() override;

  void start();
  void onSignedInChanged(bool signedIn);

  std::shared_ptr<ProviderContainer> current() const { return current_; }
  // Disposes the containers replaced so far (the host calls this after the
  // frame drawn with the new one).
  void retireReplaced();
  bool hasReplaced() const { return !replaced_.empty(); }

Q_SIGNALS:
  void currentChanged();
  void buildFailed(const QString &message);

private:
  QCoro::Task<void> build(Factory factory, std::uint64_t generation);

  bool signedIn_;
  Factory first_;
  Factory next_;
  std::uint64_t generation_ = 0;
  bool firstPending_ = false;
  std::shared_ptr<ProviderContainer> current_;
  std::vector<std::shared_ptr<ProviderContainer>> replaced_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zarizo
