/*
 * Reads and writes mail with GMime, using ICU for charsets. MimeMessage::parse walks GMime's
 * object tree by recursion and copies what it needs into MimePart values, so its result holds no
 * GMime object. Address headers take a separate route: their raw text loses its comments before
 * GMime's address parser sees it. buildMessage works the other way: GMime serialises everything
 * but the subject, which is swapped into the finished text, and the result goes back through
 * parse. The public functions that use GMime call ensureInit first, and the helpers rely on that.
 */
#include "platform/mime/mime_message.h"

#include <algorithm>

#include <gmime/gmime.h>
#include <unicode/ucnv.h>

#include <QUuid>

#include <mutex>

namespace zarizo {

namespace {

void ensureInit() {
  static std::once_flag once;
  // Threads that arrive together wait here until the one initialisation has finished.
  std::call_once(once, [] { g_mime_init(); });
}

// Owns one GObject reference.
template <class T> struct GRef {
  T *p = nullptr;
  // Takes over the reference it is given and adds none. A borrowed pointer must not be wrapped, or
  // its owner's reference would be released here.
  explicit GRef(T *value = nullptr) : p(value) {}
  ~GRef() {
    if (p)
      g_object_unref(p);
  }
  // A copy would release the same reference twice.
  GRef(const GRef &) = delete;
  GRef &operator=(const GRef &) = delete;
  T *get() const { return p; }
};

// GMime returns null for absent fields; they become a null QString.
QString fromUtf8(const char *text) {
  return text ? QString::fromUtf8(text) : QString();
}

// Turns a folded header value into one line: "a\r\n b" becomes "a b". Encoded words stay encoded.
QString unfold(const char *raw) {
  QString text = fromUtf8(raw);
  // With CRLF reduced to one character, the fold test below needs to look only one character
  // ahead.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' && i + 1 < text.size() && (text[i + 1] == u' ' || text[i + 1] == u'\t'))
      continue; // a fold: the line break goes, the blank stays
    // A break that is no fold goes without a blank in its place, so "a\nb" becomes "ab".
    if (text[i] == u'\n' || text[i] == u'\r')
      continue;
    out.append(text[i]);
  }
  return out.trimmed();
}

// Repeated headers keep an entry each, in list order. Values are unfolded but not decoded;
// decodeHeaderText does that.
QList<MimeHeader> headersOf(GMimeObject *object) {
  QList<MimeHeader> out;
  GMimeHeaderList *list = g_mime_object_get_header_list(object);
  const int count = list ? g_mime_header_list_get_count(list) : 0;
  for (int i = 0; i < count; ++i) {
    GMimeHeader *h = g_mime_header_list_get_header_at(list, i);
    out.append(MimeHeader{fromUtf8(g_mime_header_get_name(h)), unfold(g_mime_header_get_raw_value(h))});
  }
  return out;
}

QByteArray decodedContent(GMimePart *part) {
  GMimeDataWrapper *content = g_mime_part_get_content(part);
  // A leaf without content gives an empty array, which readPart still stores, so bytes is set for
  // every leaf and for no container.
  if (!content)
    return QByteArray();
  // Sized up front from the encoded length (what base64 or quoted-printable
  // decodes to is no longer), so a large attachment is not copied again at
  // every doubling of the buffer.
  const gint64 encoded = g_mime_stream_length(g_mime_data_wrapper_get_stream(content));
  // The size is only a starting capacity. A negative length, meaning unknown, starts at zero, and
  // the cap keeps the value within guint.
  GByteArray *buffer =
      g_byte_array_sized_new(encoded > 0 ? guint(std::min<gint64>(encoded, G_MAXUINT32 / 2)) : 0);
  GRef<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(buffer));
  // Writing through the wrapper, not from its stream, is what undoes the transfer encoding.
  g_mime_data_wrapper_write_to_stream(content, stream.get());
  GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  // Copies the data, since the stream is released on return.
  return QByteArray(reinterpret_cast<const char *>(array->data), qsizetype(array->len));
}

