#include "features/message/presentation/message_body.h"

#include "components/controls/network_image/network_image_loader.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/external_launch.h"
#include "platform/fonts/emoji_presentation.h"
#include "platform/web/html_dom.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCache>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QUrlQuery>

#include <cmath>
#include <optional>
#include <vector>

namespace zarizo {

namespace {

constexpr qreal kQuoteMargin = 14;

QString fromCodePoints(const QString &codePoints) {
  QString out;
  for (const auto &part : codePoints.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
    bool ok = false;
    const uint cp = part.toUInt(&ok, 16);
    if (!ok || cp == 0 || cp > 0x10FFFF)
      return {};
    const char32_t c = cp;
    out += QString::fromUcs4(&c, 1);
  }
  return out;
}

// Only #rgb and #rrggbb (with or without the mark) count as colours; named
// colours would turn ordinary words into swatches.
std::optional<QColor> colourOf(const QString &text) {
  static const QRegularExpression hex(QStringLiteral("^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$"));
  const auto m = hex.match(text.trimmed());
  if (!m.hasMatch())
    return std::nullopt;
  QColor c(QLatin1Char('#') + m.captured(1));
  if (!c.isValid())
    return std::nullopt;
  return c;
}

constexpr int kSingleEmojiPx = 28;
constexpr const char *kPictureScheme = "zarizo-picture";
constexpr const char *kChipScheme = "zarizo-chip";
constexpr int kPictureObject = QTextFormat::UserObject + 20;
constexpr int kChipObject = QTextFormat::UserObject + 21;
constexpr int kPictureSrc = QTextFormat::UserProperty + 20;
constexpr int kPictureAlt = QTextFormat::UserProperty + 21;
constexpr int kPictureBox = QTextFormat::UserProperty + 22; // a fixed box (icons)
constexpr int kPictureGap = QTextFormat::UserProperty + 23; // space after it
constexpr int kChipKind = QTextFormat::UserProperty + 24;
constexpr int kChipText = QTextFormat::UserProperty + 25;
constexpr int kChipColour = QTextFormat::UserProperty + 26;
// On a code block's lines: which <pre> of the message they belong to.
constexpr int kCodeBox = QTextFormat::UserProperty + 27;
// A code block's box: its text stands this far in from the box's sides and
// from its top and bottom.
constexpr qreal kCodeInsetX = 12;
constexpr qreal kCodeInsetY = 8;
constexpr qreal kCodeRadius = 6;
// Inline code sits in a small box of the same fill: this much room on
// either side of its text, and these corners.
constexpr qreal kInlineCodePadX = 4;
constexpr qreal kInlineCodeRadius = 4;

// The fields of an object placeholder travel in its address, packed so
// that no text of the message can change their meaning.
QString packFields(const char *scheme, const QStringList &fields) {
  return QLatin1String(scheme) + QLatin1Char(':') +
         QString::fromLatin1(fields.join(QChar(0x1F))
                                 .toUtf8()
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QStringList unpackFields(const QUrl &name) {
  return QString::fromUtf8(QByteArray::fromBase64(name.path().toLatin1(), QByteArray::Base64UrlEncoding))
      .split(QChar(0x1F));
}

std::unique_ptr<HtmlNode> placeholder(const char *scheme, const QStringList &fields) {
  auto img = HtmlNode::element(QStringLiteral("img"));
  img->setAttribute(QStringLiteral("src"), packFields(scheme, fields));
  img->setAttribute(QStringLiteral("data-zarizo"), QStringLiteral("1"));
  return img;
}

// The base text's line height.
qreal lineHeight() {
  const TextStyle &t = ThemeContext::titleSmall();
  return t.height > 0 ? t.fontSize * t.height : QFontMetricsF(t.toFont()).height();
}
constexpr const char *kEmojiScheme = "zarizo-emoji";
constexpr const char *kColorEmojiFamily = "Noto Color Emoji";

int bodyFontPx() {
  return ThemeContext::titleSmall().toFont().pixelSize();
}

QFont emojiFont(int px) {
  QFont font = ThemeContext::titleSmall().toFont();
  // The colour face first: a text face that has a few emoji of its own
  // would draw them as outlines, and a joiner the text face holds would
  // split a joined sequence into its parts.
  QStringList families{QString::fromLatin1(kColorEmojiFamily)};
  families += font.families();
  font.setFamilies(families);
  font.setPixelSize(px);
  return font;
}

QUrl emojiImageName(const QString &codePoints, int px) {
  QUrl url;
  url.setScheme(QLatin1String(kEmojiScheme));
  url.setPath(codePoints + QLatin1Char('/') + QString::number(px));
  return url;
}

QSize emojiImageSize(const QString &text, int px) {
  const QFontMetricsF metrics(emojiFont(px));
  return QSize(int(std::ceil(metrics.horizontalAdvance(text))), int(std::ceil(metrics.height())));
}

// Colour emoji are PNG bitmaps inside the font, decoded again each time a
// glyph is drawn; a scrolled conversation spent a fifth of every frame on
// that. Each emoji is drawn once per size and colour and reused by every
// message that shows it.
QImage renderedEmoji(const QString &codePoints, int px) {
  return chatEmojiPicture(fromCodePoints(codePoints), px);
}

// What a body's document shows by name: emoji pictures, and nothing for a
// placeholder (without a picture the toolkit would look for a file of its
// name in every image format it reads). The document fetches nothing else.
QVariant chatResource(const QUrl &name) {
  if (name.scheme() == QLatin1String(kPictureScheme) || name.scheme() == QLatin1String(kChipScheme)) {
    static const QImage none = [] {
      QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      return image;
    }();
    return none;
  }
  if (name.scheme() != QLatin1String(kEmojiScheme))
    return QByteArray();
  const QString path = name.path();
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  bool ok = false;
  const int px = path.mid(slash + 1).toInt(&ok);
  if (slash <= 0 || !ok || px <= 0 || px > 256)
    return QByteArray();
  return renderedEmoji(path.left(slash), px);
}

void replaceWith(HtmlNode &node, std::unique_ptr<HtmlNode> replacement) {
  HtmlNode *parent = node.parent();
  const auto &siblings = parent->children();
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == &node) {
      parent->insertChild(i, std::move(replacement));
      node.remove();
      return;
    }
}

std::unique_ptr<HtmlNode> span(const QString &cls, const QString &text) {
  auto s = HtmlNode::element(QStringLiteral("span"));
  if (!cls.isEmpty())
    s->setAttribute(QStringLiteral("class"), cls);
  s->appendChild(HtmlNode::textNode(text));
  return s;
}

// "<https://a|label>" in a service or footer line: a link with its label.
void appendLinkedText(HtmlNode &into, const QString &text) {
  static const QRegularExpression link(
      QStringLiteral("<((?:https?:\\/\\/[^\\s|>]+))\\s*(?:\\|([^>]*)\\s*)?>"));
  qsizetype at = 0;
  for (auto it = link.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    if (m.capturedStart() > at)
      into.appendChild(HtmlNode::textNode(text.mid(at, m.capturedStart() - at)));
    auto a = HtmlNode::element(QStringLiteral("a"));
    a->setAttribute(QStringLiteral("href"), m.captured(1));
    a->appendChild(HtmlNode::textNode(m.captured(2).isEmpty() ? m.captured(1) : m.captured(2).trimmed()));
    into.appendChild(std::move(a));
    at = m.capturedEnd();
  }
  if (at < text.size())
    into.appendChild(HtmlNode::textNode(text.mid(at)));
}

std::unique_ptr<HtmlNode> picturePlaceholder(const QString &src, const QString &alt, QSize box = {},
                                             int gap = 0) {
  return placeholder(kPictureScheme, {src, alt, QString::number(box.width()), QString::number(box.height()),
                                      QString::number(gap)});
}

void rewrite(HtmlNode &root, const ChatMentionLookup &lookup) {
  // Each <pre> is a box of its own, also right after another one: its
  // lines carry its number (the toolkit keeps it as their block state).
  int code = 0;
  for (HtmlNode *pre : root.elementsByTag(QStringLiteral("pre")))
    pre->setAttribute(QStringLiteral("style"), QStringLiteral("-qt-user-state:%1").arg(code++));
  // Mentions are chips of their own; the member and conversation ones are
  // internal links, so a press opens that chat and never leaves the app.
  for (HtmlNode *mention : root.elementsByTag(QStringLiteral("span"))) {
    const QString cls = mention->attribute(QStringLiteral("class")).value_or(QString());
    QString kind, href;
    if (cls.contains(QLatin1String("user-mention"))) {
      const QString id = mention->attribute(QStringLiteral("data-user-id")).value_or(QString());
      if (!lookup.isKnownMember || lookup.isKnownMember(id)) {
        kind = QStringLiteral("user");
        href = QLatin1String(kUserMentionScheme) + id;
      } else {
        kind = QStringLiteral("user-unknown"); // nothing to open
      }
    } else if (cls.contains(QLatin1String("channel-mention"))) {
      kind = QStringLiteral("channel");
      href = QLatin1String(kChannelMentionScheme) +
             mention->attribute(QStringLiteral("data-channel-id")).value_or(QString());
    } else if (cls.contains(QLatin1String("usergroup-mention"))) {
      const QString id = mention->attribute(QStringLiteral("data-group-id")).value_or(QString());
      kind =
          lookup.groupHasMe && lookup.groupHasMe(id) ? QStringLiteral("group-me") : QStringLiteral("group");
    } else if (cls.contains(QLatin1String("broadcast-mention"))) {
      kind = QStringLiteral("broadcast");
    } else {
      continue;
    }
    auto chip = placeholder(kChipScheme, {kind, mention->textContent().simplified()});
    if (href.isEmpty()) {
      replaceWith(*mention, std::move(chip));
      continue;
    }
    auto link = HtmlNode::element(QStringLiteral("a"));
    link->setAttribute(QStringLiteral("href"), href);
    link->appendChild(std::move(chip));
    replaceWith(*mention, std::move(link));
  }
  // The colour's text, then its swatch; a text that is no colour has none.
  for (HtmlNode *colour : root.elementsByTag(QStringLiteral("color"))) {
    const QString text = colour->textContent();
    auto out = HtmlNode::element(QStringLiteral("span"));
    out->appendChild(HtmlNode::textNode(text));
    if (const auto c = colourOf(text))
      out->appendChild(placeholder(kChipScheme, {QStringLiteral("swatch"), QString(), c->name()}));
    replaceWith(*colour, std::move(out));
  }
  // Pictures of icons are public: they load without credentials, like
  // every picture of the text.
  const int line = int(std::lround(lineHeight()));
  for (const char *tag : {"serviceicon", "footericon"})
    for (HtmlNode *icon : root.elementsByTag(QString::fromLatin1(tag))) {
      const bool footer = qstrcmp(tag, "footericon") == 0;
      auto out = span(QStringLiteral("secondary"), QString());
      const QString src = icon->attribute(QStringLiteral("src")).value_or(QString()).trimmed();
      if (NetworkImageLoader::isFetchable(QUrl(src)))
        out->appendChild(
            picturePlaceholder(src, QString(), footer ? QSize(10, 10) : QSize(line, line), footer ? 4 : 4));
      appendLinkedText(*out, icon->attribute(QStringLiteral("text")).value_or(QString()));
      replaceWith(*icon, std::move(out));
    }
  for (HtmlNode *icon : root.elementsByTag(QStringLiteral("icon"))) {
    const QString src = icon->attribute(QStringLiteral("src")).value_or(QString()).trimmed();
    if (NetworkImageLoader::isFetchable(QUrl(src)))
      replaceWith(*icon, picturePlaceholder(src, QString(), QSize(line, line), 6));
    else
      icon->remove();
  }
  // Pictures inside a body come from outside hosts: the document never
  // fetches them. Each becomes a placeholder the row fills once its own
  // load (without credentials) is done; until then, and after a failure,
  // the picture's alternative text stands in.
  for (HtmlNode *img : root.elementsByTag(QStringLiteral("img"))) {
    // Made above from the chat elements (the message's own HTML never
    // carries the mark).
    if (img->attribute(QStringLiteral("data-zarizo")).has_value())
      continue;
    const QString src = img->attribute(QStringLiteral("src")).value_or(QString()).trimmed();
    const QString alt = img->attribute(QStringLiteral("alt")).value_or(QString());
    if (!NetworkImageLoader::isFetchable(QUrl(src))) {
      if (alt.isEmpty())
        img->remove();
      else
        replaceWith(*img, span(QStringLiteral("secondary"), alt));
      continue;
    }
    replaceWith(*img, picturePlaceholder(src, alt));
  }
  // After the pictures above, so no picture of the message itself can pass
  // for one of these.
  for (HtmlNode *emoji : root.elementsByTag(QStringLiteral("emoji"))) {
    const QString unicode = emoji->attribute(QStringLiteral("unicode")).value_or(QString());
    const QString text = unicode == QLatin1String("null") ? QString() : fromCodePoints(unicode);
    const bool single = emoji->attribute(QStringLiteral("single")) == QStringLiteral("true");
    if (text.isEmpty()) {
      const QString shortName =
          QLatin1Char(':') + emoji->attribute(QStringLiteral("name")).value_or(QString()) + QLatin1Char(':');
      // A workspace's own emoji is a picture on Slack's emoji host, loaded
      // like the body's other pictures; its short name stands in meanwhile.
      const QString src = emoji->attribute(QStringLiteral("src")).value_or(QString()).trimmed();
      if (NetworkImageLoader::isFetchable(QUrl(src))) {
        const int side = single ? 2 * line : line;
        replaceWith(*emoji, picturePlaceholder(src, shortName, QSize(side, side)));
        continue;
      }
      replaceWith(*emoji, span(single ? QStringLiteral("emoji-single") : QStringLiteral("emoji"), shortName));
      continue;
    }
    const int px = single ? kSingleEmojiPx : bodyFontPx();
    // From the shared picture: measuring the glyph itself decodes it too.
    const QImage picture = chatEmojiPicture(text, px);
    const QSize size = (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize();
    auto img = HtmlNode::element(QStringLiteral("img"));
    img->setAttribute(QStringLiteral("src"), emojiImageName(unicode, px).toString());
    img->setAttribute(QStringLiteral("width"), QString::number(size.width()));
    img->setAttribute(QStringLiteral("height"), QString::number(size.height()));
    img->setAttribute(QStringLiteral("align"), QStringLiteral("middle"));
    replaceWith(*emoji, std::move(img));
  }
}

} // namespace

// Draws a picture of the message's text: the loaded picture at most
// maxPictureSize, or its alternative text while there is none.
class MessageBody::PictureObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
public:
  PictureObject(MessageBody *body, QObject *parent) : QObject(parent), body_(body) {}
  // A kept document serves the next body.
  void setBody(MessageBody *body) { body_ = body; }

  QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override {
    const QString src = format.property(kPictureSrc).toString();
    // An icon keeps its box whether or not its picture is there.
    if (const QSize box = format.property(kPictureBox).toSize(); !box.isEmpty())
      return {qreal(box.width() + format.property(kPictureGap).toInt()), qreal(box.height())};
    if (!body_)
      return {0, 0};
    if (const QImage *image = body_->picture(src))
      return body_->pictureSize(*image);
    const QString alt = format.property(kPictureAlt).toString();
    if (alt.isEmpty())
      return {0, 0};
    const QFontMetricsF fm(ThemeContext::titleSmall().toFont());
    return {fm.horizontalAdvance(alt), fm.height()};
  }

  void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                  const QTextFormat &format) override {
    if (!body_)
      return;
    const QString src = format.property(kPictureSrc).toString();
    const QSize box = format.property(kPictureBox).toSize();
    if (!box.isEmpty()) {
      if (const QImage *image = body_->picture(src)) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF square(rect.topLeft(), QSizeF(box));
        const QSizeF fitted = QSizeF(image->size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        painter->setClipRect(square);
        painter->drawImage(QRectF(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
                           *image);
        painter->restore();
      }
      return;
    }
    if (const QImage *image = body_->picture(src)) {
      painter->save();
      painter->setRenderHint(QPainter::SmoothPixmapTransform);
      QPainterPath clip;
      clip.addRoundedRect(rect, 6, 6);
      painter->setClipPath(clip);
      painter->drawImage(rect, *image);
      painter->restore();
      return;
    }
    painter->save();
    painter->setFont(ThemeContext::titleSmall().toFont());
    painter->setPen(ThemeContext::shadow());
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, format.property(kPictureAlt).toString());
    painter->restore();
  }

private:
  MessageBody *body_;
};

// Mentions as chips in their colours, and colour swatches.
class MessageBody::ChipObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
public:
  explicit ChipObject(QObject *parent) : QObject(parent) {}

  QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override {
    const qreal line = lineHeight();
    if (format.property(kChipKind).toString() == QLatin1String("swatch"))
      return {line - 4 + kSwatchGap, line - 4 + 1};
    const QFontMetricsF fm(ThemeContext::titleSmall().toFont());
    return {fm.horizontalAdvance(format.property(kChipText).toString()) + 2 * kPad,
            std::max(line, fm.height())};
  }

  void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                  const QTextFormat &format) override {
    const QString kind = format.property(kChipKind).toString();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (kind == QLatin1String("swatch")) {
      const qreal side = lineHeight() - 4;
      const QRectF square(rect.left() + kSwatchGap, rect.top(), side, side);
      painter->setPen(QPen(ThemeContext::inversePrimary(), 1));
      painter->setBrush(QColor(format.property(kChipColour).toString()));
      painter->drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      painter->restore();
      return;
    }
    const auto [ink, fill] = colours(kind);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(rect, 4, 4);
    painter->setFont(ThemeContext::titleSmall().toFont());
    painter->setPen(ink);
    painter->drawText(rect, Qt::AlignCenter, format.property(kChipText).toString());
    painter->restore();
  }

private:
  static constexpr qreal kPad = 4;
  static constexpr qreal kSwatchGap = 4;
  static std::pair<QColor, QColor> colours(const QString &kind) {
    const auto tinted = [](QColor c) {
      QColor fill = c;
      fill.setAlphaF(0.2f);
      return std::pair{c, fill};
    };
    if (kind == QLatin1String("user"))
      return {ThemeContext::secondary(), ThemeContext::secondaryContainer()};
    if (kind == QLatin1String("user-unknown"))
      return {ThemeContext::colorScheme().onPrimaryContainer, ThemeContext::colorScheme().primaryContainer};
    if (kind == QLatin1String("broadcast") || kind == QLatin1String("group-me"))
      return tinted(QColor(0xFF, 0xEB, 0x3B));
    // Conversations and user groups.
    return tinted(QColor(0x21, 0x96, 0xF3));
  }
};

