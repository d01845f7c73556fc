#pragma once

#include <QString>

class QTextDocument;

namespace zarizo::EmojiPresentation {

// Sets every character written with the emoji variation selector (U+FE0F)
// in document, with the rest of its cluster, in the colour emoji face, as
// the document changes. The toolkit here ignores the selector and would
// draw such characters in the first text face that has them, in black.
// The face is given in the layout only: the document's own formats, its
// undo history and what is saved from it stay as they are, and blocks
// without the selector keep their font. Does nothing where no colour face
// is installed, or where document already has one.
void attach(QTextDocument *document);

// The family of the system's colour emoji face; empty when there is none.
QString colourFamily();

} // namespace zarizo::EmojiPresentation