// Builds one node and, by recursion, those below it. Containers get children and leaves get bytes;
// the other functions tell them apart by whether bytes is set.
MimePart readPart(GMimeObject *object, int depth) {
  MimePart part;
  part.headers = headersOf(object);
  if (GMimeContentType *type = g_mime_object_get_content_type(object)) {
    // This string is allocated for the caller and must be freed, unlike the borrowed ones read
    // below.
    char *mime = g_mime_content_type_get_mime_type(type);
    part.mediaType = fromUtf8(mime).toLower();
    g_free(mime);
    part.charset = fromUtf8(g_mime_content_type_get_parameter(type, "charset"));
  }
  if (GMimeContentDisposition *d = g_mime_object_get_content_disposition(object))
    part.disposition = fromUtf8(g_mime_content_disposition_get_disposition(d)).toLower();
  part.contentId = fromUtf8(g_mime_object_get_content_id(object));
  // Hostile nesting is cut off rather than followed down the stack.
  constexpr int kMaxDepth = 64;
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart *multi = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multi);
    // A container at depth 64 is still returned, but with no children.
    for (int i = 0; i < count && depth < kMaxDepth; ++i)
      part.children.append(readPart(g_mime_multipart_get_part(multi, i), depth + 1));
  } else if (GMIME_IS_MESSAGE_PART(object)) {
    // A forwarded message: its text and files belong to the mail as much as
    // those around it.
    GMimeMessage *embedded = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    GMimeObject *body = embedded ? g_mime_message_get_mime_part(embedded) : nullptr;
    if (body && depth < kMaxDepth) {
      MimePart inner = readPart(body, depth + 1);
      // The embedded message's headers replace those of its body, so its From and Subject can be
      // read from the node. The media type, charset and disposition stay those of the body. parse
      // treats the root the same way.
      inner.headers = headersOf(GMIME_OBJECT(embedded));
      part.children.append(std::move(inner));
    }
  } else if (GMIME_IS_PART(object)) {
    GMimePart *leaf = GMIME_PART(object);
    part.bytes = decodedContent(leaf);
    part.fileName = fromUtf8(g_mime_part_get_filename(leaf));
    // An escaped quote left in the name becomes a plain one: a\"b turns into a"b.
    part.fileName.replace(QLatin1String("\\\""), QLatin1String("\""));
  }
  return part;
}

QList<MimeAddress> addressesOf(InternetAddressList *list) {
  QList<MimeAddress> out;
  const int count = list ? internet_address_list_length(list) : 0;
  for (int i = 0; i < count; ++i) {
    InternetAddress *a = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_GROUP(a)) {
      // Groups are flattened: the members join the list and the group's own name is dropped. An
      // empty group adds nothing.
      out.append(addressesOf(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a))));
      continue;
    }
    const char *name = internet_address_get_name(a);
    // An empty display name counts as none, so callers need to test only for nullopt.
    out.append(MimeAddress{name && *name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt,
                           fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)))});
  }
  return out;
}

// Comments go, each for a blank; quoted strings, domain literals and encoded
// words (whose text may hold a parenthesis) stay as written. An unclosed
// comment runs to the end.
QByteArray withoutComments(const QByteArray &in) {
  QByteArray out;
  out.reserve(in.size());
  int depth = 0;
  bool quoted = false;
  bool literal = false;
  const qsizetype n = in.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = in[i];
    if (depth > 0) {
      // The escaped character is skipped, so "(a \) b)" is one comment. Depth counts nested
      // parentheses, and only the outermost close writes the blank.
      if (c == '\\')
        ++i;
      else if (c == '(')
        ++depth;
      else if (c == ')' && --depth == 0)
        out += ' ';
      continue;
    }
    // At most one of the two flags is set, because the checks that set them are not reached while
    // either holds.
    if (quoted || literal) {
      out += c;
      // An escaped pair is copied whole, so an escaped quote does not end the string.
      if (c == '\\' && i + 1 < n)
        out += in[++i];
      else if ((quoted && c == '"') || (literal && c == ']'))
        quoted = literal = false;
      continue;
    }
    if (c == '=' && i + 1 < n && in[i + 1] == '?') {
      // =?charset?X?text?= : the end is the "?=" after the third "?".
      qsizetype q = i + 1;
      // Starts at one for the "?" already matched. In "=?utf-8?q?(x)?=" the second is found at
      // index 7 and the third at 9; a blank or line break before the third ends the search.
      int marks = 1;
      while (marks < 3 && ++q < n && in[q] != ' ' && in[q] != '\t' && in[q] != '\r' && in[q] != '\n')
        marks += in[q] == '?';
      // The search starts after the third mark because the text may itself begin with "=". In
      // "=?utf-8?q?=28x?=" the "?=" at index 9 is not the end; the one at 14 is.
      const qsizetype end = marks == 3 ? in.indexOf("?=", q + 1) : -1;
      const qsizetype blank = in.indexOf(' ', q + 1);
      // A space before the end means this is no encoded word, and the "=" is then handled as an
      // ordinary character.
      if (end > 0 && (blank < 0 || blank > end)) {
        out += in.mid(i, end + 2 - i);
        // Points at the closing "="; the loop's increment steps past it.
        i = end + 1;
        continue;
      }
    }
    if (c == '"')
      quoted = true;
    else if (c == '[')
      literal = true;
    else if (c == '(') {
      depth = 1;
      continue;
    }
    out += c;
  }
  return out;
}