// Where bodies get their documents. A new document reads its style sheet,
// which costs more than laying out a short message: each is a copy of a
// blank one that has read it (copies share what it read). The documents of
// bodies that go serve the next ones, as a scrolled list makes and drops
// rows all the time; each keeps its objects' handlers, and the next setHtml
// replaces all it shows.
class MessageBody::Documents {
public:
  struct Entry {
    std::unique_ptr<QTextDocument> document;
    PictureObject *pictures = nullptr;
    ChipObject *chips = nullptr;
  };

  static Documents &instance() {
    static Documents documents;
    return documents;
  }

  std::optional<Entry> take() {
    if (kept_.empty())
      return std::nullopt;
    Entry entry = std::move(kept_.back());
    kept_.pop_back();
    return entry;
  }

  void give(Entry entry) {
    if (!runs() || kept_.size() >= kKept)
      return;
    entry.pictures->setBody(nullptr);
    kept_.push_back(std::move(entry));
  }

  std::unique_ptr<QTextDocument> blank(const QString &styleSheet) {
    if (!runs())
      return make(styleSheet);
    if (!blank_ || blank_->defaultStyleSheet() != styleSheet)
      blank_ = make(styleSheet);
    std::unique_ptr<QTextDocument> copy(blank_->clone());
    setUp(*copy);
    return copy;
  }

private:
  // About two screens of rows.
  static constexpr std::size_t kKept = 48;

