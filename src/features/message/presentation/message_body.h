#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zarizo {

inline constexpr const char *kUserMentionScheme = "zarizo-user:";
inline constexpr const char *kChannelMentionScheme = "zarizo-channel:";

// Rewrites the chat elements of a message's HTML into what QTextDocument
// draws: emoji as pictures of their characters drawn once and shared
// (custom ones by name); mentions, colour swatches, icons and pictures as
// placeholders that MessageBody turns into objects of its own; service and
// footer lines as their icon and text, their "<url|label>" parts as links.
// A colour text that is not a colour keeps only its text.
// What the mention chips ask of the conversation: whether a mentioned
// member is known (a chip to press; an unknown one is a plain box), and
// whether a user group holds the reader (its chip is then yellow).
struct ChatMentionLookup {
  std::function<bool(const QString &userId)> isKnownMember;
  std::function<bool(const QString &groupId)> groupHasMe;
};
QString chatHtmlForDocument(const QString &html, const ChatMentionLookup &lookup = {});

// The document's text with each emoji picture as its characters again,
// each mention as its text and each picture as its alternative text (what
// a copy of the body holds).
QString chatDocumentText(const QTextDocument &document);

// An emoji drawn at a pixel size, shared by everything that shows it
// (colour emoji glyphs are decoded from PNG on every draw otherwise).
QImage chatEmojiPicture(const QString &text, int px);

// The chat style sheet, from the current theme.
QString chatBodyStyleSheet();

// A message body laid out for painting. The document is rebuilt only when
// the HTML changes, because rows are repainted far more often than their
// messages change.
class MessageBody {
public:
  MessageBody();
  ~MessageBody();
  MessageBody(const MessageBody &) = delete;
  MessageBody &operator=(const MessageBody &) = delete;
  using LinkOpener = std::function<bool(const QString &)>;

  // Read when the HTML is rendered (the rendered body stays while its HTML
  // does).
  ChatMentionLookup mentionLookup;
  // False when the HTML is blank: the row shows no body at all.
  bool setHtml(const QString &html);
  bool isEmpty() const { return html_.trimmed().isEmpty(); }
  const QString &html() const { return html_; }
  int renderCount() const { return renderCount_; }

  void setWidth(qreal width);
  qreal height() const;
  void paint(QPainter &painter, const QPointF &at) const;

  // The boxes the code blocks are drawn in, in the body's coordinates, top
  // to bottom.
  QList<QRectF> codeBlockBoxes() const;
  // The small boxes inline code is drawn in, in the body's coordinates: one
  // per line the code stands on.
  QList<QRectF> inlineCodeBoxes() const;

  // The link under a point of the body, empty when none.
  QString linkAt(const QPointF &point) const;
  // Opens the link through the opener (the desktop's handler by default);
  // only web and mail links leave the application.
  bool activate(const QPointF &point) const;
  void setLinkOpener(LinkOpener opener) { opener_ = std::move(opener); }
  // A press on a member (true) or conversation mention, with its Slack id.
  std::function<void(bool isUser, const QString &id)> onMention;

  // The document, laid out at the body's width.
  QTextDocument *document() const;
  // Its text, read without laying it out.
  QString plainText() const;

  // The pictures of the text (public addresses, loaded without
  // credentials), in the order they appear; each shows its alternative text
  // until setPicture gives it its picture.
  const QStringList &pictureAddresses() const { return pictureAddresses_; }
  void setPicture(const QString &address, const QImage &image);
  bool hasPicture(const QString &address) const { return picture(address) != nullptr; }
  static constexpr QSize maxPictureSize{280, 200};

private:
  class PictureObject;
  class ChipObject;
  class Documents;
  const QImage *picture(const QString &address) const;
  QSizeF pictureSize(const QImage &image) const;
  void markPictures();
  void markCodeBlocks();
  void markInlineCode();
  void layOut() const;
  QString html_;
  QString styleSheet_;
  std::unique_ptr<QTextDocument> document_;
  qreal width_ = 400;
  int renderCount_ = 0;
  LinkOpener opener_;
  QStringList pictureAddresses_;
  QHash<QString, QImage> pictures_;
  // The inline code of the text: document positions, from and to, each
  // within one block.
  std::vector<std::pair<int, int>> inlineCode_;
  // Owned by the document.
  PictureObject *pictureObject_ = nullptr;
  ChipObject *chipObject_ = nullptr;
};

} // namespace zarizo
