#include "config/core/update_check.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <memory>

namespace zarizo {

namespace {

std::optional<QString> linkField(const Json &json, const char *key) {
  return json::optString(json, key);
}

std::optional<qint64> buildField(const Json &json, const char *key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null())
    return std::nullopt;
  if (!it->is_number())
    throw JsonFormatError(std::string("key \"") + key + "\" is not a number");
  if (it->is_number_float())
    return qint64(it->get<double>());
  return it->get<qint64>();
}

template <class T> void putField(Json &json, const char *key, const std::optional<T> &value) {
  if (value)
    json[key] = *value;
}

template <class T>
std::optional<T> patched(const std::optional<std::optional<T>> &change, const std::optional<T> &now) {
  return change ? *change : now;
}

} // namespace

UpdateEntity UpdateEntity::copyWith(const Changes &c) const {
  UpdateEntity u;
  u.iosLink = patched(c.iosLink, iosLink);
  u.macosLink = patched(c.macosLink, macosLink);
  u.androidLink = patched(c.androidLink, androidLink);
  u.windowsLink = patched(c.windowsLink, windowsLink);
  u.iosMinimumBuild = patched(c.iosMinimumBuild, iosMinimumBuild);
  u.macosMinimumBuild = patched(c.macosMinimumBuild, macosMinimumBuild);
  u.androidMinimumBuild = patched(c.androidMinimumBuild, androidMinimumBuild);
  u.windowsMinimumBuild = patched(c.windowsMinimumBuild, windowsMinimumBuild);
  return u;
}

UpdateEntity UpdateEntity::fromJson(const Json &json) {
  if (!json.is_object())
    throw JsonFormatError("the update record is not an object");
  UpdateEntity u;
  u.iosLink = linkField(json, "ios_link");
  u.macosLink = linkField(json, "macos_link");
  u.androidLink = linkField(json, "android_link");
  u.windowsLink = linkField(json, "windows_link");
  u.iosMinimumBuild = buildField(json, "ios_minimum_build");
  u.macosMinimumBuild = buildField(json, "macos_minimum_build");
  u.androidMinimumBuild = buildField(json, "android_minimum_build");
  u.windowsMinimumBuild = buildField(json, "windows_minimum_build");
  return u;
}

Json UpdateEntity::toJson() const {
  Json json = Json::object();
  putField(json, "ios_link", iosLink);
  putField(json, "macos_link", macosLink);
  putField(json, "android_link", androidLink);
  putField(json, "windows_link", windowsLink);
  putField(json, "ios_minimum_build", iosMinimumBuild);
  putField(json, "macos_minimum_build", macosMinimumBuild);
  putField(json, "android_minimum_build", androidMinimumBuild);
  putField(json, "windows_minimum_build", windowsMinimumBuild);
  return json;
}

size_t qHash(const UpdateEntity &u, size_t seed) {
  return qHashMulti(seed, u.iosLink.value_or(QString()), u.macosLink.value_or(QString()),
                    u.androidLink.value_or(QString()), u.windowsLink.value_or(QString()),
                    u.iosMinimumBuild.value_or(-1), u.macosMinimumBuild.value_or(-1),
                    u.androidMinimumBuild.value_or(-1), u.windowsMinimumBuild.value_or(-1));
}

std::optional<QUrl> requiredUpdateLink(const UpdateEntity &update, qint64 runningBuild) {
  if (!update.macosMinimumBuild || runningBuild >= *update.macosMinimumBuild || !update.macosLink)
    return std::nullopt;
  const QUrl link(*update.macosLink);
  if (!link.isValid() || link.scheme() != QLatin1String("https"))
    return std::nullopt;
  return link;
}

std::optional<QString> appcastVersionText(const QByteArray &feed) {
  static const QRegularExpression element(QStringLiteral(R"(<sparkle:version>\s*(\d+)\s*</sparkle:version>)"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = element.match(QString::fromUtf8(feed));
  if (!match.hasMatch())
    return std::nullopt;
  return match.captured(1);
}

std::optional<bool> isNewerThanFeed(const QString &feedVersion, const QString &runningBuild) {
  bool feedOk = false;
  bool runningOk = false;
  const qint64 feed = feedVersion.trimmed().toLongLong(&feedOk, 10);
  const qint64 running = runningBuild.trimmed().toLongLong(&runningOk, 10);
  if (!feedOk || !runningOk)
    return std::nullopt;
  return feed < running;
}

QCoro::Task<void> runVersionCheck(QUrl feedUrl, QString runningBuild,
                                  std::function<void(bool)> setBetaBuild) {
  // Owned by the application, so that its thread ends before Qt tears down.
  static auto *network = new QNetworkAccessManager(QCoreApplication::instance());
  QNetworkRequest request(feedUrl);
  request.setTransferTimeout(30'000);
  QNetworkReply *reply = network->get(request);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply,
                                                                  [](QNetworkReply *r) { r->deleteLater(); });
  co_await reply;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError || status != 200)
    co_return;
  const std::optional<QString> version = appcastVersionText(reply->readAll());
  if (!version)
    co_return;
  const std::optional<bool> newer = isNewerThanFeed(*version, runningBuild);
  if (newer && setBetaBuild)
    setBetaBuild(*newer);
}

} // namespace zarizo