  static std::unique_ptr<QTextDocument> make(const QString &styleSheet) {
    auto document = std::make_unique<QTextDocument>();
    setUp(*document);
    document->setDefaultStyleSheet(styleSheet);
    return document;
  }

  // What a copy does not take over (all but the style sheet is set here).
  static void setUp(QTextDocument &document) {
    document.setDocumentMargin(0);
    document.setUndoRedoEnabled(false);
    // Lists sit close to the text, as in the chat's own style sheet.
    document.setIndentWidth(16);
    document.setResourceProvider(chatResource);
    // A word longer than the line (an address, a hash in code) breaks
    // rather than running past the body.
    QTextOption wrap = document.defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(wrap);
  }

  // Documents are kept while the application runs, and go before it takes
  // down what their fonts stand on.
  bool runs() {
    if (!qApp || QCoreApplication::closingDown())
      return false;
    if (!dropsAtExit_) {
      qAddPostRoutine(&Documents::drop);
      dropsAtExit_ = true;
    }
    return true;
  }
  static void drop() {
    instance().kept_.clear();
    instance().blank_.reset();
    instance().dropsAtExit_ = false;
  }

  std::vector<Entry> kept_;
  std::unique_ptr<QTextDocument> blank_;
  bool dropsAtExit_ = false;
};

