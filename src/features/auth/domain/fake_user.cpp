/*
 * Builds the placeholder user on first read and hands out the same object until a reset. A mutex
 * guards the slot, and the reset is registered with the sample data at program start.
 */
#include "features/auth/domain/fake_user.h"

#include "features/common/sample/sample_state.h"
#include "platform/async/clock.h"

#include <mutex>

namespace zarizo {

namespace {
// A function-local static exists from its first use, so code running during static initialisation
// can call this in any order.
std::mutex &fakeUserMutex() {
  static std::mutex mutex;
  return mutex;
}
std::optional<UserEntity> &fakeUserSlot() {
  static std::optional<UserEntity> slot;
  return slot;
}

UserEntity makeFakeUser() {
  UserEntity user;
  user.id = QString::fromLatin1(UserEntity::fakeUserId);
  user.name = QString::fromLatin1(SampleIdentity::userName);
  user.email = QString::fromLatin1(SampleIdentity::userEmail);
  const QDateTime now = Clock::instance().now();
  user.createdAt = now;
  user.updatedAt = now;
  user.mailColors = QMap<QString, QString>{
      {QString::fromLatin1(SampleIdentity::userEmail), QStringLiteral("#f44336")},
      {QString::fromLatin1(SampleIdentity::microsoftEmail), QStringLiteral("#009688")},
  };
  user.userTutorialDoneList =
      QList<UserTutorialType>(allUserTutorialTypes.begin(), allUserTutorialTypes.end());
  return user;
}
} // namespace

namespace {
// The sample reset forgets the placeholder user too.
const bool resetWithSamples = [] {
  sample_testing::addSampleReset(&sample_testing::resetFakeUser);
  return true;
}();
} // namespace

// makeFakeUser() runs with the lock held and must not call back into fakeUser(), which would
// deadlock. The reference is used after the lock is released and is valid until resetFakeUser().
const UserEntity &fakeUser() {
  std::lock_guard lock(fakeUserMutex());
  auto &slot = fakeUserSlot();
  if (!slot)
    slot = makeFakeUser();
  return *slot;
}

void sample_testing::resetFakeUser() {
  std::lock_guard lock(fakeUserMutex());
  fakeUserSlot().reset();
}

} // namespace zarizo
