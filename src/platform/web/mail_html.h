#pragma once

// Reading mail HTML: the one-line preview of a body, and the split of a body
// into the new text and the quoted earlier mails.

#include <QString>

namespace zarizo {

namespace HtmlSnippet {
// A single line of plain text of at most 160 UTF-16 units (plus "…" when it
// was cut inside a sentence), without quoted mails, signatures and quote
// headers.
QString extract(const QString &html);
} // namespace HtmlSnippet

struct EmailContent {
  QString main;
  QString quoted;
  bool operator==(const EmailContent &) const = default;
};

// Splits a mail body into its new text and its quoted part. A body that is
// all quote is answered whole, as the main part.
EmailContent extractQuotedHtml(const QString &html);

} // namespace zarizo
