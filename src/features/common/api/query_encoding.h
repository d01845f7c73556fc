#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace zarizo {

using QueryItems = QList<QPair<QString, QString>>;

// Every key and value is percent-encoded as a whole (only RFC 3986 unreserved
// characters stay), so "&", "=", "+", "#" and "%" inside a value arrive intact.
// QUrlQuery alone would keep "+" and re-read "%xx" sequences of the input.
QByteArray encodeQueryItems(const QueryItems &items);
// The address with the items as its whole query.
QUrl withQuery(const QUrl &base, const QueryItems &items);
// One path segment (an id inside an API path).
QString encodePathSegment(const QString &segment);

} // namespace zarizo
