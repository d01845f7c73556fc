#pragma once

namespace zarizo::chat_tour {

// The guided tour's steps in the chat tab, and the sample conversation and
// message they show (part of the signed-out sample workspace).
inline constexpr const char *tabStep = "chatTabGuideKey";
inline constexpr const char *createTaskStep = "chatCreateTaskGuideKey";
inline constexpr const char *channelId = "C1001";
inline constexpr const char *messageTs = "1757159820.000717";

} // namespace zarizo::chat_tour
