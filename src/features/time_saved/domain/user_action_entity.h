#pragma once

#include "features/preference/domain/o_auth_entity.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zarizo {

// The kind of context the user works in.
enum class UserActionType { task, calendar, message, mail };

namespace UserActionTypeX {
QString name(UserActionType type);
std::optional<UserActionType> fromName(const QString &text);
} // namespace UserActionTypeX

// One context the user entered at one moment.
struct UserActionEntity {
  std::optional<QString> id;
  std::optional<QDateTime> createdAt;
  UserActionType type = UserActionType::task;
  std::optional<OAuthType> oAuthType;
  // The account or workspace: the user's e-mail (task), the mail account's
  // e-mail (mail), the workspace name (chat); none for calendars.
  std::optional<QString> identifier;

  bool operator==(const UserActionEntity &) const = default;

  // Times are written in ISO 8601 with their UTC offset, so every device
  // and the backend read the same instant; a text without one reads as
  // local time. Throws JsonFormatError.
  Json toJson() const;
  static UserActionEntity fromJson(const Json &json);
  QString toString() const;

  // "UserActionType.<type>_<kind or null>_<identifier or null>": equal
  // exactly for actions of one context.
  QString typeWithIdentifier() const;
  // The context's logo ("" when there is none).
  QString assetPath() const;
  // The logo the title bar's switch animation shows.
  QString transitionAssetPath() const;
  // True when the action cannot be shown.
  bool isError() const;
  QString getDescription() const;
};

// One stored move from one context to the next.
struct UserActionSwitchEntity {
  QString id;
  std::optional<QString> userId;
  QDateTime createdAt;
  UserActionEntity prevAction;
  UserActionEntity nextAction;

  bool operator==(const UserActionSwitchEntity &) const = default;
  Json toJson() const;
  QString toString() const;
  bool isTypeWithIdentifierSwitched() const {
    return prevAction.typeWithIdentifier() != nextAction.typeWithIdentifier();
  }
};

// One pair of contexts with the number of moves between them and the
// low-focus seconds they cost.
struct UserActionSwitchCountEntity {
  int count = 0;
  UserActionEntity prevAction;
  UserActionEntity nextAction;
  double totalLowFocusDuration = 0; // seconds

  // Lets a republished list that did not change notify nobody.
  bool operator==(const UserActionSwitchCountEntity &) const = default;

  QString id() const {
    return prevAction.typeWithIdentifier() + QLatin1Char('_') + nextAction.typeWithIdentifier();
  }
  UserActionSwitchCountEntity copyWith(std::optional<int> count, std::optional<double> lowFocus) const;
  Json toJson() const;
  // Every key required; "total_low_focus_duration" must be written as a
  // real number. Throws JsonFormatError.
  static UserActionSwitchCountEntity fromJson(const Json &json);
  // A row of the backend's count procedure. Throws JsonFormatError.
  static UserActionSwitchCountEntity fromProcedureRow(const Json &row);
};

// The constants behind the figures, also quoted by the page's explanation.
namespace TimeSavedConstants {
inline constexpr double secondsPerSwitch = 5;
inline constexpr double productivityLossShare = 0.15;
// A gap above this many milliseconds counts as `longGapLowFocusSeconds`.
inline constexpr qint64 longGapMs = 570'000;
inline constexpr double longGapLowFocusSeconds = 300;
inline constexpr double defaultHourlyWage = 50;
} // namespace TimeSavedConstants

// Low-focus seconds of a move after `gapMs` milliseconds: the gap itself,
// or 300 s once it is longer than 9.5 minutes.
double lowFocusSeconds(qint64 gapMs);

// Figures over a list of pairs, in hours (count in switches).
namespace ListUserActionSwitchCountEntityX {
int totalCount(const std::vector<UserActionSwitchCountEntity> &list);
double directlyWastedTime(const std::vector<UserActionSwitchCountEntity> &list);
double totalLowFocusDuration(const std::vector<UserActionSwitchCountEntity> &list);
double totalProductivityLoss(const std::vector<UserActionSwitchCountEntity> &list);
double totalWastedTime(const std::vector<UserActionSwitchCountEntity> &list);
} // namespace ListUserActionSwitchCountEntityX

// Pairs with equal ids merged (counts and seconds added, the first pair's
// actions kept) in order of first appearance.
std::vector<UserActionSwitchCountEntity> mergePairs(const std::vector<UserActionSwitchCountEntity> &list);
// Pairs whose two actions can be shown.
std::vector<UserActionSwitchCountEntity> validPairs(std::vector<UserActionSwitchCountEntity> list);
void sortByCount(std::vector<UserActionSwitchCountEntity> &list);

// ISO 8601 with the UTC offset ("2025-03-30T09:00:00.000+02:00").
QString isoWithOffset(const QDateTime &value);

} // namespace zarizo
