#include "features/mail/infrastructure/db_mail_datasource.h"

#include "config/database/local_db.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#include <qcoro/qcorofuture.h>

namespace zarizo {

namespace {
Json parsed(const QString &text, const char *what) {
  try {
    return json::parse(text.toUtf8());
  } catch (const std::exception &e) {
    throw JsonFormatError(std::string("the cached ") + what + " do not read: " + e.what());
  }
}

// A text that does not decode fails the read with the reader's words.
template <class T, class F> Result<T> decoded(F &&decode) {
  try {
    return decode();
  } catch (const std::exception &e) {
    return Failure::badRequest(StackTrace::current(), QString::fromUtf8(e.what()));
  }
}
} // namespace

DbMailDatasource::DbMailDatasource(std::function<LocalDb &()> db) : db_(std::move(db)) {}

QString DbMailDatasource::listKey(const std::optional<QString> &email, const QString &labelId) {
  return labelId + u'_' + email.value_or(QStringLiteral("null"));
}

QString DbMailDatasource::encodeLabels(const MailLabelMap &labels) {
  Json map = Json::object();
  for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
    Json list = Json::array();
    for (const MailLabelEntity &label : it.value())
      list.push_back(label.toJson());
    map[it.key().toStdString()] = std::move(list);
  }
  return QString::fromUtf8(json::dump(map));
}

MailLabelMap DbMailDatasource::decodeLabels(const QString &text) {
  const Json map = parsed(text, "labels");
  if (!map.is_object())
    throw JsonFormatError("the cached labels are not a map");
  MailLabelMap out;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!it.value().is_array())
      throw JsonFormatError("the cached labels of an account are not a list");
    QList<MailLabelEntity> labels;
    for (const Json &label : it.value())
      labels << MailLabelEntity::fromJson(JsonView(label));
    out.insert(QString::fromStdString(it.key()), labels);
  }
  return out;
}

QString DbMailDatasource::encodePages(const MailPageMap &pages) {
  Json map = Json::object();
  for (auto it = pages.cbegin(); it != pages.cend(); ++it)
    map[it.key().toStdString()] = it.value().toJson();
  return QString::fromUtf8(json::dump(map));
}

MailPageMap DbMailDatasource::decodePages(const QString &text) {
  const Json map = parsed(text, "mail pages");
  if (!map.is_object())
    throw JsonFormatError("the cached mail pages are not a map");
  MailPageMap out;
  for (auto it = map.begin(); it != map.end(); ++it)
    out.insert(QString::fromStdString(it.key()), MailFetchResultEntity::fromJson(JsonView(it.value())));
  return out;
}

QCoro::Task<Result<MailLabelMap>> DbMailDatasource::fetchLabelLists(LocalPrefEntity) {
  auto reading = db_().computeFetchWithDatabaseWithArg(QStringList{QString::fromLatin1(labelsKey)});
  std::vector<CacheReadResult> results = co_await std::move(reading);
  if (results.empty())
    co_return MailLabelMap();
  co_return decoded<MailLabelMap>([&] { return decodeLabels(results.front().value); });
}

QCoro::Task<Result<Unit>> DbMailDatasource::cacheLabels(MailLabelMap labels) {
  auto writing = db_().computeCacheWithDatabaseWithArg(
      cache::Entries{{QString::fromLatin1(labelsKey), encodeLabels(labels)}});
  co_await std::move(writing);
  co_return Unit{};
}

QCoro::Task<Result<MailPageMap>> DbMailDatasource::fetchMailLists(MailListQuery query) {
  const QString key =
      QString::fromLatin1(listPrefix) + listKey(query.email, query.labelId.value_or(QStringLiteral("null")));
  auto reading = db_().computeFetchWithDatabaseWithArg(QStringList{key});
  std::vector<CacheReadResult> results = co_await std::move(reading);
  if (results.empty())
    co_return MailPageMap();
  // A long list decodes off the UI thread.
  auto decoding = QtConcurrent::run(
      [t = results.front().value] { return decoded<MailPageMap>([&] { return decodePages(t); }); });
  co_return co_await std::move(decoding);
}

QCoro::Task<Result<Unit>> DbMailDatasource::cacheMailLists(std::optional<QString> email, QString labelId,
                                                           MailPageMap pages) {
  auto encoding = QtConcurrent::run([p = std::move(pages)] { return encodePages(p); });
  QString text = co_await std::move(encoding);
  auto writing = db_().computeCacheWithDatabaseWithArg(
      cache::Entries{{QString::fromLatin1(listPrefix) + listKey(email, labelId), std::move(text)}});
  co_await std::move(writing);
  co_return Unit{};
}

QCoro::Task<Result<Unit>> DbMailDatasource::cacheMultipleMailListsLocally(QMap<QString, MailPageMap> lists) {
  if (lists.isEmpty())
    co_return Unit{};
  auto encoding = QtConcurrent::run([l = std::move(lists)] {
    cache::Entries entries;
    for (auto it = l.cbegin(); it != l.cend(); ++it)
      entries.push_back({QString::fromLatin1(listPrefix) + it.key(), encodePages(it.value())});
    return entries;
  });
  cache::Entries entries = co_await std::move(encoding);
  auto writing = db_().computeCacheWithDatabaseWithArg(std::move(entries));
  co_await std::move(writing);
  co_return Unit{};
}

QCoro::Task<Result<QMap<QString, MailPageMap>>>
DbMailDatasource::fetchMultipleMailListsLocally(QStringList listKeys) {
  QStringList keys;
  for (const QString &key : listKeys)
    keys << QString::fromLatin1(listPrefix) + key;
  auto reading = db_().computeFetchWithDatabaseWithArg(keys);
  std::vector<CacheReadResult> results = co_await std::move(reading);
  auto decoding = QtConcurrent::run([r = std::move(results)] {
    return decoded<QMap<QString, MailPageMap>>([&] {
      QMap<QString, MailPageMap> out;
      for (const CacheReadResult &result : r)
        out.insert(result.key.mid(int(std::strlen(listPrefix))), decodePages(result.value));
      return out;
    });
  });
  co_return co_await std::move(decoding);
}

} // namespace zarizo
