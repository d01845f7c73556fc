#include "features/message/domain/entities/slack/slack_message_entity.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {
TEST(SlackRecords, Smoke) {
  EXPECT_TRUE(SlackMessageEntity::fromJson(Json::object()) == SlackMessageEntity{});
}
} // namespace
} // namespace zarizo