MessageBody::MessageBody() = default;

MessageBody::~MessageBody() {
  if (!document_)
    return;
  Documents::instance().give({std::move(document_), pictureObject_, chipObject_});
}

const QImage *MessageBody::picture(const QString &address) const {
  const auto it = pictures_.constFind(address);
  return it == pictures_.constEnd() || it->isNull() ? nullptr : &*it;
}

QSizeF MessageBody::pictureSize(const QImage &image) const {
  const qreal dpr = image.devicePixelRatio() > 1 ? image.devicePixelRatio()
                    : qApp                       ? qApp->devicePixelRatio()
                                                 : 1.0;
  const QSizeF own = QSizeF(image.size()) / dpr;
  const QSizeF box(std::min<qreal>(maxPictureSize.width(), std::max<qreal>(40, width_)),
                   maxPictureSize.height());
  if (own.width() <= box.width() && own.height() <= box.height())
    return own;
  return own.scaled(box, Qt::KeepAspectRatio);
}

void MessageBody::setPicture(const QString &address, const QImage &image) {
  if (!pictureAddresses_.contains(address) || image.isNull())
    return;
  pictures_.insert(address, image);
  if (document_)
    document_->markContentsDirty(0, document_->characterCount());
}

// The placeholders of the HTML become objects of their handlers; a
// placeholder inside a link stays a link.
void MessageBody::markPictures() {
  pictureAddresses_.clear();
  struct Run {
    int at, length;
    QTextCharFormat format;
  };
  QList<Run> runs;
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      if (!format.isImageFormat())
        continue;
      const QUrl name(format.toImageFormat().name());
      const bool picture = name.scheme() == QLatin1String(kPictureScheme);
      if (!picture && name.scheme() != QLatin1String(kChipScheme))
        continue;
      const QStringList fields = unpackFields(name);
      const auto field = [&](int i) { return i < fields.size() ? fields[i] : QString(); };
      QTextCharFormat object;
      if (format.isAnchor()) {
        object.setAnchor(true);
        object.setAnchorHref(format.anchorHref());
      }
      if (picture) {
        const QString src = field(0);
        object.setObjectType(kPictureObject);
        object.setProperty(kPictureSrc, src);
        object.setProperty(kPictureAlt, field(1));
        const QSize box(field(2).toInt(), field(3).toInt());
        if (!box.isEmpty()) {
          object.setProperty(kPictureBox, box);
          object.setProperty(kPictureGap, field(4).toInt());
          object.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        } else {
          object.setVerticalAlignment(QTextCharFormat::AlignBottom);
        }
        if (!pictureAddresses_.contains(src))
          pictureAddresses_.append(src);
      } else {
        object.setObjectType(kChipObject);
        object.setProperty(kChipKind, field(0));
        object.setProperty(kChipText, field(1));
        object.setProperty(kChipColour, field(2));
        object.setVerticalAlignment(QTextCharFormat::AlignMiddle);
      }
      runs.append({fragment.position(), fragment.length(), object});
    }
  for (const Run &run : runs) {
    QTextCursor c(document_.get());
    c.setPosition(run.at);
    c.setPosition(run.at + run.length, QTextCursor::KeepAnchor);
    c.setCharFormat(run.format);
  }
  // A picture no longer in the text is forgotten.
  for (auto it = pictures_.begin(); it != pictures_.end();)
    it = pictureAddresses_.contains(it.key()) ? std::next(it) : pictures_.erase(it);
}

