#pragma once

// The page a mail body part is shown in, and its dark rewrite.

#include <QString>

#include <array>

namespace zarizo::HtmlUtils {

// The whole page for one body part: a fixed head (viewport, charset, text
// size in px, selection colour, colour scheme when dark) and the body with
// "http://" made "https://", "(No Content)" for empty content, and the dark
// rewrite when dark. The page carries no script: the viewer runs
// lazyImageScript() in an isolated world of its own.
QString generateHtmlDocument(const QString &content, bool dark, double width, int textSizePx);

// The page for a raw (unsanitized) body part: what generateHtmlDocument
// makes of HtmlSanitizer::sanitize(html), from a single parse of the mail.
QString generateSanitizedHtmlDocument(const QString &html, bool dark, double width, int textSizePx);

// The body element of the parsed HTML with its inline colours mirrored in
// lightness (hue and saturation kept) and the body forced to white text on
// #3a3a3c; empty when there is no body element.
QString enableDarkMode(const QString &html);

// Loads the src (img) or background image (others) of elements marked
// "lazy" from their data-src once they come into view.
QString lazyImageScript();

// Whether the page of this (sanitized) content asks for a picture from the
// web, which the viewer holds back until remote images are allowed: an
// img source, a lazy image's data-src, a table's background or an inline
// style's url() (also in -webkit-image-set()) that is https once the page
// has made every "http://" "https://". Other addresses (relative ones,
// "//host" ones and other schemes) never load, allowed or not.
bool hasRemoteImages(const QString &content);

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba &) const = default;
};
// Colour text: a few palette names, rgb()/rgba(), or 6 or 8 (alpha first)
// hexadecimal digits; anything else is transparent black.
Rgba parseColor(const QString &text);
// Hue in degrees, saturation and lightness in percent.
std::array<double, 3> rgbToHsl(int r, int g, int b);
// Channels 0 to 255, not rounded.
std::array<double, 3> hslToRgb(double h, double s, double l);
// "#rrggbb" of the colour with its hue turned half round and then every
// channel inverted: lightness mirrored, black becomes white.
QString invertColor(const Rgba &color);

} // namespace zarizo::HtmlUtils