// The first header of the name, as written.
QByteArray rawHeader(GMimeObject *object, const char *name) {
  GMimeHeaderList *list = g_mime_object_get_header_list(object);
  const int count = list ? g_mime_header_list_get_count(list) : 0;
  for (int i = 0; i < count; ++i) {
    GMimeHeader *h = g_mime_header_list_get_header_at(list, i);
    if (g_ascii_strcasecmp(g_mime_header_get_name(h), name) == 0)
      return QByteArray(g_mime_header_get_raw_value(h));
  }
  // parseAddressList turns this null array into an empty list.
  return QByteArray();
}

QDateTime fromGDateTime(GDateTime *time) {
  // Whole milliseconds: 5 s and 250000 microseconds give 5250. The instant is kept, but the offset
  // written in the mail is not, as the result is in local time.
  const qint64 ms = g_date_time_to_unix(time) * 1000 + g_date_time_get_microsecond(time) / 1000;
  return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

// Searches depth first, a part before its children, so the earliest HTML leaf in message order
// wins. The pointer leads into the given tree and is valid only as long as that tree is unchanged.
const MimePart *firstHtml(const MimePart &part) {
  if (part.mediaType == QLatin1String("text/html") && part.bytes)
    return &part;
  for (const MimePart &child : part.children)
    if (const MimePart *found = firstHtml(child))
      return found;
  return nullptr;
}

void collect(const MimePart &part, QList<const MimePart *> &out) {
  out.append(&part);
  for (const MimePart &child : part.children)
    collect(child, out);
}

void collectFiles(const MimePart &part, QList<const MimePart *> &out) {
  // One sign is enough: an unnamed inline image counts by its type and a named text part by its
  // name, while an unnamed text/plain part without an attachment disposition is left out as body
  // text.
  if (part.bytes && (part.disposition == QLatin1String("attachment") || !part.fileName.isEmpty() ||
                     !part.mediaType.startsWith(QLatin1String("text/"))))
    out.append(&part);
  for (const MimePart &child : part.children)
    collectFiles(child, out);
}

void addMailboxes(GMimeMessage *message, GMimeAddressType type, const QList<MimeAddress> &list) {
  // The list belongs to the message, so adding to it changes the header directly and it is not
  // released here.
  InternetAddressList *target = g_mime_message_get_addresses(message, type);
  for (const MimeAddress &a : list) {
    InternetAddress *box = internet_address_mailbox_new(a.name ? a.name->toUtf8().constData() : nullptr,
                                                        a.address.toUtf8().constData());
    internet_address_list_add(target, box);
    // The list holds its own reference by now, so the one from creation is dropped.
    g_object_unref(box);
  }
}

// Accepts an id with or without brackets: "<a@b>" and " a@b " both give "<a@b>".
QByteArray angleId(const QString &id) {
  QString bare = id.trimmed();
  if (bare.startsWith(u'<') && bare.endsWith(u'>'))
    bare = bare.mid(1, bare.size() - 2);
  return "<" + bare.toUtf8() + ">";
}

// 8-bit text, or a line past the 998 octets RFC 5322 allows, cannot go 7bit.
bool needsQuotedPrintable(const QByteArray &bytes) {
  qsizetype line = 0;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return true;
    if (c == '\n') {
      line = 0;
    } else if (c != '\r' && ++line > 998) {
      return true;
    }
  }
  return false;
}

