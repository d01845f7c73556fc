/*
 * Converts user actions, switches and switch counts to and from JSON, and turns lists of counts
 * into hours lost. Reading checks the shape first and throws JsonFormatError instead of filling in
 * a default for a bad value. The text from typeWithIdentifier is the key that ties the parts
 * together: it forms a pair's id, by which mergePairs adds up equal pairs. isError in turn decides
 * which pairs validPairs keeps. Durations stay in seconds inside the entities and become hours
 * only in the list figures.
 */
#include "features/time_saved/domain/user_action_entity.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zarizo {

namespace {

std::string text(const QString &s) {
  return s.toStdString();
}

QString optText(const std::optional<QString> &s) {
  return s ? *s : QStringLiteral("null");
}

QDateTime readTime(const Json &json, const char *key) {
  const std::optional<QString> t = json::optString(json, key);
  if (!t)
    throw JsonFormatError(std::string("\"") + key + "\" is required");
  return json::dateTimeFromIso(*t);
}

} // namespace

QString UserActionTypeX::name(UserActionType type) {
  switch (type) {
  case UserActionType::task:
    return QStringLiteral("task");
  case UserActionType::calendar:
    return QStringLiteral("calendar");
  case UserActionType::message:
    return QStringLiteral("message");
  case UserActionType::mail:
    return QStringLiteral("mail");
  }
  return {};
}

// Searches through name(), so both directions share one spelling. The match is case-sensitive, and
// a new type must also be added to this list or it cannot be read back.
std::optional<UserActionType> UserActionTypeX::fromName(const QString &text) {
  for (UserActionType t :
       {UserActionType::task, UserActionType::calendar, UserActionType::message, UserActionType::mail})
    if (name(t) == text)
      return t;
  return std::nullopt;
}

QString isoWithOffset(const QDateTime &value) {
  // Pins the value to the offset valid at that moment; the instant stays the same and only its
  // notation changes.
  const QDateTime fixed = value.toOffsetFromUtc(value.offsetFromUtc());
  QString out = fixed.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  const int offset = fixed.offsetFromUtc();
  // The sign is written separately, so hours and minutes are taken from the absolute offset. For
  // -12600 seconds that is 12600 / 3600 = 3 and 1800 / 60 = 30, giving "-03:30"; UTC gives
  // "+00:00".
  const int abs = std::abs(offset);
  out += QStringLiteral("%1%2:%3")
             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
             .arg(abs / 3600, 2, 10, QLatin1Char('0'))
             .arg(abs % 3600 / 60, 2, 10, QLatin1Char('0'));
  return out;
}

// Absent optional fields are left out instead of being written as null; only the type is always
// there.
Json UserActionEntity::toJson() const {
  Json j = Json::object();
  if (id)
    j["id"] = text(*id);
  if (createdAt)
    j["created_at"] = text(isoWithOffset(*createdAt));
  j["type"] = text(UserActionTypeX::name(type));
  if (oAuthType)
    j["o_auth_type"] = text(OAuthTypeX::name(*oAuthType));
  if (identifier)
    j["identifier"] = text(*identifier);
  return j;
}

UserActionEntity UserActionEntity::fromJson(const Json &json) {
  if (!json.is_object())
    throw JsonFormatError("a user action is not an object");
  UserActionEntity a;
  a.id = json::optString(json, "id");
  // The time is optional, so readTime, which throws on a missing one, is called only when the key
  // has a value.
  if (json::optString(json, "created_at"))
    a.createdAt = readTime(json, "created_at");
  const QString typeName = json::reqString(json, "type");
  const std::optional<UserActionType> type = UserActionTypeX::fromName(typeName);
  // An unknown name is refused; otherwise the action would pass as a task, the field's default.
  if (!type)
    throw JsonFormatError("unknown user action type: " + typeName.toStdString());
  a.type = *type;
  // The account kind may be missing, but one that is present must be known.
  if (const std::optional<QString> kind = json::optString(json, "o_auth_type")) {
    const std::optional<OAuthType> k = OAuthTypeX::fromName(*kind);
    if (!k)
      throw JsonFormatError("unknown account kind: " + kind->toStdString());
    a.oAuthType = *k;
  }
  a.identifier = json::optString(json, "identifier");
  return a;
}

