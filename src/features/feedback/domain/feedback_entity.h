#pragma once

#include "platform/json/json.h"
#include "platform/json/record_fields.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarizo {

// One row of the backend's "feedbacks" table. The application only files
// automatic reports, so description, fileUrls, isAutoReport and platform keep
// the values of one.
struct FeedbackEntity {
  QString id;
  std::optional<QString> authorId;
  QString description;
  QDateTime createdAt;
  QStringList fileUrls;
  QString version;
  bool isAutoReport = true;
  QString platform;
  QString osVersion;
  QString errorMessage;

  struct Changes {
    std::optional<QString> id = {};
    Patch<QString> authorId = {};
    std::optional<QString> description = {};
    std::optional<QDateTime> createdAt = {};
    std::optional<QStringList> fileUrls = {};
    std::optional<QString> version = {};
    std::optional<bool> isAutoReport = {};
    std::optional<QString> platform = {};
    std::optional<QString> osVersion = {};
    std::optional<QString> errorMessage = {};
  };
  FeedbackEntity copyWith(const Changes &changes) const;

  // All ten keys in declaration order, absent values as null. "created_at"
  // is the local wall time without a zone designator.
  Json toJson() const;
  // "FeedbackEntity(id: ..., authorId: ..., ...)"
  QString toString() const;

  bool operator==(const FeedbackEntity &) const = default;
};

std::size_t qHash(const FeedbackEntity &entity, std::size_t seed = 0);

// "2025-03-01T14:05:09.123": local wall time, milliseconds, no zone.
QString localIsoWithoutZone(const QDateTime &value);

} // namespace zarizo
