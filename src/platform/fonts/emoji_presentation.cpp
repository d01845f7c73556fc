#include "platform/fonts/emoji_presentation.h"

#include <QFontDatabase>
#include <QSyntaxHighlighter>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <fontconfig/fontconfig.h>

namespace zarizo::EmojiPresentation {

namespace {

constexpr QChar kEmojiSelector(0xFE0F);

QString findColourFamily() {
  FcPattern *pattern = FcPatternCreate();
  if (!pattern)
    return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("emoji"));
  FcPatternAddBool(pattern, FC_COLOR, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultMatch;
  FcFontSet *fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  QString found;
  for (int i = 0; fonts && i < fonts->nfont && found.isEmpty(); ++i) {
    FcBool colour = FcFalse;
    FcChar8 *family = nullptr;
    if (FcPatternGetBool(fonts->fonts[i], FC_COLOR, 0, &colour) != FcResultMatch || !colour ||
        FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch)
      continue;
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(family));
    if (QFontDatabase::hasFamily(name))
      found = name;
  }
  if (fonts)
    FcFontSetDestroy(fonts);
  return found;
}

} // namespace

QString colourFamily() {
  static const QString family = findColourFamily();
  return family;
}

namespace {

// A highlighter only in name: the face goes into the block's layout, never
// into the document, which is what keeps typing, undo and saving as they
// are. One document takes one such helper; no other is used here.
//
// The face is looked up when a block first holds a selector: the lookup is
// a font configuration match of a millisecond or two, which a form that
// opens on plain text need not wait for.
class EmojiFace final : public QSyntaxHighlighter {
public:
  explicit EmojiFace(QTextDocument *document) : QSyntaxHighlighter(document) {}

protected:
  void highlightBlock(const QString &text) override {
    if (!text.contains(kEmojiSelector))
      return;
    if (format_.fontFamilies().isNull()) {
      const QString family = colourFamily();
      if (family.isEmpty())
        return;
      format_.setFontFamilies(QStringList{family});
    }
    // The whole cluster takes the face: a keycap's mark or a joined
    // sequence drawn from two faces would fall apart.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > 0; start = end, end = clusters.toNextBoundary()) {
      const QStringView cluster = QStringView(text).mid(start, end - start);
      // A selector with nothing before it selects nothing.
      if (cluster.size() > 1 && cluster.contains(kEmojiSelector))
        setFormat(int(start), int(end - start), format_);
    }
  }

private:
  QTextCharFormat format_;
};

} // namespace

void attach(QTextDocument *document) {
  if (!document || document->findChild<EmojiFace *>(QString(), Qt::FindDirectChildrenOnly))
    return;
  auto *face = new EmojiFace(document);
  // At once rather than on the next turn of the event loop, so that a
  // document measured right after (a chat message's height) is measured
  // with the face.
  if (document->toRawText().contains(kEmojiSelector))
    face->rehighlight();
}

} // namespace zarizo::EmojiPresentation
