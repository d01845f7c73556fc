#include "features/mail/domain/gmail_helper.h"

#include "platform/web/html_entities.h"

namespace zarizo::GmailHelper {

namespace {

std::optional<QByteArray> contentBytes(const MimePart &part) {
  if (part.mediaType.startsWith(QLatin1String("text/"))) {
    if (std::optional<QString> text = part.text(); text && !text->isEmpty()) {
      // A body whose whole markup arrived entity-escaped is stored as markup.
      if (part.mediaType.startsWith(QLatin1String("text/html")) && text->contains(QLatin1String("&lt;")) &&
          text->contains(QLatin1String("&gt;")) && !text->contains(u'<'))
        *text = decodeHtmlCharacterReferences(*text);
      return text->toUtf8();
    }
  }
  if (part.bytes && !part.bytes->isEmpty())
    return part.bytes;
  return std::nullopt;
}

GmailMessagePart convert(const MimePart &part) {
  GmailMessagePart out;
  QList<GmailHeader> headers;
  for (const MimeHeader &h : part.headers)
    headers.append(GmailHeader{h.name, h.rawValue});
  out.headers = std::move(headers);
  const std::optional<QByteArray> bytes = contentBytes(part);
  GmailMessagePartBody body;
  body.size = bytes ? bytes->size() : 0;
  if (bytes)
    body.data = QString::fromLatin1(bytes->toBase64());
  out.body = body;
  out.filename = part.fileName;
  out.mimeType = part.mediaType;
  if (!part.children.isEmpty()) {
    QList<GmailMessagePart> children;
    for (const MimePart &child : part.children)
      children.append(convert(child));
    out.parts = std::move(children);
  }
  // Only tells the parts of one conversion apart.
  out.partId = QString::number(reinterpret_cast<quintptr>(&part));
  return out;
}

} // namespace

GmailMessagePart gmailPayloadFromMimeMessage(const MimeMessage &message) {
  return convert(message.root());
}

} // namespace zarizo::GmailHelper
