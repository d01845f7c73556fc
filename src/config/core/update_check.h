#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zarizo {

// Per platform, where to get the application and the oldest build that may
// still run; the backend's "global_config" row "update". Every field optional.
struct UpdateEntity {
  std::optional<QString> iosLink;
  std::optional<QString> macosLink;
  std::optional<QString> androidLink;
  std::optional<QString> windowsLink;
  std::optional<qint64> iosMinimumBuild;
  std::optional<qint64> macosMinimumBuild;
  std::optional<qint64> androidMinimumBuild;
  std::optional<qint64> windowsMinimumBuild;

  struct Changes {
    std::optional<std::optional<QString>> iosLink, macosLink, androidLink, windowsLink;
    std::optional<std::optional<qint64>> iosMinimumBuild, macosMinimumBuild, androidMinimumBuild,
        windowsMinimumBuild;
  };
  UpdateEntity copyWith(const Changes &changes) const;

  // A missing or null key leaves the field absent; a link that is no text
  // or a build that is no number throws JsonFormatError. Builds given with a
  // fraction (120.0) read as whole numbers.
  static UpdateEntity fromJson(const Json &json);
  // The present fields only, in declaration order.
  Json toJson() const;

  bool operator==(const UpdateEntity &) const = default;
};
size_t qHash(const UpdateEntity &entity, size_t seed = 0);

// The desktop build's update notice: the link to announce when the running
// build is older than the minimum, nullopt otherwise. Only an https link is
// ever announced; nothing is downloaded or run by the application.
std::optional<QUrl> requiredUpdateLink(const UpdateEntity &update, qint64 runningBuild);

// The digits of the first <sparkle:version> element (any letter case, blanks
// around the number allowed); nullopt when there is none.
std::optional<QString> appcastVersionText(const QByteArray &feed);

// Whether the running build is newer than the one the feed publishes;
// nullopt when either number does not parse.
std::optional<bool> isNewerThanFeed(const QString &feedVersion, const QString &runningBuild);

// The background version check: reads the release feed ("appcast.xml") and
// hands setBetaBuild whether the running build is newer than the public
// release. Any failure (no answer, a status other than 200, no element, a
// number that does not parse) ends it without calling setBetaBuild. Never
// fails towards its caller.
QCoro::Task<void> runVersionCheck(QUrl feedUrl, QString runningBuild, std::function<void(bool)> setBetaBuild);

} // namespace zarizo