QImage chatEmojiPicture(const QString &text, int px) {
  static QCache<QString, QImage> cache(4000);
  const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
  const QColor ink = ThemeContext::onBackground();
  const QString key =
      text + QLatin1Char('/') + QString::number(px) + QLatin1Char('/') + QString::number(dpr) + ink.name();
  if (const QImage *hit = cache.object(key))
    return *hit;
  const QSize size = emojiImageSize(text, px);
  QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(emojiFont(px));
    // Emoji without a colour glyph take the text's colour.
    p.setPen(ink);
    p.drawText(QPointF(0, QFontMetricsF(emojiFont(px)).ascent()), text);
  }
  cache.insert(key, new QImage(image));
  return image;
}

QString chatDocumentText(const QTextDocument &document) {
  QString out;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block != document.begin())
      out += QLatin1Char('\n');
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      const QUrl name(format.isImageFormat() ? format.toImageFormat().name() : QString());
      if (format.objectType() == kChipObject) {
        for (int i = 0; i < fragment.length(); ++i)
          out += format.property(kChipText).toString();
      } else if (format.objectType() == kPictureObject) {
        for (int i = 0; i < fragment.length(); ++i)
          out += format.property(kPictureAlt).toString();
      } else if (name.scheme() == QLatin1String(kEmojiScheme)) {
        const QString path = name.path();
        const QString emoji = fromCodePoints(path.left(path.lastIndexOf(QLatin1Char('/'))));
        for (int i = 0; i < fragment.length(); ++i)
          out += emoji;
      } else {
        out += fragment.text();
      }
    }
  }
  return out;
}

QString chatHtmlForDocument(const QString &html, const ChatMentionLookup &lookup) {
  auto doc = HtmlDocument::parse(html);
  HtmlNode *body = doc.body();
  if (!body)
    return html;
  rewrite(*body, lookup);
  return serializeChildren(*body);
}

QString chatBodyStyleSheet() {
  const TextStyle &t = ThemeContext::titleSmall();
  const QString size = QString::number(t.fontSize, 'f', 0) + QLatin1String("px");
  const QString on = ThemeContext::onBackground().name();
  const QString primary = ThemeContext::primary().name();
  QColor chipFill = ThemeContext::primary();
  chipFill.setAlphaF(0.16f);
  return QStringLiteral(
             "body, p { margin:0; font-size:%1; color:%2; }"
             "h3, h4 { font-size:%1; font-weight:700; color:%2; }"
             "code { font-size:%1; color:#FF9800; font-family:monospace; background-color:%7; }"
             "pre { margin:0; font-size:%1; color:%3; font-family:monospace; }"
             "del { text-decoration:line-through; color:%2; }"
             "a { color:%4; text-decoration:none; }"
             "li { margin-left:8px; margin-top:2px; margin-bottom:2px; }"
             "blockquote { margin-top:2px; margin-bottom:2px; margin-left:14px; margin-right:0px; color:%6; }"
             ".user-mention, .channel-mention, .usergroup-mention, .broadcast-mention "
             "{ color:%4; background-color:%5; font-weight:600; }"
             ".emoji-single { font-size:28px; }"
             ".secondary { color:%6; }")
      .arg(size, on, ThemeContext::onInverseSurface().name(), primary, chipFill.name(QColor::HexArgb),
           ThemeContext::shadow().name(), ThemeContext::surfaceVariant().name());
}

bool MessageBody::setHtml(const QString &html) {
  // The theme's colours are in the style sheet: the same HTML is rendered
  // again once they change.
  QString sheet = chatBodyStyleSheet();
  if (document_ && html == html_ && sheet == styleSheet_)
    return !isEmpty();
  html_ = html;
  styleSheet_ = std::move(sheet);
  // The text is laid out once it is all in, with its objects, and only when
  // something measures or draws it: a new row's body is set before the row
  // knows its width, and laid out at that width alone.
  const bool laidOut = document_ && document_->isLayoutEnabled();
  if (!document_) {
    if (auto kept = Documents::instance().take()) {
      document_ = std::move(kept->document);
      pictureObject_ = kept->pictures;
      chipObject_ = kept->chips;
      pictureObject_->setBody(this);
    } else {
      document_ = Documents::instance().blank(styleSheet_);
      EmojiPresentation::attach(document_.get());
      // The handlers go with their document.
      pictureObject_ = new PictureObject(this, document_.get());
      chipObject_ = new ChipObject(document_.get());
      document_->documentLayout()->registerHandler(kPictureObject, pictureObject_);
      document_->documentLayout()->registerHandler(kChipObject, chipObject_);
    }
  }
  document_->setLayoutEnabled(false);
  document_->setDefaultFont(ThemeContext::titleSmall().toFont());
  if (document_->defaultStyleSheet() != styleSheet_)
    document_->setDefaultStyleSheet(styleSheet_);
  document_->setHtml(isEmpty() ? QString() : chatHtmlForDocument(html, mentionLookup));
  markPictures();
  // A row is painted once into its picture and again whenever the picture
  // goes (a resize, a theme): its lines keep their shaped glyphs rather
  // than shaping the text anew on each paint.
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next())
    block.layout()->setCacheEnabled(true);
  markCodeBlocks();
  markInlineCode();
  document_->setTextWidth(width_);
  if (laidOut)
    layOut();
  ++renderCount_;
  return !isEmpty();
}

