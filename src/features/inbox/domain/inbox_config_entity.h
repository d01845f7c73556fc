#pragma once

#include "features/common/domain/record_json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zarizo {

// The state of one inbox item shared across the user's devices (one row of
// the backend table "inbox_config").
struct InboxConfigEntity {
  QString id;
  QString userId;
  QDateTime dateTime;
  std::optional<bool> isRead = {};
  std::optional<bool> isDeleted = {};
  std::optional<bool> isTask = {};
  std::optional<QDateTime> updatedAt = {};
  // In memory only: the inbox item whose state a screen just changed.
  std::optional<QString> inboxUniqueId = {};

  struct Changes {
    std::optional<QDateTime> dateTime = {};
    std::optional<bool> isRead = {};
    std::optional<bool> isDeleted = {};
    std::optional<bool> isTask = {};
    std::optional<QDateTime> updatedAt = {};
    std::optional<QString> inboxUniqueId = {};
  };
  InboxConfigEntity copyWith(const Changes &changes) const;

  // Dates as UTC text with "Z".
  OrderedJson toJson() const;
  // Throws RecordFormatError; dates come back in local time.
  static InboxConfigEntity fromJson(const OrderedJson &json);

  bool operator==(const InboxConfigEntity &other) const;
};

} // namespace zarizo