// Returns a new reference that the caller must release; buildMessage hands it to a GRef.
GMimePart *binaryPart(const mime::OutgoingFile &file, bool isInline) {
  const QByteArray type =
      file.mimeType.isEmpty() ? QByteArray("application/octet-stream") : file.mimeType.toUtf8();
  GMimePart *part = g_mime_part_new_with_type("application", "octet-stream");
  GMimeContentType *contentType = g_mime_content_type_parse(nullptr, type.constData());
  g_mime_object_set_content_type(GMIME_OBJECT(part), contentType);
  g_object_unref(contentType);
  GRef<GMimeStream> stream(
      g_mime_stream_mem_new_with_buffer(file.data.constData(), size_t(file.data.size())));
  // DEFAULT says that the stream holds plain bytes. The base64 set below is applied when the
  // message is written.
  GRef<GMimeDataWrapper> wrapper(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part, wrapper.get());
  g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  // The content type and disposition must both be in place before the file name is set, because
  // set_filename stores its parameters in them. Replacing either one later would lose the name.
  GMimeContentDisposition *disposition = g_mime_content_disposition_new();
  g_mime_content_disposition_set_disposition(disposition, isInline ? "inline" : "attachment");
  g_mime_object_set_content_disposition(GMIME_OBJECT(part), disposition);
  g_object_unref(disposition);
  if (!file.name.isEmpty()) {
    const QByteArray name = file.name.toUtf8();
    // RFC 2231 for the disposition's filename; an RFC 2047 "name" on the
    // content type as well, for readers that know only that.
    g_mime_part_set_filename(part, name.constData());
    GMimeParamList *params =
        g_mime_content_type_get_parameters(g_mime_object_get_content_type(GMIME_OBJECT(part)));
    if (GMimeParam *p = g_mime_param_list_get_parameter(params, "name"))
      g_mime_param_set_encoding_method(p, GMIME_PARAM_ENCODING_METHOD_RFC2047);
    GMimeParamList *dparams =
        g_mime_content_disposition_get_parameters(g_mime_object_get_content_disposition(GMIME_OBJECT(part)));
    if (GMimeParam *p = g_mime_param_list_get_parameter(dparams, "filename"))
      g_mime_param_set_encoding_method(p, GMIME_PARAM_ENCODING_METHOD_RFC2231);
  }
  const QString cid = file.cid.trimmed();
  if (!cid.isEmpty())
    g_mime_object_set_content_id(GMIME_OBJECT(part), cid.toUtf8().constData());
  return part;
}

// The subject is set as given; only its own folds may break the line, so a
// stray line break cannot start a header of its own.
QByteArray safeRawSubject(const QString &subject) {
  const QByteArray bytes = subject.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // Keeps a CRLF only when a blank follows, as in the folds encodeSubjectRfc2047 writes. "A\r\n
    // B\nC" comes out as "A\r\n BC".
    if (c == '\r' && i + 2 < bytes.size() && bytes[i + 1] == '\n' &&
        (bytes[i + 2] == ' ' || bytes[i + 2] == '\t')) {
      out += "\r\n";
      // Steps past the LF; the next turn copies the blank.
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n')
      continue;
    out += c;
  }
  return out;
}

} // namespace

// Gives nullopt for a container and an empty string for an empty leaf.
std::optional<QString> MimePart::text() const {
  if (!bytes)
    return std::nullopt;
  return mime::decodeText(*bytes, charset);
}

// The first match wins, whatever its case, and its value may still hold encoded words.
std::optional<QString> MimePart::header(const QString &name) const {
  for (const MimeHeader &h : headers)
    if (h.name.compare(name, Qt::CaseInsensitive) == 0)
      return h.rawValue;
  return std::nullopt;
}

std::optional<MimeMessage> MimeMessage::parse(const QByteArray &bytes) {
  ensureInit();
  GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
  GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!message.get())
    return std::nullopt;
  MimeMessage out;
  out.bytes_ = bytes;
  GMimeObject *root = g_mime_message_get_mime_part(message.get());
  if (root)
    out.root_ = readPart(root, 0);
  // The root carries every top-level header, as a mail provider shows it.
  out.root_.headers = headersOf(GMIME_OBJECT(message.get()));
  // GMime returns the subject decoded, while the header list keeps it as written.
  if (const char *subject = g_mime_message_get_subject(message.get()))
    out.subject_ = QString::fromUtf8(subject);
  if (GDateTime *date = g_mime_message_get_date(message.get()))
    out.date_ = fromGDateTime(date);
  GMimeObject *top = GMIME_OBJECT(message.get());
  // Addresses are read from the raw headers, not from GMime's own lists, so that comments are
  // removed before parsing.
  out.from_ = mime::parseAddressList(rawHeader(top, "From"));
  out.to_ = mime::parseAddressList(rawHeader(top, "To"));
  out.cc_ = mime::parseAddressList(rawHeader(top, "Cc"));
  out.bcc_ = mime::parseAddressList(rawHeader(top, "Bcc"));
  return out;
}