// The toolkit keeps each line of a <pre> whole, running past the body and
// cut off at the row's edge, and fills it edge to edge without an inset.
// Code wraps at the body's width like the rest of the text here, inset
// within its box, which paint() draws.
void MessageBody::markCodeBlocks() {
  const auto isCode = [](const QTextBlock &block) {
    return block.isValid() && block.blockFormat().nonBreakableLines();
  };
  // Which box each code block goes in: a <pre>'s first block carries its
  // number, the blocks of its further lines none.
  struct Code {
    QTextBlock block;
    int box;
  };
  std::vector<Code> code;
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
    if (!isCode(block))
      continue;
    const bool continues = isCode(block.previous()) && !code.empty() &&
                           (block.userState() < 0 || block.userState() == code.back().block.userState());
    code.push_back({block, continues ? code.back().box : int(code.size())});
  }
  std::vector<std::pair<int, QTextBlockFormat>> formats;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const QTextBlock &block = code[i].block;
    const bool afterCode = isCode(block.previous());
    const bool joinsAbove = afterCode && code[i - 1].box == code[i].box;
    const bool joinsBelow = i + 1 < code.size() && code[i + 1].box == code[i].box;
    QTextBlockFormat format = block.blockFormat();
    format.setNonBreakableLines(false);
    format.clearBackground();
    format.setLeftMargin(format.leftMargin() + kCodeInsetX);
    format.setRightMargin(format.rightMargin() + kCodeInsetX);
    // Right after another box the margins meet (the larger one stands
    // between them): twice the inset keeps the two boxes apart.
    format.setTopMargin(joinsAbove ? 0 : afterCode ? 2 * kCodeInsetY : kCodeInsetY);
    format.setBottomMargin(joinsBelow ? 0 : kCodeInsetY);
    format.setProperty(kCodeBox, code[i].box);
    formats.emplace_back(block.position(), format);
  }
  // The toolkit leaves out the first block's top margin and the last one's
  // bottom margin: the document's own margins make the room there.
  QTextFrame *root = document_->rootFrame();
  QTextFrameFormat frame = root->frameFormat();
  const qreal top = isCode(document_->firstBlock()) ? kCodeInsetY : 0;
  const qreal bottom = isCode(document_->lastBlock()) ? kCodeInsetY : 0;
  if (frame.topMargin() != top || frame.bottomMargin() != bottom) {
    frame.setTopMargin(top);
    frame.setBottomMargin(bottom);
    root->setFrameFormat(frame);
  }
  QTextCursor cursor(document_.get());
  for (const auto &[position, format] : formats) {
    cursor.setPosition(position);
    cursor.setBlockFormat(format);
  }
}

// The style sheet gives code the code fill, which the toolkit draws as a
// square band flush with the glyphs (and line by line inside a code block,
// whose box has that fill already). The fill comes off; inline code is
// drawn in rounded boxes of its own by paint(), with room made on either
// side of it: spacing after the character before it and after its last one.
void MessageBody::markInlineCode() {
  inlineCode_.clear();
  const QColor fill = ThemeContext::surfaceVariant();
  struct Run {
    int at, length;
    QTextCharFormat format;
  };
  std::vector<Run> unfilled;
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
    const bool inBox = block.blockFormat().hasProperty(kCodeBox);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      QTextCharFormat format = fragment.charFormat();
      if (!format.hasProperty(QTextFormat::BackgroundBrush) || format.background().color() != fill)
        continue;
      format.clearBackground();
      unfilled.push_back({fragment.position(), fragment.length(), format});
      if (inBox)
        continue;
      if (!inlineCode_.empty() && inlineCode_.back().second == fragment.position())
        inlineCode_.back().second += fragment.length();
      else
        inlineCode_.emplace_back(fragment.position(), fragment.position() + fragment.length());
    }
  }
  if (unfilled.empty())
    return;
  QTextCursor c(document_.get());
  for (const Run &run : unfilled) {
    c.setPosition(run.at);
    c.setPosition(run.at + run.length, QTextCursor::KeepAnchor);
    c.setCharFormat(run.format);
  }
  QTextCharFormat room;
  room.setFontLetterSpacingType(QFont::AbsoluteSpacing);
  room.setFontLetterSpacing(kInlineCodePadX);
  const auto makeRoomAfter = [&](int position) {
    c.setPosition(position);
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    c.mergeCharFormat(room);
  };
  for (const auto &[from, to] : inlineCode_) {
    const QTextBlock block = document_->findBlock(from);
    if (from > block.position()) {
      makeRoomAfter(from - 1);
    } else {
      // Code that opens its paragraph gets its room from the first line's
      // indent, so the box stays within the text column.
      QTextBlockFormat indented = block.blockFormat();
      indented.setTextIndent(indented.textIndent() + kInlineCodePadX);
      c.setPosition(from);
      c.setBlockFormat(indented);
    }
    makeRoomAfter(to - 1);
  }
}

