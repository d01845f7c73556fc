#include "features/common/api/google_batch_codec.h"

#include "features/common/api/batch_failure.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>

namespace zarizo {

namespace {

bool safeRequestToken(const QString &text) {
  if (text.isEmpty())
    return false;
  for (QChar c : text)
    if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
      return false;
  return true;
}

// Ids travel inside "<...>" of a header: encoding keeps ">" and line breaks
// of an id from changing the part's headers.
QByteArray encodedId(const QString &id) {
  return QUrl::toPercentEncoding(id);
}

QString idFromContentId(const QByteArray &headerValue) {
  QByteArray value = headerValue.trimmed();
  if (value.startsWith('<') && value.endsWith('>'))
    value = value.mid(1, value.size() - 2);
  if (value.startsWith("response-"))
    value = value.mid(9);
  if (value.startsWith("request-"))
    value = value.mid(8);
  return QUrl::fromPercentEncoding(value);
}

QByteArray boundaryOf(const QByteArray &contentTypeHeader, const QByteArray &body) {
  for (QByteArray param : contentTypeHeader.split(';')) {
    param = param.trimmed();
    if (param.toLower().startsWith("boundary=")) {
      QByteArray value = param.mid(9).trimmed();
      if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
      if (!value.isEmpty())
        return value;
    }
  }
  // No usable header: the first delimiter line of the body names it.
  for (const QByteArray &line : body.split('\n')) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.startsWith("--") && trimmed.size() > 2)
      return trimmed.mid(2);
  }
  return QByteArray();
}

// Header block ends at the first empty line; returns the offset after it, or
// -1 when the text ends first (a part cut inside its headers).
qsizetype readHeaders(const QByteArray &text, qsizetype from, QHash<QByteArray, QByteArray> &headers,
                      QByteArray *firstLine) {
  qsizetype pos = from;
  bool first = firstLine != nullptr;
  while (pos < text.size()) {
    qsizetype end = text.indexOf('\n', pos);
    if (end < 0)
      end = text.size();
    QByteArray line = text.mid(pos, end - pos);
    if (line.endsWith('\r'))
      line.chop(1);
    pos = end + 1;
    if (first) {
      if (line.isEmpty())
        continue; // tolerate leading blank lines before the status line
      *firstLine = line;
      first = false;
      continue;
    }
    if (line.isEmpty())
      return pos;
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
      headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  }
  return -1;
}

struct ParsedPart {
  QString contentId;
  int status = 0;
  QByteArray body;
};

std::optional<ParsedPart> parsePart(const QByteArray &part) {
  QHash<QByteArray, QByteArray> outer;
  qsizetype pos = readHeaders(part, 0, outer, nullptr);
  if (pos < 0)
    return std::nullopt;
  ParsedPart parsed;
  parsed.contentId = QString::fromUtf8(outer.value("content-id"));
  QHash<QByteArray, QByteArray> inner;
  QByteArray statusLine;
  pos = readHeaders(part, pos, inner, &statusLine);
  if (pos < 0)
    return std::nullopt;
  const QList<QByteArray> words = statusLine.split(' ');
  if (words.size() < 2 || !words[0].startsWith("HTTP/"))
    return std::nullopt;
  bool ok = false;
  parsed.status = words[1].toInt(&ok);
  if (!ok)
    return std::nullopt;
  parsed.body = part.mid(pos).trimmed();
  return parsed;
}

} // namespace

QByteArray GoogleBatchCodec::contentType() {
  return QByteArray("multipart/mixed; boundary=") + boundary;
}

