#pragma once

#include "features/auth/domain/user_entity.h"

namespace zarizo {

// The sample identity of the signed-out state. Every piece of sample data
// (mails, chats, connected accounts) refers to these addresses.
namespace SampleIdentity {
inline constexpr const char *userName = "Sam";
// The sample user's own address, also the sample Gmail and Slack account.
inline constexpr const char *userEmail = "sam@zarizo.example";
// The sample Microsoft (Outlook) account.
inline constexpr const char *microsoftEmail = "sam@outlook.example";
} // namespace SampleIdentity

// The placeholder user that stands for the signed-out state: id "fake", the
// sample name and address, both sample mail accounts coloured, every
// tutorial done. Made at its first read (its times are that moment's local
// time) and kept for the rest of the run.
const UserEntity &fakeUser();

namespace sample_testing {
// Forgets the placeholder so that the next read builds it again (tests).
void resetFakeUser();
} // namespace sample_testing

} // namespace zarizo
