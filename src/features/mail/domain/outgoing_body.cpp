#include "features/mail/domain/outgoing_body.h"

#include "platform/web/html_dom.h"

#include <QUuid>

namespace zarizo {

OutgoingBody prepareOutgoingBody(const QString &editorHtml, const QList<MailFileEntity> &knownInlineImages,
                                 const std::function<QString()> &newId) {
  const auto makeId = [&] { return newId ? newId() : QUuid::createUuid().toString(QUuid::WithoutBraces); };
  OutgoingBody out;
  HtmlDocument doc = HtmlDocument::parse(editorHtml);
  static const QString marker = QStringLiteral(";base64,");
  for (HtmlNode *img : doc.root().elementsByTag(QStringLiteral("img"))) {
    const std::optional<QString> src = img->attribute(QStringLiteral("src"));
    if (!src || !src->contains(marker))
      continue;
    const qsizetype at = src->indexOf(marker);
    const QString data = src->mid(at + marker.size());
    const qsizetype typeStart = src->indexOf(QStringLiteral("data:"));
    const QString mediaType =
        typeStart >= 0 && typeStart + 5 <= at ? src->mid(typeStart + 5, at - typeStart - 5) : QString();
    const MailFileEntity *known = nullptr;
    for (const MailFileEntity &image : knownInlineImages)
      if (image.data && QString::fromLatin1(image.data->toBase64()) == data) {
        known = &image;
        break;
      }
    if (known) {
      img->setAttribute(QStringLiteral("src"), QStringLiteral("cid:") + known->cid);
      continue;
    }
    MailFileEntity image;
    image.name = img->attribute(QStringLiteral("data-filename")).value_or(makeId());
    image.data = QByteArray::fromBase64(data.toLatin1());
    image.id = makeId();
    image.cid = makeId();
    image.mimeType = mediaType;
    img->setAttribute(QStringLiteral("src"), QStringLiteral("cid:") + image.cid);
    out.newInlineImages.append(std::move(image));
  }
  HtmlNode *body = doc.body();
  out.html = body ? serializeChildren(*body) : QString();
  // The serializer writes U+00A0 as a reference; the part carries the
  // character itself. Only the serializer's own "&nbsp;" can match: typed
  // text comes out as "&amp;nbsp;".
  out.html.replace(QStringLiteral("&nbsp;"), QString(QChar(0xA0)));
  return out;
}

} // namespace zarizo