QString UserActionEntity::toString() const {
  // The texts are filled in by a single arg call, so a "%1" inside an identifier is not taken for
  // a placeholder.
  return QStringLiteral("UserActionEntity(id: %1, createdAt: %2, type: %3, oAuthType: %4, identifier: %5)")
      .arg(optText(id), createdAt ? isoWithOffset(*createdAt) : QStringLiteral("null"),
           QStringLiteral("UserActionType.") + UserActionTypeX::name(type),
           oAuthType ? QStringLiteral("OAuthType.") + OAuthTypeX::name(*oAuthType) : QStringLiteral("null"),
           optText(identifier));
}

// The id and the time are left out on purpose of the key: two visits to the same mailbox at
// different moments give the same text. A task without kind or identifier gives
// "UserActionType.task_null_null".
QString UserActionEntity::typeWithIdentifier() const {
  return QStringLiteral("UserActionType.") + UserActionTypeX::name(type) + QLatin1Char('_') +
         (oAuthType ? OAuthTypeX::name(*oAuthType) : QStringLiteral("null")) + QLatin1Char('_') +
         optText(identifier);
}

// An empty result does more than leave out a picture: isError treats it as a fault, so a new
// account kind needs a logo here before validPairs keeps its pairs.
QString UserActionEntity::assetPath() const {
  const auto kind = oAuthType;
  switch (type) {
  case UserActionType::task:
    return QStringLiteral("assets/logos/logo_todo.png");
  case UserActionType::calendar:
    if (kind == OAuthType::google)
      return QStringLiteral("assets/logos/logo_gcal.png");
    if (kind == OAuthType::microsoft)
      return QStringLiteral("assets/logos/logo_outlook.png");
    return {};
  case UserActionType::mail:
    if (kind == OAuthType::google)
      return QStringLiteral("assets/logos/logo_gmail.png");
    if (kind == OAuthType::microsoft)
      return QStringLiteral("assets/logos/logo_outlook.png");
    return {};
  case UserActionType::message:
    if (kind == OAuthType::slack)
      return QStringLiteral("assets/logos/logo_slack.png");
    if (kind == OAuthType::discord)
      return QStringLiteral("assets/logos/logo_discord.png");
    return {};
  }
  return {};
}

QString UserActionEntity::transitionAssetPath() const {
  switch (type) {
  case UserActionType::task:
    return QStringLiteral("assets/logos/icon_todo_transition.png");
  case UserActionType::calendar:
    return QStringLiteral("assets/logos/icon_gcal_transition.png");
  case UserActionType::message:
    return QStringLiteral("assets/logos/icon_slack_transition.png");
  case UserActionType::mail:
    // An empty optional compares unequal to any kind, so mail without an account kind also takes
    // the Outlook picture.
    return oAuthType == OAuthType::google ? QStringLiteral("assets/logos/icon_gmail_transition.png")
                                          : QStringLiteral("assets/logos/icon_outlook_transition.png");
  }
  return {};
}

// A task needs no account. A calendar needs an account kind but no identifier, while mail and
// messages need both.
bool UserActionEntity::isError() const {
  switch (type) {
  case UserActionType::task:
    return false;
  case UserActionType::calendar:
    if (!oAuthType || *oAuthType == OAuthType::slack)
      return true;
    break;
  case UserActionType::mail:
  case UserActionType::message:
    if (!oAuthType || !identifier)
      return true;
    break;
  }
  // Catches combinations that pass the checks above but have no logo, such as a message with the
  // kind google.
  return assetPath().isEmpty();
}

