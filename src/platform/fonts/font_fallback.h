#pragma once

#include <QFont>
#include <QStringView>

namespace zarizo::FontFallback {

// The font to set text in: font itself, or font naming the faces that draw
// the characters its own face lacks (an emoji, say) ahead of the system's
// fallback list. Those faces are the very ones the fallback list would
// give, so the same glyphs come out; what is saved is the walk down that
// list (about two hundred faces here, each matched by name, for every size
// and weight) before an emoji's face is found. Text the rule cannot vouch
// for keeps font as it is.
QFont forText(const QFont &font, QStringView text);

} // namespace zarizo::FontFallback