std::optional<QString> MimeMessage::htmlText() const {
  const MimePart *html = firstHtml(root_);
  return html ? html->text() : std::nullopt;
}

// The pointers lead into root_, so they must not be used once this message is gone or changed.
QList<const MimePart *> MimeMessage::attachments() const {
  QList<const MimePart *> out;
  collectFiles(root_, out);
  return out;
}

// Lists the root and other containers too, each ahead of its children.
QList<const MimePart *> MimeMessage::allParts() const {
  QList<const MimePart *> out;
  collect(root_, out);
  return out;
}

namespace mime {

// Does not report failure: an unknown charset or a failed conversion falls back to UTF-8, where
// invalid bytes become replacement characters.
QString decodeText(const QByteArray &bytes, const QString &charset) {
  const QString name = charset.trimmed().toLower();
  if (name.isEmpty() || name == QLatin1String("utf-8") || name == QLatin1String("utf8") ||
      name == QLatin1String("us-ascii"))
    return QString::fromUtf8(bytes);
  UErrorCode status = U_ZERO_ERROR;
  UConverter *conv = ucnv_open(name.toLatin1().constData(), &status);
  if (U_FAILURE(status))
    return QString::fromUtf8(bytes);
  // Room for two UTF-16 units per byte and a terminator, so 10 bytes get 21 units. If that were
  // too little, ICU would report a failure and the fallback below would apply.
  QString out(bytes.size() * 2 + 1, Qt::Uninitialized);
  const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                  bytes.constData(), int32_t(bytes.size()), &status);
  // Closed before the status is checked, so both outcomes release the converter.
  ucnv_close(conv);
  if (U_FAILURE(status))
    return QString::fromUtf8(bytes);
  out.truncate(n);
  return out;
}

std::optional<QDateTime> decodeDate(const QString &text) {
  ensureInit();
  GDateTime *time = g_mime_utils_header_decode_date(text.toUtf8().constData());
  if (!time)
    return std::nullopt;
  const QDateTime out = fromGDateTime(time);
  // This GDateTime is the caller's to release, unlike the one parse borrows from the message.
  g_date_time_unref(time);
  return out;
}

// Decodes encoded words: "=?UTF-8?B?SGk=?=" becomes "Hi".
QString decodeHeaderText(const QString &text) {
  ensureInit();
  char *decoded = g_mime_utils_header_decode_text(nullptr, text.toUtf8().constData());
  const QString out = fromUtf8(decoded);
  g_free(decoded);
  return out;
}

QList<MimeAddress> parseAddressList(const QByteArray &text) {
  ensureInit();
  const QByteArray bare = withoutComments(text);
  if (bare.trimmed().isEmpty())
    return {};
  InternetAddressList *list = internet_address_list_parse(nullptr, bare.constData());
  QList<MimeAddress> out = addressesOf(list);
  if (list)
    g_object_unref(list);
  // Entries without an "@" are dropped, so bare words that GMime accepts as mailboxes do not reach
  // the caller.
  out.removeIf([](const MimeAddress &a) { return !a.address.contains(u'@'); });
  return out;
}

