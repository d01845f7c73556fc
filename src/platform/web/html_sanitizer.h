#pragma once

#include <QString>

namespace zarizo {

class HtmlBodyFilter;
class HtmlNode;

// Makes outside HTML (mail bodies) safe to place inside our own pages: keeps
// formatting markup, removes everything that runs code, loads other pages
// or styles the surrounding page. Elements outside a list of formatting
// elements are unwrapped; scripts, styles, frames, plug-ins, forms controls,
// media, SVG and MathML go with their content; attributes outside a list are
// dropped (so every event handler is); links and sources keep only http,
// https, mailto, tel and cid addresses, and images additionally raster
// data:image sources.
class HtmlSanitizer {
public:
  // The sanitized body content of a document or fragment.
  static QString sanitize(const QString &html);
  // Sanitizes the children of node in place (node itself is kept as it is).
  static void sanitizeChildren(HtmlNode &node);
  // The same rules applied while a document is parsed
  // (HtmlDocument::parse(html, bodyFilter())): the body comes out as
  // sanitizeChildren would leave it, without a second walk.
  static const HtmlBodyFilter &bodyFilter();

  // Whether a link or source address may stay. Relative addresses may.
  static bool isSafeUrl(const QString &url, bool allowDataImage = false);
  // Whether an inline style may stay: no script addresses, bindings,
  // expressions, imports or escapes that could hide them.
  static bool isSafeStyle(const QString &style);
};

} // namespace zarizo
