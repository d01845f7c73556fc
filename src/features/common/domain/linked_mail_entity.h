#pragma once

#include "features/common/domain/entity_types.h"
#include "features/common/domain/record_json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarizo {

// A task's or an inbox item's pointer at one mail. The title and the
// sender's name are encrypted in the backend form and plain in the local
// cache form.
struct LinkedMailEntity {
  QString title;
  QString hostMail;
  QString fromName;
  QString messageId;
  QString threadId;
  MailEntityType type = MailEntityType::google;
  QDateTime date;
  std::optional<QString> link = {};
  std::optional<QString> pageToken = {};
  std::optional<QStringList> labelIds = {};
  std::optional<bool> encrypted = {};
  std::optional<QString> timezone = {};

  // Fields to change; what is not given keeps its value.
  struct Changes {
    std::optional<QString> title = {};
    std::optional<QString> hostMail = {};
    std::optional<QString> fromName = {};
    std::optional<QString> messageId = {};
    std::optional<QString> threadId = {};
    std::optional<MailEntityType> type = {};
    std::optional<QDateTime> date = {};
    std::optional<QString> link = {};
    std::optional<QString> pageToken = {};
    std::optional<QStringList> labelIds = {};
    std::optional<bool> encrypted = {};
    std::optional<QString> timezone = {};
  };
  LinkedMailEntity copyWith(const Changes &changes) const;

  // Throws CryptoError (backend form, encryption failed or no passphrase).
  OrderedJson toJson(bool local = false) const;
  // Throws RecordFormatError or CryptoError.
  static LinkedMailEntity fromJson(const OrderedJson &json, bool local = false);

  // Every field but the title counts: the same mail, whatever its subject
  // reads now.
  bool operator==(const LinkedMailEntity &other) const;
};

} // namespace zarizo
