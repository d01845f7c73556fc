#pragma once

#include <QString>

namespace zarizo {

// Decodes the character references of HTML text content as the HTML5
// parser does: every named reference of the HTML5 set (the longest name
// that matches, so "&notit;" gives "¬it;"; the legacy names such as "&amp"
// also without ';'), and decimal and hexadecimal references with or without
// ';' (0, surrogates and values past U+10FFFF give U+FFFD; 0x80 to 0x9F give
// their windows-1252 characters). Text that is no reference stays as it is.
QString decodeHtmlCharacterReferences(const QString &text);

} // namespace zarizo
