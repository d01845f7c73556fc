#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The row format of the key-value cache: every key but "pref" is kept as
// chunk rows "<key>___<i>" of at most 10,000 UTF-8 bytes each, joined as
// bytes on reading (a character may straddle two rows).
namespace zarizo::cache {

inline constexpr int kChunkBytes = 10000;
// A write batch covers entries of at most this many UTF-16 code units.
inline constexpr int kGroupSize = 50000;
// A read query names at most this many keys.
inline constexpr int kReadSlice = 200;

inline QString prefKey() {
  return QStringLiteral("pref");
}
inline QString chunkSeparator() {
  return QStringLiteral("___");
}

using Entries = std::vector<std::pair<QString, QString>>;

QString chunkKey(const QString &key, int index);
int chunkCount(qsizetype byteCount);
// The number after the last "___", when it is a plain decimal number.
std::optional<qint64> chunkIndex(const QString &chunkKey);
// The keys of `candidates` that are chunk rows of `key`: they contain key
// followed by "___" (the test that follows the key LIKE lookup).
QStringList keepChunkKeysOf(const QString &key, const QStringList &candidates);
// Cuts entries, in order, into write batches (indices into entries).
std::vector<std::vector<std::size_t>> groupEntries(const Entries &entries);
// Strict UTF-8: malformed bytes are an error (StoreError), a leading BOM is
// kept as a character.
QString decodeUtf8(const QByteArray &bytes);
// The same check as decodeUtf8 without the decoding, for readers that parse
// the UTF-8 themselves.
void checkUtf8(const QByteArray &bytes);

} // namespace zarizo::cache
