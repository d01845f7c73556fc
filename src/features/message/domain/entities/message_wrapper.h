#pragma once

#include "platform/json/json.h"
#include "platform/json/json_view.h"

#include <QHash>

#include <memory>
#include <utility>

namespace zarizo {

// The provider tag of the chat wrappers; Slack is the one chat provider.
enum class MessageProviderType { slack };

// A provider-neutral chat record around one Slack record. Copies share the
// payload and two wrappers are equal only when they share it: the lists and
// controllers compare them by identity, never field by field.
template <class Payload> class MessageWrapper {
public:
  explicit MessageWrapper(Payload payload) : payload_(std::make_shared<const Payload>(std::move(payload))) {}

  const Payload &payload() const { return *payload_; }
  MessageProviderType type() const { return MessageProviderType::slack; }
  const void *identity() const { return payload_.get(); }

protected:
  std::shared_ptr<const Payload> payload_;
};

namespace wrapper {
// {tagKey: "slack", payloadKey: payload}.
Json write(const char *tagKey, const char *payloadKey, const Json &payload);
// As above, taking a payload built for it without copying it.
Json write(const char *tagKey, const char *payloadKey, Json &&payload);
// The payload object under payloadKey; the tag is not checked (every tag
// reads as slack), the payload must be an object.
const Json &payloadOf(const Json &json, const char *payloadKey);
JsonView payloadOf(const JsonView &json, const char *payloadKey);
} // namespace wrapper

} // namespace zarizo
