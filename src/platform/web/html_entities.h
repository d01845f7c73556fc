#pragma once

#include <QString>
#include <QStringView>

namespace zarizo {

// Decodes the character references of HTML text content as HTML5 does: named
// ones (the longest known name wins, the legacy names also without ";"),
// decimal and hexadecimal ones (with the replacements for NUL, surrogates,
// values past U+10FFFF and the C1 range). Text that is no reference stays.
QString decodeHtmlEntities(QStringView text);

} // namespace zarizo
