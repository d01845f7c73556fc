#include "config/database/cache_chunks.h"

#include "platform/store/store_error.h"

#include <QStringDecoder>
#include <QUtf8StringView>

namespace zarizo::cache {

QString chunkKey(const QString &key, int index) {
  return key + chunkSeparator() + QString::number(index);
}

int chunkCount(qsizetype byteCount) {
  return int((byteCount + kChunkBytes - 1) / kChunkBytes);
}

std::optional<qint64> chunkIndex(const QString &chunkKey) {
  const qsizetype at = chunkKey.lastIndexOf(chunkSeparator());
  if (at < 0)
    return std::nullopt;
  const QStringView digits = QStringView(chunkKey).mid(at + chunkSeparator().size());
  if (digits.isEmpty())
    return std::nullopt;
  for (const QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return std::nullopt;
  bool ok = false;
  const qint64 value = digits.toLongLong(&ok);
  if (!ok)
    return std::nullopt;
  return value;
}

QStringList keepChunkKeysOf(const QString &key, const QStringList &candidates) {
  const QString marker = key + chunkSeparator();
  QStringList kept;
  for (const QString &candidate : candidates)
    if (candidate.contains(marker))
      kept << candidate;
  return kept;
}

std::vector<std::vector<std::size_t>> groupEntries(const Entries &entries) {
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> current;
  qsizetype sum = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const qsizetype size = entries[i].first.size() + entries[i].second.size();
    if (!current.empty() && sum + size > kGroupSize) {
      groups.push_back(std::move(current));
      current.clear();
      sum = 0;
    }
    current.push_back(i);
    sum += size;
  }
  if (!current.empty())
    groups.push_back(std::move(current));
  return groups;
}

QString decodeUtf8(const QByteArray &bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError())
    throw store::StoreError(0, QStringLiteral("a cached text is not valid UTF-8"));
  return text;
}

void checkUtf8(const QByteArray &bytes) {
  if (!QUtf8StringView(bytes).isValidUtf8())
    throw store::StoreError(0, QStringLiteral("a cached text is not valid UTF-8"));
}

} // namespace zarizo::cache
