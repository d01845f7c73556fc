#include "features/common/domain/record_json.h"

#include "platform/crypto/encryption_passphrase.h"
#include "platform/crypto/salted_aes.h"

#include <QRegularExpression>

namespace zarizo::record_json {
namespace {

const OrderedJson *field(const OrderedJson &object, const char *key) {
  if (!object.is_object())
    throw RecordFormatError("a linked record must be a JSON object");
  const auto it = object.find(key);
  if (it == object.end() || it->is_null())
    return nullptr;
  return &*it;
}

[[noreturn]] void wrongType(const char *key, const char *wanted) {
  throw RecordFormatError(std::string("\"") + key + "\" must be " + wanted);
}

} // namespace

OrderedJson text(const QString &value) {
  return value.toStdString();
}

OrderedJson optText(const std::optional<QString> &value) {
  return value ? OrderedJson(value->toStdString()) : OrderedJson(nullptr);
}

OrderedJson optBool(const std::optional<bool> &value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

QString requireText(const OrderedJson &object, const char *key) {
  const OrderedJson *value = field(object, key);
  if (!value)
    throw RecordFormatError(std::string("\"") + key + "\" is required");
  if (!value->is_string())
    wrongType(key, "a text");
  return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> optText(const OrderedJson &object, const char *key) {
  const OrderedJson *value = field(object, key);
  if (!value)
    return std::nullopt;
  if (!value->is_string())
    wrongType(key, "a text");
  return QString::fromStdString(value->get<std::string>());
}

std::optional<bool> optBool(const OrderedJson &object, const char *key) {
  const OrderedJson *value = field(object, key);
  if (!value)
    return std::nullopt;
  if (!value->is_boolean())
    wrongType(key, "a boolean");
  return value->get<bool>();
}

std::optional<QStringList> optTextList(const OrderedJson &object, const char *key) {
  const OrderedJson *value = field(object, key);
  if (!value)
    return std::nullopt;
  if (!value->is_array())
    wrongType(key, "a list");
  QStringList out;
  for (const OrderedJson &element : *value)
    out << (element.is_string() ? QString::fromStdString(element.get<std::string>())
                                : QString::fromStdString(element.dump()));
  return out;
}

QString isoUtc(const QDateTime &value) {
  return value.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("Z");
}

QDateTime parseIso(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s?(Z|z|[+-]\d\d(?::?\d\d)?)?)?$)"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch())
    throw RecordFormatError("not an ISO 8601 date: " + text.toStdString());
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QString fraction = m.captured(7);
  const int ms = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
  if (!date.isValid() || !time.isValid())
    throw RecordFormatError("not a valid date: " + text.toStdString());
  const QString zone = m.captured(8);
  if (zone.isEmpty())
    return QDateTime(date, time);
  QDateTime utc(date, time, Qt::UTC);
  if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
    const int offset =
        digits.left(2).toInt() * 3600 + (digits.size() > 2 ? digits.mid(2, 2).toInt() * 60 : 0);
    utc = utc.addSecs(-sign * offset);
  }
  return utc;
}

QDateTime requireDate(const OrderedJson &object, const char *key) {
  return parseIso(requireText(object, key));
}

OrderedJson hiddenText(const QString &value, bool local) {
  if (value.isEmpty())
    return nullptr;
  if (local)
    return value.toStdString();
  return Utils::encryptSaltedAes(value, Utils::requireEncryptionPassphrase()).toStdString();
}

QString readHiddenText(const OrderedJson &object, const char *key, bool decrypt) {
  const std::optional<QString> stored = optText(object, key);
  if (!stored)
    return QString();
  if (!decrypt)
    return *stored;
  return Utils::decryptSaltedAes(*stored, Utils::requireEncryptionPassphrase());
}

} // namespace zarizo::record_json
