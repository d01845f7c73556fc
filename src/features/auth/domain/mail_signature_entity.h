#pragma once

#include "platform/json/json.h"

#include <QString>

namespace zarizo {

// One saved mail signature of the user: its number and its HTML.
struct MailSignatureEntity {
  int number = 0;
  QString signature;

  // Both keys are required: "number" any JSON number (fraction cut),
  // "signature" a text. Throws JsonFormatError.
  static MailSignatureEntity fromJson(const Json &json);
  Json toJson() const;
  // Replaces the HTML and keeps the number.
  MailSignatureEntity copyWith(const QString &signature) const { return {number, signature}; }

  bool operator==(const MailSignatureEntity &) const = default;
};

} // namespace zarizo
