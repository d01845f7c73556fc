#pragma once

// MIME messages read and written through GMime, with Qt types only at the
// surface: ordered headers, the part tree, text in the declared charset
// (bytes that do not fit become U+FFFD), file names, addresses and dates.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zarizo {

struct MimeHeader {
  QString name;
  // The value as written, unfolded, encoded words left as they are.
  QString rawValue;
  bool operator==(const MimeHeader &) const = default;
};

struct MimeAddress {
  std::optional<QString> name; // display name, encoded words decoded
  QString address;
  bool operator==(const MimeAddress &) const = default;
};

// One part of a parsed message; the tree is a plain value.
struct MimePart {
  QList<MimeHeader> headers;
  QString mediaType; // "text/html", lower case
  QList<MimePart> children;
  // The content with the transfer encoding undone; nullopt for a multipart
  // or an embedded message.
  std::optional<QByteArray> bytes;
  // "filename" of Content-Disposition, else "name" of Content-Type (RFC 2231
  // and RFC 2047 decoded); empty when neither.
  QString fileName;
  QString charset;     // the Content-Type charset parameter, empty when none
  QString disposition; // "attachment", "inline" or empty
  QString contentId;   // without angle brackets
  // A message/rfc822 part holds the embedded message as its one child, whose
  // headers are the embedded message's.
  // The content as text by its charset; nullopt without content.
  std::optional<QString> text() const;
  std::optional<QString> header(const QString &name) const; // first of the name, any case
};

class MimeMessage {
public:
  // nullopt when the bytes are no message at all.
  static std::optional<MimeMessage> parse(const QByteArray &bytes);

  // The message's top-level headers, with the root part's tree.
  const MimePart &root() const { return root_; }
  std::optional<QString> header(const QString &name) const { return root_.header(name); }
  // Decoded subject; nullopt without a Subject header.
  std::optional<QString> subject() const { return subject_; }
  std::optional<QDateTime> date() const { return date_; }
  const QList<MimeAddress> &from() const { return from_; }
  const QList<MimeAddress> &to() const { return to_; }
  const QList<MimeAddress> &cc() const { return cc_; }
  const QList<MimeAddress> &bcc() const { return bcc_; }
  // The decoded text of the first text/html part, depth first.
  std::optional<QString> htmlText() const;
  // The parts a reader offers as files, depth first, those of an embedded
  // message too: leaves marked as attachments, named, or of a type that is
  // not text.
  QList<const MimePart *> attachments() const;
  // Parts in depth-first order, the root first.
  QList<const MimePart *> allParts() const;
  // The message as written (CRLF line ends).
  const QByteArray &bytes() const { return bytes_; }

private:
  MimePart root_;
  std::optional<QString> subject_;
  std::optional<QDateTime> date_;
  QList<MimeAddress> from_, to_, cc_, bcc_;
  QByteArray bytes_;
};

namespace mime {

// Text of bytes in a charset; unknown charsets read as UTF-8, and bytes that
// do not fit become U+FFFD.
QString decodeText(const QByteArray &bytes, const QString &charset);
// An RFC 5322 date-time in local time; nullopt when the text is none.
std::optional<QDateTime> decodeDate(const QString &text);
// RFC 2047 encoded words of a header value decoded.
QString decodeHeaderText(const QString &text);
// The mailboxes of an RFC 5322 address list, in order, a group's members in
// its place: quoted names, encoded words and the obsolete forms as GMime
// reads them. Comments are remarks, never a name: "bob@x.io (Bob)" has none.
// Entries without an address are left out.
QList<MimeAddress> parseAddressList(const QByteArray &text);
inline QList<MimeAddress> parseAddressList(const QString &text) {
  return parseAddressList(text.toUtf8());
}

// The Subject value of an outgoing mail: UTF-8 "B" encoded words of at most
// 45 bytes of whole characters each, folded with CRLF and a space.
QString encodeSubjectRfc2047(const QString &subject);

struct OutgoingFile {
  QString name;
  QString mimeType;
  QString cid; // empty: no Content-ID
  QByteArray data;
};

struct OutgoingMail {
  MimeAddress from;
  QList<MimeAddress> to, cc, bcc;
  // Already encoded (encodeSubjectRfc2047); written as it stands.
  QString subject;
  QString html;
  QList<OutgoingFile> attachments;
  QList<OutgoingFile> inlineImages;
  QDateTime date = QDateTime::currentDateTime();
  // Message ids of the mail answered and of its thread, with or without
  // angle brackets.
  std::optional<QString> inReplyTo;
  QStringList references;
};

// The outgoing message: multipart/mixed with the HTML part first, then the
// attachments, then the inline images. Reads back through parse.
MimeMessage buildMessage(const OutgoingMail &mail);

} // namespace mime
} // namespace zarizo
