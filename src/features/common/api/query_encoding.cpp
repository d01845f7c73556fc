#include "features/common/api/query_encoding.h"

namespace zarizo {

QByteArray encodeQueryItems(const QueryItems &items) {
  QByteArray out;
  for (const auto &[key, value] : items) {
    if (!out.isEmpty())
      out += '&';
    out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
  }
  return out;
}

QUrl withQuery(const QUrl &base, const QueryItems &items) {
  QUrl url = base;
  // Already fully encoded: strict mode keeps the escapes as they are.
  url.setQuery(QString::fromLatin1(encodeQueryItems(items)), QUrl::StrictMode);
  return url;
}

QString encodePathSegment(const QString &segment) {
  return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

} // namespace zarizo