QString UserActionEntity::getDescription() const {
  // Used for mail and messages only; a missing identifier leaves empty brackets.
  const QString who = QStringLiteral(" (") + identifier.value_or(QString()) + QLatin1Char(')');
  switch (type) {
  case UserActionType::task:
    return QStringLiteral("Todo");
  case UserActionType::calendar:
    return oAuthType ? OAuthTypeCalendarX::getCalendarOAuthTitle(*oAuthType) : QString();
  case UserActionType::mail:
    return (oAuthType ? OAuthTypeMailX::getMailOAuthTitle(*oAuthType) : QString()) + who;
  case UserActionType::message:
    return (oAuthType ? OAuthTypeMessengerX::getMessengerOAuthTitle(*oAuthType) : QString()) + who;
  }
  return {};
}

Json UserActionSwitchEntity::toJson() const {
  Json j = Json::object();
  j["id"] = text(id);
  // Unlike the optional fields of an action, a missing user is written as an explicit null, so the
  // key is present in each stored switch.
  j["user_id"] = userId ? Json(text(*userId)) : Json(nullptr);
  j["created_at"] = text(isoWithOffset(createdAt));
  j["prev_action"] = prevAction.toJson();
  j["next_action"] = nextAction.toJson();
  return j;
}

QString UserActionSwitchEntity::toString() const {
  return QStringLiteral(
             "UserActionSwitchEntity(id: %1, userId: %2, createdAt: %3, prevAction: %4, nextAction: %5)")
      .arg(id, optText(userId), isoWithOffset(createdAt), prevAction.toString(), nextAction.toString());
}

// An absent argument keeps the present value, while a given 0 is a real value and overwrites it.
// The two actions, and so the id, stay as they are.
UserActionSwitchCountEntity UserActionSwitchCountEntity::copyWith(std::optional<int> c,
                                                                  std::optional<double> lowFocus) const {
  UserActionSwitchCountEntity out = *this;
  if (c)
    out.count = *c;
  if (lowFocus)
    out.totalLowFocusDuration = *lowFocus;
  return out;
}

Json UserActionSwitchCountEntity::toJson() const {
  Json j = Json::object();
  j["count"] = count;
  j["prev_action"] = prevAction.toJson();
  j["next_action"] = nextAction.toJson();
  j["total_low_focus_duration"] = totalLowFocusDuration;
  return j;
}

UserActionSwitchCountEntity UserActionSwitchCountEntity::fromJson(const Json &json) {
  if (!json.is_object())
    throw JsonFormatError("a switch count is not an object");
  // Runs before the lookups below, which rely on all four keys being there.
  for (const char *key : {"count", "prev_action", "next_action", "total_low_focus_duration"})
    if (!json.contains(key))
      throw JsonFormatError(std::string("\"") + key + "\" is required");
  if (!json["count"].is_number_integer())
    throw JsonFormatError("\"count\" is not a whole number");
  // toJson writes a double, so 300 seconds comes out as 300.0 and reads back; a bare 300 is
  // refused.
  if (!json["total_low_focus_duration"].is_number_float())
    throw JsonFormatError("\"total_low_focus_duration\" is not a real number");
  UserActionSwitchCountEntity e;
  e.count = json["count"].get<int>();
  e.prevAction = UserActionEntity::fromJson(json["prev_action"]);
  e.nextAction = UserActionEntity::fromJson(json["next_action"]);
  e.totalLowFocusDuration = json["total_low_focus_duration"].get<double>();
  return e;
}

// Differs from fromJson in its keys and in taking whole or real seconds. Despite their names,
// prev_action_id and next_action_id must hold complete action objects, not ids.
UserActionSwitchCountEntity UserActionSwitchCountEntity::fromProcedureRow(const Json &row) {
  if (!row.is_object())
    throw JsonFormatError("a count row is not an object");
  const auto cnt = row.find("cnt");
  if (cnt == row.end() || !cnt->is_number_integer())
    throw JsonFormatError("\"cnt\" is not a whole number");
  const auto prev = row.find("prev_action_id");
  const auto next = row.find("next_action_id");
  if (prev == row.end() || !prev->is_object() || next == row.end() || !next->is_object())
    throw JsonFormatError("the actions of a count row are not objects");
  const auto seconds = row.find("total_low_focus_duration_seconds");
  if (seconds == row.end() || !seconds->is_number())
    throw JsonFormatError("\"total_low_focus_duration_seconds\" is not a number");
  UserActionSwitchCountEntity e;
  e.count = cnt->get<int>();
  e.prevAction = UserActionEntity::fromJson(*prev);
  e.nextAction = UserActionEntity::fromJson(*next);
  e.totalLowFocusDuration = seconds->get<double>();
  return e;
}

