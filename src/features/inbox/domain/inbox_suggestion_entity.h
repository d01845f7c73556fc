#pragma once

#include "features/common/domain/record_json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zarizo {

enum class InboxSuggestionReason { urgent, important, action_required, need_review, none };
enum class InboxSuggestionDateType { task, event };

QString inboxSuggestionReasonName(InboxSuggestionReason reason);
std::optional<InboxSuggestionReason> inboxSuggestionReasonFromName(const QString &name);
QString inboxSuggestionDateTypeName(InboxSuggestionDateType type);
std::optional<InboxSuggestionDateType> inboxSuggestionDateTypeFromName(const QString &name);
// Fixed English title of a reason ("Urgent", ..., empty for none).
QString inboxSuggestionReasonTitle(InboxSuggestionReason reason);

// The triage of one inbox item, keyed by the item's id.
struct InboxSuggestionEntity {
  QString id;
  std::optional<QString> summary = {};
  InboxSuggestionReason reason = InboxSuggestionReason::none;
  std::optional<QString> reasoned_body = {};
  std::optional<QDateTime> target_date = {}; // local time
  std::optional<InboxSuggestionDateType> date_type = {};
  std::optional<int> duration = {};
  std::optional<bool> is_asap = {};
  std::optional<bool> is_date_only = {};

  // A date-only target is written "YYYY-MM-DD" so that it reads back as the
  // same day; a timed one as local ISO text.
  OrderedJson toJson() const;
  // Throws RecordFormatError on a missing id, a wrong kind of value or an
  // unknown reason or date type. A target date that does not parse leaves
  // the suggestion without one.
  static InboxSuggestionEntity fromJson(const OrderedJson &json);
};

// Day reserved for "ASAP" targets: far in the past on purpose, the screens
// look at is_asap.
QDateTime inboxAsapDate();

} // namespace zarizo
