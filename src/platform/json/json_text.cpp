#include "platform/json/json_text.h"

#include <charconv>

namespace zarizo::jsontext {

namespace {

bool plain(unsigned char c) {
  return c >= 0x20 && c != '"' && c != '\\' && c < 0x80;
}

} // namespace

void appendString(std::string &out, std::string_view utf8) {
  // Text that needs no escaping (the usual case) goes in one copy; anything
  // else takes nlohmann's own serializer, so both forms stay alike.
  bool simple = true;
  for (const char c : utf8)
    if (!plain(static_cast<unsigned char>(c))) {
      simple = false;
      break;
    }
  if (simple) {
    out += '"';
    out += utf8;
    out += '"';
    return;
  }
  out += Json(std::string(utf8)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void appendString(std::string &out, const QString &text) {
  bool ascii = true;
  for (const QChar c : text)
    if (c.unicode() >= 0x80 || !plain(static_cast<unsigned char>(c.unicode()))) {
      ascii = false;
      break;
    }
  if (ascii) {
    out += '"';
    const qsizetype at = qsizetype(out.size());
    out.resize(out.size() + std::size_t(text.size()));
    char *to = out.data() + at;
    for (const QChar c : text)
      *to++ = char(c.unicode());
    out += '"';
    return;
  }
  const QByteArray utf8 = text.toUtf8();
  appendString(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void appendInteger(std::string &out, qint64 value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void appendBool(std::string &out, bool value) {
  out += value ? "true" : "false";
}

void appendDouble(std::string &out, double value) {
  out += Json(value).dump();
}

void appendJson(std::string &out, const Json &value) {
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace zarizo::jsontext