QString encodeSubjectRfc2047(const QString &subject) {
  const QByteArray bytes = subject.toUtf8();
  auto word = [](const QByteArray &run) {
    return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(run.toBase64()) + QStringLiteral("?=");
  };
  // 60 base64 characters carry 45 bytes. With the 12 characters around them a word is 72 long,
  // within RFC 2047's limit of 75.
  if (bytes.toBase64().size() <= 60)
    return word(bytes);
  QStringList words;
  qsizetype start = 0;
  while (start < bytes.size()) {
    // Each word must decode on its own, so no character may be split. With 30 two-byte characters,
    // byte 45 is a continuation byte, end backs off to 44, and the words carry 44 and 16 bytes.
    qsizetype end = std::min(start + 45, bytes.size());
    // Back off to the start of a character: continuation bytes are 10xxxxxx.
    while (end < bytes.size() && end > start && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
      --end;
    words.append(word(bytes.mid(start, end - start)));
    start = end;
  }
  // The words are joined by folds. Decoders ignore the blank between adjacent encoded words, so
  // the text joins up again.
  return words.join(QStringLiteral("\r\n "));
}

MimeMessage buildMessage(const OutgoingMail &mail) {
  ensureInit();
  GRef<GMimeMessage> message(g_mime_message_new(TRUE));
  addMailboxes(message.get(), GMIME_ADDRESS_TYPE_FROM, {mail.from});
  addMailboxes(message.get(), GMIME_ADDRESS_TYPE_TO, mail.to);
  addMailboxes(message.get(), GMIME_ADDRESS_TYPE_CC, mail.cc);
  addMailboxes(message.get(), GMIME_ADDRESS_TYPE_BCC, mail.bcc);
  static const char *const kSubjectMark = "X-Zarizo-Subject-Mark";
  // A placeholder, because GMime would encode and fold a real subject in its own way. Plain ASCII
  // without blanks comes out unchanged, so it can be found in the text below.
  g_mime_object_set_header(GMIME_OBJECT(message.get()), "Subject", kSubjectMark, nullptr);
  GDateTime *date = g_date_time_new_from_unix_local(mail.date.toSecsSinceEpoch());
  g_mime_message_set_date(message.get(), date);
  g_date_time_unref(date);
  // Takes what follows the last "@"; if that is empty, the message id uses localhost.
  const QString domain = mail.from.address.section(u'@', -1);
  char *messageId =
      g_mime_utils_generate_message_id(domain.isEmpty() ? "localhost" : domain.toUtf8().constData());
  g_mime_message_set_message_id(message.get(), messageId);
  g_free(messageId);
  if (mail.inReplyTo && !mail.inReplyTo->trimmed().isEmpty())
    g_mime_object_set_header(GMIME_OBJECT(message.get()), "In-Reply-To", angleId(*mail.inReplyTo).constData(),
                             nullptr);
  if (!mail.references.isEmpty()) {
    QByteArray refs;
    // Blank ids are skipped and add no separator: "a@x", "" and "<b@x>" give "<a@x> <b@x>". If
    // none remain, no header is written.
    for (const QString &r : mail.references)
      if (!r.trimmed().isEmpty())
        refs += (refs.isEmpty() ? "" : " ") + angleId(r);
    if (!refs.isEmpty())
      g_mime_object_set_header(GMIME_OBJECT(message.get()), "References", refs.constData(), nullptr);
  }

  GRef<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
  GRef<GMimeTextPart> html(g_mime_text_part_new_with_subtype("html"));
  const QByteArray body = mail.html.toUtf8();
  // Set as UTF-8 bytes: set_text would pick a narrower charset of its own.
  GRef<GMimeStream> bodyStream(g_mime_stream_mem_new_with_buffer(body.constData(), size_t(body.size())));
  GRef<GMimeDataWrapper> bodyContent(
      g_mime_data_wrapper_new_with_stream(bodyStream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(GMIME_PART(html.get()), bodyContent.get());
  g_mime_text_part_set_charset(html.get(), "utf-8");
  g_mime_part_set_content_encoding(GMIME_PART(html.get()), needsQuotedPrintable(body)
                                                               ? GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
                                                               : GMIME_CONTENT_ENCODING_7BIT);
  // The body goes in first, so firstHtml finds it ahead of an attached HTML file. The multipart
  // takes its own reference to each part it is given.
  g_mime_multipart_add(mixed.get(), GMIME_OBJECT(html.get()));
  for (const OutgoingFile &file : mail.attachments) {
    GRef<GMimePart> part(binaryPart(file, false));
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
  }
  for (const OutgoingFile &file : mail.inlineImages) {
    GRef<GMimePart> part(binaryPart(file, true));
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
  }
  g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

  GMimeFormatOptions *options = g_mime_format_options_clone(nullptr);
  // The search for the mark and for the end of the headers below both depend on CRLF line ends.
  // Only the cloned options are changed, not GMime's defaults.
  g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  char *text = g_mime_object_to_string(GMIME_OBJECT(message.get()), options);
  g_mime_format_options_free(options);
  QByteArray bytes(text);
  g_free(text);
  const QByteArray mark = QByteArray("Subject: ") + kSubjectMark + "\r\n";
  const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
  const qsizetype at = bytes.indexOf(mark);
  // The mark counts only ahead of the first blank line, so a body that contains the same text is
  // left alone.
  if (at >= 0 && (headerEnd < 0 || at < headerEnd))
    bytes.replace(at, mark.size(), "Subject: " + safeRawSubject(mail.subject) + "\r\n");
  // Parsing the finished text gives the result the same bytes, part tree and address lists as a
  // received message.
  return *MimeMessage::parse(bytes);
}

} // namespace mime
} // namespace zarizo