double lowFocusSeconds(qint64 gapMs) {
  // The limit itself still counts in full: 570000 ms gives 570 seconds, while 570001 ms gives the
  // flat 300. A gap of 12500 ms gives 12.5.
  if (gapMs > TimeSavedConstants::longGapMs)
    return TimeSavedConstants::longGapLowFocusSeconds;
  return double(gapMs) / 1000.0;
}

// This and the figures below take in each pair they are given, so pairs that cannot be shown must
// be removed with validPairs beforehand if they are not to count.
int ListUserActionSwitchCountEntityX::totalCount(const std::vector<UserActionSwitchCountEntity> &list) {
  int n = 0;
  for (const auto &e : list)
    n += e.count;
  return n;
}

double
ListUserActionSwitchCountEntityX::directlyWastedTime(const std::vector<UserActionSwitchCountEntity> &list) {
  // secondsPerSwitch is a double, so the division keeps fractions: 90 switches cost 450 seconds,
  // or 0.125 hours.
  return totalCount(list) * TimeSavedConstants::secondsPerSwitch / 3600.0;
}

double ListUserActionSwitchCountEntityX::totalLowFocusDuration(
    const std::vector<UserActionSwitchCountEntity> &list) {
  double s = 0;
  for (const auto &e : list)
    s += e.totalLowFocusDuration;
  // The sum is kept in seconds and converted once at the end.
  return s / 3600.0;
}

double ListUserActionSwitchCountEntityX::totalProductivityLoss(
    const std::vector<UserActionSwitchCountEntity> &list) {
  // Only a share of the low-focus time counts as lost: 2 hours give 2 * 0.15 = 0.3 hours.
  return totalLowFocusDuration(list) * TimeSavedConstants::productivityLossShare;
}

double
ListUserActionSwitchCountEntityX::totalWastedTime(const std::vector<UserActionSwitchCountEntity> &list) {
  // Both parts are already in hours. With 2 low-focus hours and 720 switches the result is 0.3 + 1
  // = 1.3.
  return totalProductivityLoss(list) + directlyWastedTime(list);
}

// The direction of a move is part of the id, so mail to task and task to mail remain two pairs.
std::vector<UserActionSwitchCountEntity> mergePairs(const std::vector<UserActionSwitchCountEntity> &list) {
  std::vector<UserActionSwitchCountEntity> out;
  // Maps an id to its position in the result. A position stays valid when the vector grows, where
  // a pointer or reference to an element would not.
  std::unordered_map<std::string, std::size_t> at;
  for (const auto &e : list) {
    const std::string key = e.id().toStdString();
    const auto it = at.find(key);
    if (it == at.end()) {
      // The position is recorded before the push, while the size still equals the index the new
      // element will get.
      at.emplace(key, out.size());
      out.push_back(e);
    } else {
      out[it->second].count += e.count;
      out[it->second].totalLowFocusDuration += e.totalLowFocusDuration;
    }
  }
  return out;
}

// Works on its own copy of the list and keeps the order of the remaining pairs.
std::vector<UserActionSwitchCountEntity> validPairs(std::vector<UserActionSwitchCountEntity> list) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const UserActionSwitchCountEntity &e) {
                              return e.prevAction.isError() || e.nextAction.isError();
                            }),
             list.end());
  return list;
}

// Highest count first; equal counts keep their earlier order. Since merging changes counts, a list
// that needs both must be merged before it is sorted.
void sortByCount(std::vector<UserActionSwitchCountEntity> &list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const UserActionSwitchCountEntity &a, const UserActionSwitchCountEntity &b) {
                     // The comparison must stay strict, as >= would break the ordering that the
                     // sort requires.
                     return a.count > b.count;
                   });
}

} // namespace zarizo