QList<QRectF> MessageBody::inlineCodeBoxes() const {
  QList<QRectF> out;
  if (!document_ || isEmpty() || inlineCode_.empty())
    return out;
  layOut();
  for (const auto &[from, to] : inlineCode_) {
    const QTextBlock block = document_->findBlock(from);
    const QTextLayout *layout = block.layout();
    if (!layout)
      continue;
    const int start = from - block.position(), end = to - block.position();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      const int a = std::max(start, line.textStart());
      const int b = std::min(end, line.textStart() + line.textLength());
      if (a >= b)
        continue;
      // The spacing after its last character is its room on the right.
      // Where the code wraps from one line to the next, the box of each
      // line takes the same room within the text column.
      const qreal left = std::max<qreal>(0, line.cursorToX(a) - kInlineCodePadX);
      const qreal right = b == end ? line.cursorToX(b)
                                   : std::min(line.x() + line.width(), line.cursorToX(b) + kInlineCodePadX);
      out.append(QRectF(left, line.y(), right - left, line.height()).translated(layout->position()));
    }
  }
  return out;
}

void MessageBody::layOut() const {
  if (document_ && !document_->isLayoutEnabled())
    document_->setLayoutEnabled(true);
}

QTextDocument *MessageBody::document() const {
  layOut();
  return document_.get();
}

QString MessageBody::plainText() const {
  return document_ ? document_->toPlainText() : QString();
}

void MessageBody::setWidth(qreal width) {
  if (width_ == width)
    return;
  width_ = width;
  if (!document_)
    return;
  // A loaded picture is as wide as the body allows.
  if (!pictures_.isEmpty())
    document_->markContentsDirty(0, document_->characterCount());
  document_->setTextWidth(width);
}

qreal MessageBody::height() const {
  if (!document_ || isEmpty())
    return 0;
  layOut();
  return document_->size().height();
}

void MessageBody::paint(QPainter &painter, const QPointF &at) const {
  if (!document_ || isEmpty())
    return;
  layOut();
  painter.save();
  painter.translate(at);
  const QList<QRectF> blocks = codeBlockBoxes();
  const QList<QRectF> spans = inlineCodeBoxes();
  if (!blocks.isEmpty() || !spans.isEmpty()) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeContext::surfaceVariant());
    for (const QRectF &box : blocks)
      painter.drawRoundedRect(box, kCodeRadius, kCodeRadius);
    for (const QRectF &box : spans)
      painter.drawRoundedRect(box, kInlineCodeRadius, kInlineCodeRadius);
    painter.restore();
  }
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, ThemeContext::onBackground());
  document_->documentLayout()->draw(&painter, ctx);
  // QTextDocument draws no quote bar, so the quoted blocks (the only ones
  // with this margin outside a list) get theirs here.
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next())
    if (!block.textList() && block.blockFormat().leftMargin() == kQuoteMargin) {
      const QRectF r = document_->documentLayout()->blockBoundingRect(block);
      painter.fillRect(QRectF(r.left() + 2, r.top(), 3, r.height()), ThemeContext::outlineVariant());
    }
  painter.restore();
}

QList<QRectF> MessageBody::codeBlockBoxes() const {
  QList<QRectF> out;
  if (!document_ || isEmpty())
    return out;
  layOut();
  std::optional<int> run;
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat format = block.blockFormat();
    if (!format.hasProperty(kCodeBox)) {
      run.reset();
      continue;
    }
    // The block's lines, each as wide as the block between its margins.
    const QTextLayout *layout = block.layout();
    QRectF lines;
    for (int i = 0; i < layout->lineCount(); ++i) {
      // The line's height as the lines are stacked (whole pixels).
      const QTextLine line = layout->lineAt(i);
      lines |= QRectF(line.position(), QSizeF(line.width(), line.height()));
    }
    if (lines.isNull())
      continue;
    lines.translate(layout->position());
    lines.adjust(-kCodeInsetX, format.topMargin() > 0 ? -kCodeInsetY : 0, kCodeInsetX,
                 format.bottomMargin() > 0 ? kCodeInsetY : 0);
    const int box = format.intProperty(kCodeBox);
    if (run == box)
      out.back() = out.back().united(lines);
    else
      out.append(lines);
    run = box;
  }
  return out;
}

QString MessageBody::linkAt(const QPointF &point) const {
  if (!document_ || isEmpty())
    return {};
  layOut();
  return document_->documentLayout()->anchorAt(point);
}

bool MessageBody::activate(const QPointF &point) const {
  const QString link = linkAt(point);
  if (link.isEmpty())
    return false;
  if (link.startsWith(QLatin1String(kUserMentionScheme)) ||
      link.startsWith(QLatin1String(kChannelMentionScheme))) {
    if (!onMention)
      return false;
    const bool user = link.startsWith(QLatin1String(kUserMentionScheme));
    onMention(user, link.mid(int(qstrlen(user ? kUserMentionScheme : kChannelMentionScheme))));
    return true;
  }
  if (!Utils::isExternallyOpenableUrl(link))
    return false;
  return opener_ ? opener_(link) : Utils::launchUrlExternal(link);
}

} // namespace zarizo

#include "message_body.moc"
