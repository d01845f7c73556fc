#include "platform/fonts/font_fallback.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QRawFont>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace zarizo::FontFallback {

namespace {

// One family of the fallback list with the character sets of its faces.
struct Family {
  QString name{};
  std::vector<const FcCharSet *> faces{};
  // A face of the family draws in colour (an emoji face).
  bool colour = false;
  // What the toolkit first tests a character against: the face that the
  // family's name alone matches. Looked up when first needed.
  FcCharSet *nameMatch = nullptr;
  bool nameMatched = false;
  std::optional<bool> known{};
  bool anyFaceHas(char32_t c) const {
    return std::any_of(faces.begin(), faces.end(),
                       [c](const FcCharSet *f) { return FcCharSetHasChar(f, c); });
  }
  bool everyFaceHas(char32_t c) const {
    return std::all_of(faces.begin(), faces.end(),
                       [c](const FcCharSet *f) { return FcCharSetHasChar(f, c); });
  }
};

// Kept for the life of the process, with the sorted fonts its character
// sets belong to: those may live in fontconfig's mapped caches, gone by the
// time static objects end.
struct FallbackList {
  FcFontSet *fonts = nullptr;
  std::vector<Family> families;
  // The family that draws a character in a weight, by its place in
  // families; -1 when no family can be named for sure.
  QHash<std::pair<int, char32_t>, int> owners;
  // Every family named so far, by place. Each character's family is the
  // first of the list with it, so naming more of them never changes which
  // one draws a character; the names only grow, each growth a new version.
  std::vector<int> named;
  int version = 0;
};

// The versions of every list, so that no two lists share a spelling.
int g_lastVersion = 0;

// The list the toolkit's fontconfig database builds for a family in upright
// Latin or common text with no style hint: the family, the upright slant,
// the default language, the configuration's substitutions, then every font
// sorted, one entry a family, the family itself left out.
FallbackList *buildList(const QString &family, bool colourFirst) {
  auto *list = new FallbackList;
  FcPattern *pattern = FcPatternCreate();
  if (!pattern)
    return list;
  const QByteArray name = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  if (FcPattern *dummy = FcPatternCreate()) {
    FcDefaultSubstitute(dummy);
    FcChar8 *lang = nullptr;
    if (FcPatternGetString(dummy, FC_LANG, 0, &lang) == FcResultMatch)
      FcPatternAddString(pattern, FC_LANG, lang);
    FcPatternDestroy(dummy);
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultMatch;
  list->fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  if (!list->fonts)
    return list;
  QHash<QString, size_t> index;
  const QString self = family.toCaseFolded();
  static const FcCharSet *const none = FcCharSetCreate();
  for (int i = 0; i < list->fonts->nfont; ++i) {
    FcPattern *font = list->fonts->fonts[i];
    FcChar8 *value = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &value) != FcResultMatch)
      continue;
    const QString familyName = QString::fromUtf8(reinterpret_cast<const char *>(value));
    const QString key = familyName.toCaseFolded();
    if (key == self)
      continue;
    FcCharSet *charset = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
      charset = nullptr;
    auto it = index.find(key);
    if (it == index.end()) {
      it = index.insert(key, list->families.size());
      list->families.push_back(Family{familyName});
    }
    list->families[*it].faces.push_back(charset ? charset : none);
    FcBool colour = FcFalse;
    if (FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour)
      list->families[*it].colour = true;
  }
  // For text with an emoji presentation sequence: the first colour face
  // comes first, ahead of the text faces that also have those characters.
  if (colourFirst) {
    const auto colour =
        std::find_if(list->families.begin(), list->families.end(), [](const Family &f) { return f.colour; });
    if (colour != list->families.end())
      std::rotate(list->families.begin(), colour, colour + 1);
  }
  return list;
}

FallbackList &listFor(const QString &family, bool colourFirst) {
  static auto *lists = new QHash<std::pair<QString, bool>, FallbackList *>();
  const std::pair<QString, bool> key{family, colourFirst};
  auto it = lists->find(key);
  if (it == lists->end())
    it = lists->insert(key, buildList(family, colourFirst));
  return **it;
}

FcCharSet *nameMatchOf(Family &f) {
  if (f.nameMatched)
    return f.nameMatch;
  f.nameMatched = true;
  FcPattern *pattern = FcPatternCreate();
  if (!pattern)
    return nullptr;
  const QByteArray name = f.name.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
  FcResult result = FcResultMatch;
  if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
    FcCharSet *charset = nullptr;
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch)
      f.nameMatch = FcCharSetCopy(charset);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return f.nameMatch;
}

// Whether the face the toolkit loads for the family in font's size and
// weight has a glyph for c.
bool loadedFaceHas(const QFont &font, const QString &family, char32_t c) {
  QFont probe = font;
  probe.setFamilies({family});
  probe.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
  const QRawFont face = QRawFont::fromFont(probe);
  return face.isValid() && face.supportsCharacter(uint(c));
}

