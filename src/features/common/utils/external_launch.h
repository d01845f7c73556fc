#pragma once

#include <QString>

#include <optional>

namespace QCoro {
template <typename T> class Task;
}

namespace zarizo::Utils {

// Whether a link may leave the application: http and https links with a
// host, and mailto links. Anything else (file:, javascript:, custom
// schemes) stays closed, because links come from mails and chats.
bool isExternallyOpenableUrl(const QString &url);

// Opens the link in the user's browser or mail program without waiting for
// it; false for nothing or a link that may not or cannot be opened.
bool launchUrlExternal(const std::optional<QString> &url);

// Opens the user community's chat invitation page (the deployment's
// "slackCommunityUrl") without waiting and logs "join_community".
void launchSlackCommunity();

// True unless the processor brand names Intel (an empty brand counts as
// Apple silicon).
bool isAppleSiliconBrand(const QString &brand);
// Reads the brand through "sysctl -n machdep.cpu.brand_string"; where that
// command does not exist the answer is true.
QCoro::Task<bool> isAppleSilicon();

} // namespace zarizo::Utils