Result<QByteArray> GoogleBatchCodec::encode(const std::vector<BatchRequest> &requests) {
  QByteArray out;
  QSet<QString> ids;
  const QByteArray crlf = "\r\n";
  for (const BatchRequest &request : requests) {
    if (request.id.isEmpty() || ids.contains(request.id))
      return Failure::badRequest(StackTrace::current(),
                                 QStringLiteral("Batch request ids must be unique and set"));
    ids.insert(request.id);
    if (!safeRequestToken(request.method) || !safeRequestToken(request.url) ||
        !request.url.startsWith(u'/') || !safeRequestToken(request.contentType) ||
        (request.contentTransferEncoding && !safeRequestToken(*request.contentTransferEncoding)))
      return Failure::badRequest(
          StackTrace::current(),
          QStringLiteral("Batch request %1 has an unusable method or address").arg(request.id));
    out += QByteArray("--") + boundary + crlf;
    out += "Content-Type: " + request.contentType.toUtf8() + crlf;
    out += "Content-ID: <request-" + encodedId(request.id) + '>' + crlf;
    if (request.contentTransferEncoding)
      out += "Content-Transfer-Encoding: " + request.contentTransferEncoding->toUtf8() + crlf;
    out += crlf;
    out += request.method.toUtf8() + ' ' + request.url.toUtf8() + crlf;
    out += crlf;
  }
  out += QByteArray("--") + boundary + "--";
  return out;
}

std::vector<GoogleBatchPart> GoogleBatchCodec::decode(const QByteArray &contentTypeHeader,
                                                      const QByteArray &body,
                                                      const std::vector<BatchRequest> &requests) {
  QHash<QString, ParsedPart> byId;
  const QByteArray delimiter = "--" + boundaryOf(contentTypeHeader, body);
  if (delimiter.size() > 2) {
    // Delimiters count only as whole lines, so a body that quotes the
    // boundary text is not cut.
    QList<QByteArray> pieces;
    qsizetype pos = 0;
    qsizetype partStart = -1;
    while (pos < body.size()) {
      qsizetype end = body.indexOf('\n', pos);
      if (end < 0)
        end = body.size();
      // Only a line that starts with "--" (after blanks) can be a delimiter;
      // the body's own lines are passed over without a copy.
      qsizetype first = pos;
      while (first < end && (body[first] == ' ' || body[first] == '\t'))
        ++first;
      if (end - first < 2 || body[first] != '-' || body[first + 1] != '-') {
        pos = end + 1;
        continue;
      }
      const QByteArray line = body.mid(pos, end - pos).trimmed();
      if (line == delimiter || line == delimiter + "--") {
        if (partStart >= 0)
          pieces << body.mid(partStart, pos - partStart);
        partStart = line == delimiter ? end + 1 : -1;
        if (partStart < 0)
          break;
      }
      pos = end + 1;
    }
    // A part after which the closing delimiter never came was cut off with
    // the transfer: whatever it holds is not the service's whole answer.
    for (const QByteArray &piece : pieces) {
      if (auto parsed = parsePart(piece)) {
        const QString id = idFromContentId(parsed->contentId.toUtf8());
        if (!byId.contains(id))
          byId.insert(id, *parsed);
      }
    }
  }

  std::vector<GoogleBatchPart> out;
  out.reserve(requests.size());
  for (const BatchRequest &request : requests) {
    GoogleBatchPart part;
    part.requestId = request.id;
    auto found = byId.constFind(request.id);
    if (found == byId.constEnd()) {
      part.contentId = QStringLiteral("unknown");
      part.body =
          Failure::badRequest(StackTrace::current(),
                              QStringLiteral("The batch answer has no part for request %1").arg(request.id));
      out.push_back(std::move(part));
      continue;
    }
    part.contentId = found->contentId;
    part.status = found->status;
    std::optional<Json> json =
        found->body.isEmpty() ? std::optional<Json>(Json::object()) : zarizo::json::tryParse(found->body);
    if (part.status < 200 || part.status >= 300)
      part.body = batchPartFailure(part.status, json.value_or(Json()));
    else if (!json || !json->is_object())
      part.body = Failure::badRequest(
          StackTrace::current(),
          QStringLiteral("The batch part for request %1 is not a JSON object").arg(request.id));
    else
      part.body = std::move(*json);
    out.push_back(std::move(part));
  }
  return out;
}

} // namespace zarizo
