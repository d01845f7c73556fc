#pragma once

// Writes JSON text straight from values, for records written in bulk: the
// same text json::dump gives for the tree those values would make, without
// building the tree.

#include "platform/json/json.h"

#include <QString>

#include <string>
#include <string_view>

namespace zarizo::jsontext {

// A JSON string of UTF-8 text, escaped as json::dump escapes it (invalid
// bytes become U+FFFD).
void appendString(std::string &out, std::string_view utf8);
void appendString(std::string &out, const QString &text);
void appendInteger(std::string &out, qint64 value);
void appendBool(std::string &out, bool value);
// As json::dump prints the number (shortest form that reads back).
void appendDouble(std::string &out, double value);
void appendJson(std::string &out, const Json &value);
inline void appendNull(std::string &out) {
  out += "null";
}
// `"key":`, for keys of the program's own (no escaping needed).
inline void appendKey(std::string &out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

} // namespace zarizo::jsontext
