#include "features/mail/domain/gmail_helper.h"

#include "platform/web/html_entities.h"

#include <QRegularExpression>

namespace zarizo::GmailHelper {

namespace {

struct Content {
  std::optional<QByteArray> bytes;
  bool utf8Text = false; // the text re-encoded, whatever charset it came in
};

Content contentBytes(const MimePart &part) {
  if (part.mediaType.startsWith(QLatin1String("text/"))) {
    if (std::optional<QString> text = part.text(); text && !text->isEmpty()) {
      // A body whose whole markup arrived entity-escaped is stored as markup.
      if (part.mediaType.startsWith(QLatin1String("text/html")) && text->contains(QLatin1String("&lt;")) &&
          text->contains(QLatin1String("&gt;")) && !text->contains(u'<'))
        *text = decodeHtmlCharacterReferences(*text);
      return {text->toUtf8(), true};
    }
  }
  if (part.bytes && !part.bytes->isEmpty())
    return {part.bytes};
  return {};
}

// The Content-Type value with its charset parameter naming UTF-8.
QString utf8ContentType(const QString &value) {
  static const QRegularExpression charset(QStringLiteral("(charset\\s*=\\s*)(\"[^\"]*\"|[^;\\s]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString out = value;
  return out.replace(charset, QStringLiteral("\\1utf-8"));
}

GmailMessagePart convert(const MimePart &part) {
  GmailMessagePart out;
  const Content content = contentBytes(part);
  const std::optional<QByteArray> &bytes = content.bytes;
  // The content is now UTF-8, so its label must say so: a reader decoding
  // by the old charset would turn "¡" into "Â¡".
  const QString charset = part.charset.trimmed().toLower();
  const bool relabel = content.utf8Text && !charset.isEmpty() && charset != QLatin1String("utf-8") &&
                       charset != QLatin1String("utf8");
  QList<GmailHeader> headers;
  for (const MimeHeader &h : part.headers)
    headers.append(
        GmailHeader{h.name, relabel && h.name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0
                                ? utf8ContentType(h.rawValue)
                                : h.rawValue});
  out.headers = std::move(headers);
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