// The family the toolkit's walk down the list stops at for c: the first
// one whose name-matched face covers c and whose loaded face has a glyph
// for it. A family where the two disagree is stopped at or not depending on
// what was drawn before, so no owner is named then; -1 also when none has c.
int ownerOf(FallbackList &list, const QFont &font, char32_t c) {
  const std::pair<int, char32_t> key{font.weight(), c};
  if (const auto it = list.owners.constFind(key); it != list.owners.constEnd())
    return *it;
  int owner = -1;
  for (size_t i = 0; i < list.families.size(); ++i) {
    Family &f = list.families[i];
    if (!f.anyFaceHas(c))
      continue;
    // The toolkit leaves out of its list what its font database lacks.
    if (!f.known)
      f.known = QFontDatabase::hasFamily(f.name);
    if (!*f.known)
      continue;
    if (f.everyFaceHas(c)) {
      owner = int(i);
      break;
    }
    FcCharSet *named = nameMatchOf(f);
    const bool listed = named && FcCharSetHasChar(named, c);
    const bool drawn = loadedFaceHas(font, f.name, c);
    if (listed && drawn)
      owner = int(i);
    if (listed != drawn || owner >= 0)
      break;
  }
  list.owners.insert(key, owner);
  return owner;
}

// name with the case of its letters flipped where the bits of version are
// set, first letter first; empty when name has too few letters for it.
QString spelling(const QString &name, int version) {
  QString out = name;
  int bit = 0;
  for (qsizetype i = 0; i < out.size() && (version >> bit) != 0; ++i) {
    const QChar c = out[i];
    if (c.toLower() == c.toUpper())
      continue;
    if (version & (1 << bit))
      out[i] = c.isUpper() ? c.toLower() : c.toUpper();
    ++bit;
  }
  return (version >> bit) != 0 ? QString() : out;
}

bool isLatinOrCommon(char32_t c) {
  const QChar::Script script = QChar::script(c);
  return script == QChar::Script_Common || script == QChar::Script_Inherited || script == QChar::Script_Latin;
}

} // namespace

QFont forText(const QFont &font, QStringView text) {
  // Only a plain upright font of one family without substitutes takes the
  // list above; any other keeps the toolkit's own.
  const QStringList families = font.families();
  if (families.size() > 1 || font.style() != QFont::StyleNormal || font.styleHint() != QFont::AnyStyle ||
      font.fixedPitch() || (font.styleStrategy() & QFont::NoFontMerging))
    return font;
  if (!families.isEmpty() && !QFont::substitutes(families.first()).isEmpty())
    return font;
  std::optional<QRawFont> face;
  std::vector<char32_t> missing;
  // Characters written with the emoji variation selector after them: the
  // toolkit takes the selector for nothing, and would draw them in the
  // first text face that has them.
  std::vector<char32_t> emojiPresented;
  for (qsizetype i = 0; i < text.size();) {
    char32_t c = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
    i += c > 0xFFFF ? 2 : 1;
    if (i < text.size() && text[i] == QChar(0xFE0F))
      emojiPresented.push_back(c);
    // Other scripts take lists of their own language.
    if (!isLatinOrCommon(c))
      return font;
    if (!face)
      face = QRawFont::fromFont(font);
    if (!face->isValid())
      return font;
    if (!face->supportsCharacter(uint(c)))
      missing.push_back(c);
  }
  if (missing.empty())
    return font;
  const QString primary = QFontInfo(font).family();
  if (primary.isEmpty() || !QFont::substitutes(primary).isEmpty())
    return font;
  // With an emoji presentation sequence the emoji face wins for it, so the
  // list with the colour face first is taken; what else the text holds must
  // then have the same face in both lists, or the rule cannot vouch for it.
  const bool colourFirst = std::any_of(emojiPresented.begin(), emojiPresented.end(), [&](char32_t c) {
    return std::find(missing.begin(), missing.end(), c) != missing.end();
  });
  FallbackList &list = listFor(primary, colourFirst);
  FallbackList *plainList = colourFirst ? &listFor(primary, false) : nullptr;
  std::vector<int> owners;
  for (char32_t c : missing) {
    const int owner = ownerOf(list, font, c);
    if (owner < 0)
      return font;
    if (plainList && c != 0xFE0F &&
        std::find(emojiPresented.begin(), emojiPresented.end(), c) == emojiPresented.end()) {
      const int plainOwner = ownerOf(*plainList, font, c);
      if (plainOwner < 0 || plainList->families[size_t(plainOwner)].name != list.families[size_t(owner)].name)
        return font;
    }
    owners.push_back(owner);
  }
  std::sort(owners.begin(), owners.end());
  owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
  if (!std::includes(list.named.begin(), list.named.end(), owners.begin(), owners.end())) {
    std::vector<int> grown;
    std::set_union(list.named.begin(), list.named.end(), owners.begin(), owners.end(),
                   std::back_inserter(grown));
    list.named = std::move(grown);
    list.version = ++g_lastVersion;
  }
  // The font cache keys a font's fallback list by its first family alone:
  // each version names the family in a case of its own (matched the same
  // way), so that neither the plain font's list nor an earlier version's
  // is reused for it.
  const QString spelled = spelling(primary, list.version);
  if (spelled.isEmpty())
    return font;
  QStringList withOwners{spelled};
  for (int owner : list.named)
    withOwners << list.families[size_t(owner)].name;
  QFont out = font;
  out.setFamilies(withOwners);
  return out;
}

} // namespace zarizo::FontFallback
