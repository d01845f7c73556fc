#pragma once

// Shared reading and writing rules of the linked records' JSON forms.

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace zarizo {

using OrderedJson = nlohmann::ordered_json;

// A JSON form that does not fit its record (a required field missing, a
// value of the wrong type).
class RecordFormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace record_json {

OrderedJson text(const QString &value);
OrderedJson optText(const std::optional<QString> &value);
OrderedJson optBool(const std::optional<bool> &value);

QString requireText(const OrderedJson &object, const char *key);
std::optional<QString> optText(const OrderedJson &object, const char *key);
std::optional<bool> optBool(const OrderedJson &object, const char *key);
// A list whose elements are each turned into text; absent stays absent.
std::optional<QStringList> optTextList(const OrderedJson &object, const char *key);

// "2024-03-15T10:20:30.123Z": UTC with milliseconds.
QString isoUtc(const QDateTime &value);
// ISO 8601 (date, optional time, optional fraction and zone). With a zone
// the result is in UTC; without one it is local time.
QDateTime parseIso(const QString &text);
QDateTime requireDate(const OrderedJson &object, const char *key);

// A text that the backend form keeps encrypted: the empty text is written as
// null; otherwise plain locally and encrypted under the shared passphrase
// for the backend.
OrderedJson hiddenText(const QString &value, bool local);
// Reads such a text: null or absent is the empty text (never decrypted).
QString readHiddenText(const OrderedJson &object, const char *key, bool decrypt);

} // namespace record_json
} // namespace zarizo
