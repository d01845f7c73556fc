/*
 * Turns Gmail messages, Graph messages, composed mails and cached JSON into one kind of mail, and
 * answers questions about it: people, dates, labels, text and files. Data enters through the
 * constructor, directly or by way of fromComposed and fromJson; the constructor puts the fields in
 * a shared record, works out the dates of the mail and its thread once, and stores hashes of its
 * ids. The methods here only read that record, choosing the provider's half by its type, and a
 * change goes through copyWith, which builds a new mail. A Gmail mail composed here is recognised
 * by its shape and read from its MIME text instead of its headers. Undelivered dates pass through
 * a MailDateShift, which the caller hands in so that a whole list is judged against one "now".
 */
#include "features/mail/domain/mail_entity.h"

#include <QSet>

#include "config/core/global_notifiers.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/date_format.h"
#include "platform/mime/mime_message.h"
#include "platform/web/html_dom.h"
#include "platform/web/html_entities.h"

#include <QRegularExpression>

#include <QStringDecoder>
#include <QTimeZone>
#include <algorithm>
#include <functional>
#include <mutex>
#include <new>

namespace zarizo {

using namespace mail_json;

namespace {

QString decodeBase64Text(const QString &data, const std::optional<QString> &charset) {
  // Gmail writes the URL-safe alphabet; a cached or hand-made part may use
  // the standard one. Characters outside both are skipped, not fatal.
  QByteArray ascii = data.toLatin1();
  // Folding the standard alphabet into the URL-safe one lets a single decoding serve both: "a+b/"
  // becomes "a-b_", and text that is URL-safe already is left as it was.
  ascii.replace('+', '-').replace('/', '_');
  const QByteArray bytes = QByteArray::fromBase64(ascii, QByteArray::Base64UrlEncoding);
  // A part that names no charset hands over an empty name, which leaves the choice to decodeText.
  return mime::decodeText(bytes, charset.value_or(QString()));
}

// The charset parameter of a part's Content-Type header.
std::optional<QString> partCharset(const GmailMessagePart &part) {
  if (!part.headers)
    return std::nullopt;
  // The capture ends at a quote, a semicolon or a blank, so both charset=utf-8; format=flowed and
  // charset="utf-8" give utf-8.
  static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  for (const GmailHeader &h : *part.headers) {
    // The first Content-Type header that has a value decides, even when it names no charset; one
    // without a value is passed over.
    if (h.name && h.name->toLower() == QLatin1String("content-type") && h.value) {
      const auto m = charset.match(*h.value);
      return m.hasMatch() ? std::optional<QString>(m.captured(1)) : std::nullopt;
    }
  }
  return std::nullopt;
}

// Call only after hasData(part) has held: body and data are dereferenced without a test.
QString bodyText(const GmailMessagePart &part) {
  return decodeBase64Text(*part.body->data, partCharset(part));
}

bool hasData(const GmailMessagePart &part) {
  return part.body && part.body->data;
}

// Pass the wanted name in lower case, since only the header's own name is lowered before the
// comparison. The first match wins, and the pointer leads into the message, so it lives no longer
// than the message does.
const GmailHeader *findHeader(const std::optional<GmailMessage> &message, QLatin1String wanted) {
  if (!message || !message->payload || !message->payload->headers)
    return nullptr;
  for (const GmailHeader &h : *message->payload->headers)
    if (h.name && h.name->toLower() == wanted)
      return &h;
  return nullptr;
}

std::optional<QString> headerValue(const std::optional<GmailMessage> &message, QLatin1String wanted) {
  const GmailHeader *h = findHeader(message, wanted);
  if (!h)
    return std::nullopt;
  // A header that is present without a value gives an empty text, so callers can tell it from a
  // missing header (nullopt).
  return h->value.value_or(QString());
}

// The sender of a From header: its first mailbox, read as an address list
// (a quoted display name that looks like an address is only a name).
std::optional<MailUserEntity> senderOf(const QString &text, std::optional<MailEntityType> type) {
  const QList<MimeAddress> boxes = mime::parseAddressList(text);
  // An unreadable or empty list gives no sender at all, not a user with an empty address.
  if (boxes.isEmpty())
    return std::nullopt;
  return MailUserEntity{boxes.first().address, boxes.first().name, type};
}

QList<MailUserEntity> graphUsers(const std::optional<QList<GraphRecipient>> &list) {
  QList<MailUserEntity> out;
  if (!list)
    return out;
  for (const GraphRecipient &r : *list) {
    // A recipient without address or name stays in the list with empty texts, so the result has as
    // many entries as the Graph list.
    const GraphEmailAddress e = r.emailAddress.value_or(GraphEmailAddress{});
    out.append(MailUserEntity{e.address.value_or(QString()), e.name.value_or(QString()), std::nullopt});
  }
  return out;
}

// There is a result even without a sender: a user with empty address and name. The Gmail side of
// from() answers nullopt in that case, so callers see a difference between the providers.
MailUserEntity graphSender(const std::optional<OutlookMailMessage> &m) {
  GraphEmailAddress e;
  if (m && m->from && m->from->emailAddress)
    e = *m->from->emailAddress;
  return MailUserEntity{e.address.value_or(QString()), e.name.value_or(QString()), std::nullopt};
}

QList<MailUserEntity> gmailRecipients(const std::optional<GmailMessage> &message, QLatin1String header) {
  QList<MailUserEntity> out;
  const std::optional<QString> value = headerValue(message, header);
  if (!value)
    return out;
  for (const MimeAddress &a : mime::parseAddressList(*value))
    out.append(MailUserEntity{a.address, a.name.value_or(QString()), std::nullopt});
  return out;
}

// Tries the mail date format first and ISO 8601 second; a text that is neither gives nullopt,
// because the format error is caught here and goes no further.
std::optional<QDateTime> timeOfDateText(const QString &text) {
  if (auto t = mime::decodeDate(text))
    return t;
  try {
    QDateTime time = json::dateTimeFromIso(text.trimmed());
    // Changes only how the time is expressed, not the instant; a time given as local stays local.
    if (time.timeSpec() != Qt::LocalTime)
      time = time.toUTC();
    return time;
  } catch (const JsonFormatError &) {
    return std::nullopt;
  }
}

// A mail built here from a composed MIME message: its payload holds only the
// Subject header and its raw text is set.
std::optional<MimeMessage> locallyBuilt(const std::optional<GmailMessage> &message) {
  // The single header is the mark that fromComposed leaves on its Gmail mails. Adding a second
  // header there would make this test fail, and the people, text and files of composed mails would
  // no longer be read from their MIME text.
  if (!message || !message->raw || !message->payload || !message->payload->headers ||
      message->payload->headers->size() != 1)
    return std::nullopt;
  // The reverse of the folding in decodeBase64Text: fromBase64 without options expects the
  // standard alphabet, so "-" and "_" are turned back first.
  QByteArray ascii = message->raw->toLatin1();
  ascii.replace('-', '+').replace('_', '/');
  return MimeMessage::parse(QByteArray::fromBase64(ascii));
}

QList<MailUserEntity> mimeUsers(const QList<MimeAddress> &list) {
  QList<MailUserEntity> out;
  for (const MimeAddress &a : list)
    out.append(MailUserEntity{a.address, a.name, std::nullopt});
  return out;
}

bool listHas(const std::optional<QStringList> &labels, const QString &label) {
  return labels && labels->contains(label);
}

} // namespace

// Addresses come in the order of the text and repeat when the text repeats them. The part after
// the last dot must have two to eight word characters.
QStringList extractEmailsFromString(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral("\\b[\\w\\.-]+@[\\w\\.-]+\\.\\w{2,8}\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  QStringList out;
  auto it = pattern.globalMatch(text);
  while (it.hasNext())
    out.append(it.next().captured(0));
  return out;
}

// Bytes that are not loaded are written as null, which stays distinct from a loaded but empty file
// (an empty list).
Json MailFileEntity::toJson() const {
  Json out = Json::object();
  if (data) {
    Json bytes = Json::array();
    // The cast keeps each byte in 0 to 255; where char is signed, the byte 0xFF would otherwise be
    // written as -1.
    for (char c : *data)
      bytes.push_back(static_cast<unsigned char>(c));
    out["data"] = std::move(bytes);
  } else {
    out["data"] = nullptr;
  }
  out["name"] = name.toStdString();
  out["id"] = id.toStdString();
  out["cid"] = cid.toStdString();
  out["mimeType"] = mimeType.toStdString();
  return out;
}

namespace {

std::optional<qint64> instantOf(const std::optional<QDateTime> &t) {
  return t ? std::optional<qint64>(t->toMSecsSinceEpoch()) : std::nullopt;
}

// Fills at most one of the two dates: the time of delivery from the first Received header or, when
// that is missing or unreadable, the sender's Date header. The difference matters later, since a
// received time is shown as it is while an own time goes through MailDateShift.
template <class Dates> Dates gmailDates(const std::optional<GmailMessage> &message) {
  Dates d;
  if (auto received = headerValue(message, QLatin1String("received"))) {
    // A Received header ends with its time after a semicolon; taking the last piece keeps
    // semicolons earlier in the trace from cutting it wrongly.
    const QString last = received->split(QLatin1Char(';')).last().trimmed();
    d.received = timeOfDateText(last);
  }
  if (!d.received)
    if (auto value = headerValue(message, QLatin1String("date")))
      d.own = timeOfDateText(*value);
  // The milliseconds are kept beside the dates so that comparing mails needs no calendar work.
  d.receivedMs = instantOf(d.received);
  d.ownMs = instantOf(d.own);
  return d;
}

// Graph's time is filed as the own date although it is a received time, so MailDateShift applies
// to Graph mails, which it would not if received were set.
template <class Dates> Dates graphDates(const std::optional<QDateTime> &received) {
  Dates d;
  d.own = received;
  d.ownMs = instantOf(received);
  return d;
}

// Whether a thread message may stand for a mail with these labels in a
// list (MailEntity::latest).
bool speaksForThread(const std::optional<QStringList> &message, const std::optional<QStringList> &own) {
  // A draft in the thread never counts. A message in the trash or in spam counts only when the
  // mail itself carries the same label, so a trashed reply does not lift an inbox mail, yet does
  // date a trashed one.
  if (listHas(message, QStringLiteral("DRAFT")))
    return false;
  for (const QString &bin : {QStringLiteral("TRASH"), QStringLiteral("SPAM")})
    if (listHas(message, bin) && !listHas(own, bin))
      return false;
  return true;
}

} // namespace

// Works out once what the date methods ask again and again: the mail's own dates in self, and in
// others those of the thread messages that may stand for it. The header texts are therefore parsed
// when a mail is made and not while a list is sorted.
MailEntity::Record::Record(MailEntityFields fields) : MailEntityFields(std::move(fields)) {
  const bool google = type == MailEntityType::google;
  self = google ? gmailDates<Dates>(gmailMessage)
                : graphDates<Dates>(msMessage ? msMessage->receivedDateTime : std::nullopt);
  const std::optional<QStringList> ownLabels = google ? (gmailMessage ? gmailMessage->labelIds : std::nullopt)
                                                      : (msMessage ? msMessage->labelIds : std::nullopt);
  // A draft is dated when it was saved, whatever came since.
  if (listHas(ownLabels, QStringLiteral("DRAFT")))
    return;
  const std::optional<QString> ownId =
      google ? (gmailMessage ? gmailMessage->id : std::nullopt) : (msMessage ? msMessage->id : std::nullopt);
  // The dates come as a callable so that headers are parsed only for messages that pass the tests
  // in front of it.
  const auto add = [&](qsizetype index, const std::optional<QString> &id,
                       const std::optional<QStringList> &labels, auto dates) {
    // The mail itself is counted once, as itself.
    if ((ownId && id == ownId) || !speaksForThread(labels, ownLabels))
      return;
    Dates d = dates();
    // The position in the provider's thread list, which latest uses to find the message again. It
    // is needed because skipped and undated messages make others shorter than that list.
    d.index = index;
    if (d.receivedMs || d.ownMs)
      others.push_back(std::move(d));
  };
  if (google && gmailThreads) {
    for (qsizetype i = 0; i < gmailThreads->size(); ++i) {
      const GmailMessage &m = gmailThreads->at(i);
      add(i, m.id, m.labelIds, [&] { return gmailDates<Dates>(m); });
    }
  } else if (!google && msThreads) {
    for (qsizetype i = 0; i < msThreads->size(); ++i) {
      const OutlookMailMessage &m = msThreads->at(i);
      add(i, m.id, m.labelIds, [&] { return graphDates<Dates>(m.receivedDateTime); });
    }
  }
}

namespace {

// The blocks that hold the records' reference counts, one size, packed
// side by side in large chunks apart from the records themselves. A list
// of mails is copied or dropped by counting each of its records up or
// down: with the counts beside the records (each some kilobytes of
// headers and threads) that is a far cache line, and often a far page, per
// mail, which at a hundred thousand mails costs more than everything else
// a change does; packed, the same walk reads a few dense pages. Chunks are
// kept for reuse and never handed back; records are made and dropped on
// any thread.
template <std::size_t Size, std::size_t Align> class CountBlockPool {
public:
  // There is one pool for each pair of size and alignment, so types that agree in both share their
  // blocks.
  static CountBlockPool &instance() {
    // Never destroyed: records held by other statics are dropped after it.
    static CountBlockPool *pool = new CountBlockPool;
    return *pool;
  }

  void *take() {
    const std::lock_guard lock(mutex_);
    // Blocks given back are used before new ones are cut, the last returned first.
    if (free_) {
      Free *block = free_;
      free_ = block->next;
      return block;
    }
    // Both pointers start as null, so the first call allocates as well. The chunk is a whole
    // number of slots, which lets next_ meet end_ exactly. If the allocation throws, both pointers
    // are unchanged and the next call tries again.
    if (next_ == end_) {
      next_ = static_cast<char *>(::operator new(kChunk, std::align_val_t(kAlign)));
      end_ = next_ + kChunk;
    }
    void *block = next_;
    next_ += kSlot;
    return block;
  }

  // The caller must have ended the life of whatever was in the block, because the link of the free
  // list is written into that same memory.
  void give(void *block) {
    const std::lock_guard lock(mutex_);
    free_ = ::new (block) Free{free_};
  }

private:
  struct Free {
    Free *next;
  };
  static constexpr std::size_t kAlign = std::max(Align, alignof(Free));
  // Rounds the size up to a multiple of the alignment so that every slot in the chunk is aligned.
  // With an alignment of 8, a size of 41 gives (41 + 7) / 8 * 8 = 48, and 40 stays 40. A slot also
  // has to hold a Free link, hence the larger of the two sizes.
  static constexpr std::size_t kSlot = (std::max(Size, sizeof(Free)) + kAlign - 1) / kAlign * kAlign;
  static constexpr std::size_t kChunk = kSlot * 2048;

  std::mutex mutex_;
  Free *free_ = nullptr;
  char *next_ = nullptr;
  char *end_ = nullptr;
};

// Gives a record's shared pointer its count block from the pool.
template <class T> struct CountAllocator {
  using value_type = T;
  CountAllocator() = default;
  // The shared pointer converts the allocator to the type of its own count block before
  // allocating; with no state, there is nothing to copy.
  template <class U> CountAllocator(const CountAllocator<U> &) {}
  T *allocate(std::size_t n) {
    // Slots hold one object, so arrays go to the standard allocator. deallocate makes the same
    // choice by n, and the two tests must stay alike or a block would be returned to the wrong
    // owner.
    if (n != 1)
      return std::allocator<T>().allocate(n);
    return static_cast<T *>(CountBlockPool<sizeof(T), alignof(T)>::instance().take());
  }
  void deallocate(T *block, std::size_t n) {
    if (n != 1)
      return std::allocator<T>().deallocate(block, n);
    CountBlockPool<sizeof(T), alignof(T)>::instance().give(block);
  }
  // Without state, each allocator may free what another one of its type took.
  template <class U> bool operator==(const CountAllocator<U> &) const { return true; }
};

} // namespace

// The shift is switched on only while nobody is signed in. Take one and use it for a whole pass
// over a list: each call reads the clock anew, and mails compared under different values of "now"
// could change places.
MailDateShift MailDateShift::current() {
  MailDateShift shift;
  if (isSignedIn())
    return shift;
  shift.active_ = true;
  shift.offsetMs_ = mailDateOffset().count();
  shift.stampedSinceMs_ = mailStampedSinceMs();
  shift.now_ = QDateTime::currentDateTime();
  // Derived from now_ and not from a second reading of the clock, so that apply and applyMSecs cap
  // at the same instant.
  shift.nowMs_ = shift.now_.toMSecsSinceEpoch();
  return shift;
}

// Gives a copy with another upper limit; offset and threshold stay. Both forms of the limit have
// to be replaced together, since apply uses now_ and applyMSecs uses nowMs_.
MailDateShift MailDateShift::cappedAt(qint64 ms) const {
  MailDateShift shift = *this;
  shift.nowMs_ = ms;
  shift.now_ = QDateTime::fromMSecsSinceEpoch(ms);
  return shift;
}

std::optional<qint64> MailDateShift::applyMSecs(std::optional<qint64> msecsSinceEpoch) const {
  // Times from the threshold on are left as they are, and so is everything while the shift is off.
  if (!active_ || !msecsSinceEpoch || *msecsSinceEpoch >= stampedSinceMs_)
    return msecsSinceEpoch;
  // With an offset of 1000, a threshold of 5000 and now at 5500, the time 4000 becomes 5000, 4800
  // would become 5800 and is cut to 5500, and 5200 has already been returned unchanged.
  return std::min(*msecsSinceEpoch + offsetMs_, nowMs_);
}

// The same rule as applyMSecs, on a calendar time. Change both together, or the time shown for a
// mail would part from the one it is ordered by.
std::optional<QDateTime> MailDateShift::apply(std::optional<QDateTime> time) const {
  if (!active_ || !time || time->toMSecsSinceEpoch() >= stampedSinceMs_)
    return time;
  const QDateTime shifted = time->addMSecs(offsetMs_);
  return shifted > now_ ? now_ : shifted;
}

MailEntity::MailEntity(MailEntityFields fields) {
  // The record is made by new and handed over with an allocator, not by make_shared, which would
  // place the counts and the record in one block and undo the packing of the pool.
  std::shared_ptr<Record> record(new Record(std::move(fields)), std::default_delete<Record>(),
                                 CountAllocator<Record>());
  // Must come before the hashes, because id() and threadId() read through d_. The local pointer is
  // kept so that the hashes can still be written.
  d_ = record;
  // A missing id hashes to 0 and different ids may share a hash, so equal hashes only hint at
  // equal ids. The fixed seed gives the same id the same hash in each mail.
  const auto hashOf = [](const std::optional<QString> &text) -> std::size_t {
    return text ? qHash(*text, 0) : 0;
  };
  record->idHash = hashOf(id());
  record->threadHash = hashOf(threadId());
}

// Builds a mail in the shape its provider would deliver, so that a message just written can be
// shown like any other. Works without MIME content too: people and files are then empty, and the
// subject comes from the composed mail.
MailEntity MailEntity::fromComposed(const ComposedMail &mail) {
  MailEntityFields f;
  f.hostEmail = mail.account.address;
  f.draftId = mail.draftId;
  f.draftHtml = mail.draftHtml;
  f.draftRecipients = mail.draftRecipients;
  f.draftSubject = mail.subject;
  f.draftTitle = mail.title;
  f.answers = mail.answers;
  f.type = mail.type;
  if (mail.type == MailEntityType::google) {
    GmailMessage m;
    m.id = mail.messageId;
    m.threadId = mail.threadId;
    // Set even without MIME content, then to an empty text, since locallyBuilt asks for raw to be
    // present.
    m.raw = mail.mime ? QString::fromLatin1(mail.mime->bytes().toBase64()) : QString();
    const QString subject =
        mail.mime ? mail.mime->header(QStringLiteral("Subject")).value_or(mail.subject) : mail.subject;
    // Exactly one header, the shape by which locallyBuilt recognises the mail.
    m.payload =
        GmailMessagePart{.headers = QList<GmailHeader>{GmailHeader{QStringLiteral("Subject"), subject}}};
    f.gmailMessage = std::move(m);
    return MailEntity(std::move(f));
  }
  OutlookMailMessage m;
  m.id = mail.messageId;
  // A reply belongs to the conversation it answers, so the open thread can
  // show it at once.
  m.conversationId = mail.threadId;
  // The Graph half copies everything into separate fields, because its readers look at those and
  // never at the MIME text.
  m.subject = mail.subject;
  if (mail.mime)
    m.internetMessageId = mail.mime->header(QStringLiteral("Message-ID"));
  m.from = GraphRecipient{GraphEmailAddress{mail.account.name, mail.account.address}};
  auto recipients = [](const QList<MimeAddress> &list) {
    QList<GraphRecipient> out;
    // Only the address is carried over; the recipient's display name stays unset.
    for (const MimeAddress &a : list)
      out.append(GraphRecipient{GraphEmailAddress{std::nullopt, a.address}});
    return out;
  };
  m.toRecipients = mail.mime ? recipients(mail.mime->to()) : QList<GraphRecipient>{};
  m.ccRecipients = mail.mime ? recipients(mail.mime->cc()) : QList<GraphRecipient>{};
  m.bccRecipients = mail.mime ? recipients(mail.mime->bcc()) : QList<GraphRecipient>{};
  m.body = GraphItemBody{QStringLiteral("html"), mail.mime ? mail.mime->htmlText() : std::nullopt};
  QList<GraphFileAttachment> attached, inlined;
  if (mail.mime) {
    static const QRegularExpression sizeParam(QStringLiteral("size\\s*=\\s*\"?(\\d+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Fetch ids number the parts below the root as IMAP does: "1", "2.1".
    std::function<void(const MimePart &, const QString &)> walk = [&](const MimePart &part,
                                                                      const QString &fetchId) {
      // Only parts marked as attachment or inline are collected, but the children of each part are
      // visited whatever its own mark.
      if (part.disposition == QLatin1String("attachment") || part.disposition == QLatin1String("inline")) {
        GraphFileAttachment a;
        a.id = fetchId;
        a.name = part.fileName;
        a.contentType = part.header(QStringLiteral("Content-Type"));
        const auto size =
            sizeParam.match(part.header(QStringLiteral("Content-Disposition")).value_or(QString()));
        // The size is the one the Content-Disposition header states, not a count of the bytes;
        // without a size parameter it stays unset.
        if (size.hasMatch())
          a.size = size.captured(1).toLongLong();
        a.isInline = part.disposition == QLatin1String("inline");
        // Works on a copy because remove edits in place: "<img1>" becomes "img1".
        QString cid = part.contentId;
        a.contentId = cid.remove(u'<').remove(u'>');
        a.contentBytes = QString::fromLatin1(part.bytes.value_or(QByteArray()).toBase64());
        (*a.isInline ? inlined : attached).append(a);
      }
      // Numbers start at 1 and the root has an empty id, so its first child is "1" and that
      // child's second child "1.2".
      for (qsizetype i = 0; i < part.children.size(); ++i)
        walk(part.children[i],
             fetchId.isEmpty() ? QString::number(i + 1) : fetchId + u'.' + QString::number(i + 1));
    };
    walk(mail.mime->root(), QString());
  }
  m.hasAttachments = !attached.isEmpty() || !inlined.isEmpty();
  // Attached files come before inline ones, whatever their order in the MIME text. Without files
  // the list stays unset instead of empty.
  if (*m.hasAttachments)
    m.attachments = attached + inlined;
  f.msMessage = std::move(m);
  return MailEntity(std::move(f));
}

// The keys must match those read by fromJson. The draft's HTML, recipients, subject and title and
// localUpdatedAt are not written, so a mail read back has none of them.
Json MailEntity::toJson() const {
  Json out = Json::object();
  const MailEntityFields &f = *d_;
  out["_gmailMessage"] = f.gmailMessage ? f.gmailMessage->toMap() : Json(nullptr);
  if (f.gmailThreads) {
    Json list = Json::array();
    for (const GmailMessage &m : *f.gmailThreads)
      list.push_back(m.toMap());
    out["_gmailThreads"] = std::move(list);
  } else {
    out["_gmailThreads"] = nullptr;
  }
  out["_msMessage"] = f.msMessage ? f.msMessage->toJson() : Json(nullptr);
  if (f.msThreads) {
    Json list = Json::array();
    for (const OutlookMailMessage &m : *f.msThreads)
      list.push_back(m.toJson());
    out["_msThreads"] = std::move(list);
  } else {
    out["_msThreads"] = nullptr;
  }
  out["_pageToken"] = f.pageToken ? Json(f.pageToken->toStdString()) : Json(nullptr);
  out["_draftId"] = f.draftId ? Json(f.draftId->toStdString()) : Json(nullptr);
  out["type"] = mailEntityTypeName(f.type).toStdString();
  out["hostEmail"] = f.hostEmail.toStdString();
  // This key is left out when there is no answer, while the other optional values are written as
  // null.
  if (f.answers) {
    Json answers = Json::object();
    answers["messageId"] = f.answers->messageId.toStdString();
    answers["kind"] = mailAnswerKindName(f.answers->kind).toStdString();
    out["_answers"] = std::move(answers);
  }
  return out;
}

// Throws JsonFormatError when the value is no object or hostEmail is no text. A missing or unknown
// type is read as Gmail, and then only the Gmail keys are looked at.
MailEntity MailEntity::fromJson(const JsonView &json) {
  requireObject(json, "a mail");
  MailEntityFields f;
  const std::optional<QString> typeName = optText(json, "type");
  f.type =
      typeName ? mailEntityTypeFromName(*typeName).value_or(MailEntityType::google) : MailEntityType::google;
  if (f.type == MailEntityType::google) {
    if (const JsonView m = json.member("_gmailMessage"); !m.isNull())
      f.gmailMessage = GmailMessage::fromJson(m);
    QList<GmailMessage> threads;
    forEachOf(json, "_gmailThreads", [&](const JsonView &e) { threads.append(GmailMessage::fromJson(e)); });
    // Set even when no entry was read, so a loaded mail has an empty thread list where the saved
    // one may have had none. The Graph branch does the same.
    f.gmailThreads = std::move(threads);
  } else {
    if (const JsonView m = json.member("_msMessage"); !m.isNull())
      f.msMessage = OutlookMailMessage::fromJson(m);
    QList<OutlookMailMessage> threads;
    forEachOf(json, "_msThreads",
              [&](const JsonView &e) { threads.append(OutlookMailMessage::fromJson(e)); });
    f.msThreads = std::move(threads);
  }
  const JsonView host = json.member("hostEmail");
  if (!host.isText())
    throw JsonFormatError("\"hostEmail\" must be a text");
  f.hostEmail = host.qtext();
  f.pageToken = optText(json, "_pageToken");
  f.draftId = optText(json, "_draftId");
  if (const JsonView answers = json.member("_answers"); answers.isObject()) {
    const std::optional<QString> messageId = optText(answers, "messageId");
    const std::optional<QString> kindName = optText(answers, "kind");
    const std::optional<MailAnswerKind> kind = kindName ? mailAnswerKindFromName(*kindName) : std::nullopt;
    // An answer is taken only when it is complete; an empty message id or an unknown kind drops it
    // without failing the mail.
    if (messageId && !messageId->isEmpty() && kind)
      f.answers = MailAnswer{*messageId, *kind};
  }
  return MailEntity(std::move(f));
}

// Gives a new mail and leaves this one alone, so others that share its record see no change. The
// result passes through the constructor, which works out dates and hashes again from the new
// labels and threads.
MailEntity MailEntity::copyWith(const MailEntityChanges &changes) const {
  const MailEntityFields &f = *d_;
  const QStringList labels = changes.labelIds ? *changes.labelIds : labelIds().value_or(QStringList());
  MailEntityFields c;
  c.type = f.type;
  c.hostEmail = f.hostEmail;
  c.pageToken = f.pageToken;
  c.answers = f.answers;
  // Nothing given means "keep", so this call can replace a draft id or an update time but not
  // remove one.
  c.draftId = changes.draftId ? changes.draftId : f.draftId;
  c.localUpdatedAt = changes.localUpdatedAt ? changes.localUpdatedAt : f.localUpdatedAt;
  if (f.gmailMessage)
    c.gmailMessage = f.gmailMessage->copyWith(labels);
  if (f.msMessage)
    c.msMessage = f.msMessage->copyWith(labels);
  // New threads are taken as they come: the label change is not applied to them, so the caller has
  // to pass messages that already carry it.
  if (changes.threads) {
    if (f.type == MailEntityType::google) {
      QList<GmailMessage> list;
      // Entries without a message of this mail's provider are skipped.
      for (const MailEntity &r : *changes.threads)
        if (r.gmailMessage())
          list.append(*r.gmailMessage());
      c.gmailThreads = std::move(list);
    } else {
      QList<OutlookMailMessage> list;
      for (const MailEntity &r : *changes.threads)
        if (r.msMessage())
          list.append(*r.msMessage());
      c.msThreads = std::move(list);
    }
  } else {
    // The thread list usually holds the mail's own message a second time, and that copy needs the
    // new labels too. If UNREAD were taken only from the message itself, isUnread would still find
    // it through threadHasLabel. Other messages of the thread keep their labels.
    const std::optional<QString> ownId = id();
    if (f.gmailThreads) {
      QList<GmailMessage> list = *f.gmailThreads;
      for (GmailMessage &m : list)
        if (ownId && m.id == ownId)
          m = m.copyWith(labels);
      c.gmailThreads = std::move(list);
    }
    if (f.msThreads) {
      QList<OutlookMailMessage> list = *f.msThreads;
      for (OutlookMailMessage &m : list)
        if (ownId && m.id == ownId)
          m = m.copyWith(labels);
      c.msThreads = std::move(list);
    }
  }
  return MailEntity(std::move(c));
}

std::optional<QStringList> MailEntity::labelIds() const {
  if (d_->type == MailEntityType::google)
    return d_->gmailMessage ? d_->gmailMessage->labelIds : std::nullopt;
  return d_->msMessage ? d_->msMessage->labelIds : std::nullopt;
}

// Each message becomes a mail of its own with the same type and host but no thread list. That
// builds a full record per message at every call, so keep the result instead of asking in a loop.
// Unknown threads give nullopt, an empty thread an empty list.
std::optional<QList<MailEntity>> MailEntity::threads() const {
  QList<MailEntity> out;
  if (d_->type == MailEntityType::google) {
    if (!d_->gmailThreads)
      return std::nullopt;
    for (const GmailMessage &m : *d_->gmailThreads)
      out.append(
          MailEntity(MailEntityFields{.gmailMessage = m, .type = d_->type, .hostEmail = d_->hostEmail}));
  } else {
    if (!d_->msThreads)
      return std::nullopt;
    for (const OutlookMailMessage &m : *d_->msThreads)
      out.append(MailEntity(MailEntityFields{.msMessage = m, .type = d_->type, .hostEmail = d_->hostEmail}));
  }
  return out;
}

std::optional<QString> MailEntity::id() const {
  if (d_->type == MailEntityType::google)
    return d_->gmailMessage ? d_->gmailMessage->id : std::nullopt;
  return d_->msMessage ? d_->msMessage->id : std::nullopt;
}

// Falls back to the first thread message when the mail has no own message or that message names no
// thread.
std::optional<QString> MailEntity::threadId() const {
  if (d_->type == MailEntityType::google) {
    if (d_->gmailMessage && d_->gmailMessage->threadId)
      return d_->gmailMessage->threadId;
    if (d_->gmailThreads && !d_->gmailThreads->isEmpty())
      return d_->gmailThreads->first().threadId;
    return std::nullopt;
  }
  if (d_->msMessage && d_->msMessage->conversationId)
    return d_->msMessage->conversationId;
  if (d_->msThreads && !d_->msThreads->isEmpty())
    return d_->msThreads->first().conversationId;
  return std::nullopt;
}

std::optional<QString> MailEntity::uniqueId() const {
  // The draft id comes first, so a draft in a conversation is told apart from the conversation's
  // other mails, which share the thread id.
  if (d_->draftId)
    return d_->draftId;
  // A record without own message (or one with neither id) has no identity.
  if (d_->type == MailEntityType::google)
    return d_->gmailMessage ? (d_->gmailMessage->threadId ? d_->gmailMessage->threadId : d_->gmailMessage->id)
                            : std::nullopt;
  return d_->msMessage ? (d_->msMessage->conversationId ? d_->msMessage->conversationId : d_->msMessage->id)
                       : std::nullopt;
}

// Parses the MIME text or the header anew at every call. For Gmail a missing or unreadable sender
// gives nullopt; for Graph it gives a user with empty texts.
std::optional<MailUserEntity> MailEntity::from() const {
  if (d_->type == MailEntityType::microsoft)
    return graphSender(d_->msMessage);
  if (const std::optional<MimeMessage> mime = locallyBuilt(d_->gmailMessage)) {
    if (mime->from().isEmpty())
      return std::nullopt;
    return MailUserEntity{mime->from().first().address, mime->from().first().name, std::nullopt};
  }
  const std::optional<QString> value = headerValue(d_->gmailMessage, QLatin1String("from"));
  if (!value)
    return std::nullopt;
  return senderOf(*value, MailEntityType::google);
}

QList<MailUserEntity> MailEntity::to() const {
  if (d_->type == MailEntityType::microsoft)
    return graphUsers(d_->msMessage ? d_->msMessage->toRecipients : std::nullopt);
  // A composed mail has only a Subject header in its payload, so its recipients must come from the
  // MIME text; the header route would find none. cc and bcc do likewise.
  if (const std::optional<MimeMessage> mime = locallyBuilt(d_->gmailMessage))
    return mimeUsers(mime->to());
  return gmailRecipients(d_->gmailMessage, QLatin1String("to"));
}

QList<MailUserEntity> MailEntity::cc() const {
  if (d_->type == MailEntityType::microsoft)
    return graphUsers(d_->msMessage ? d_->msMessage->ccRecipients : std::nullopt);
  if (const std::optional<MimeMessage> mime = locallyBuilt(d_->gmailMessage))
    return mimeUsers(mime->cc());
  return gmailRecipients(d_->gmailMessage, QLatin1String("cc"));
}

QList<MailUserEntity> MailEntity::bcc() const {
  if (d_->type == MailEntityType::microsoft)
    return graphUsers(d_->msMessage ? d_->msMessage->bccRecipients : std::nullopt);
  if (const std::optional<MimeMessage> mime = locallyBuilt(d_->gmailMessage))
    return mimeUsers(mime->bcc());
  return gmailRecipients(d_->gmailMessage, QLatin1String("bcc"));
}

// One entry per thread message, in thread order, with repeated senders kept. A Gmail message
// without a readable From is left out, while a Graph message without a sender adds an empty user,
// so positions need not match those of threads().
QList<MailUserEntity> MailEntity::threadFrom() const {
  QList<MailUserEntity> out;
  if (d_->type == MailEntityType::microsoft) {
    if (d_->msThreads)
      for (const OutlookMailMessage &m : *d_->msThreads)
        out.append(graphSender(m));
    return out;
  }
  if (d_->gmailThreads)
    for (const GmailMessage &m : *d_->gmailThreads)
      if (auto value = headerValue(m, QLatin1String("from")))
        if (auto user = senderOf(*value, std::nullopt))
          out.append(*user);
  return out;
}

std::optional<QString> MailEntity::subject() const {
  if (d_->type == MailEntityType::microsoft)
    return d_->msMessage ? d_->msMessage->subject : std::nullopt;
  // Encoded words are read as every mail reader reads them; a value Gmail
  // already decoded has none.
  const auto decoded = [](std::optional<QString> value) {
    // Only a text holding "=?" can contain an encoded word; "=?utf-8?Q?Hi?=" reads "Hi".
    if (value && value->contains(QLatin1String("=?")))
      value = mime::decodeHeaderText(*value);
    return value;
  };
  // A Gmail conversation goes by the subject of its first message, so a later "Re:" does not
  // rename it. The mail's own subject is used when there is no thread or its first message has no
  // Subject header.
  if (d_->gmailThreads && !d_->gmailThreads->isEmpty())
    if (auto s = headerValue(d_->gmailThreads->first(), QLatin1String("subject")))
      return decoded(s);
  return decoded(headerValue(d_->gmailMessage, QLatin1String("subject")));
}

std::optional<QDateTime> MailEntity::date(const MailDateShift &shift) const {
  // A time of delivery is never shifted; only the own date is.
  if (d_->self.received)
    return d_->self.received;
  return shift.apply(d_->self.own);
}

namespace {
// The counterpart of MailEntity::date in milliseconds; both must prefer the received time and
// shift only the own one.
template <class Dates> std::optional<qint64> msecsOf(const Dates &d, const MailDateShift &shift) {
  return d.receivedMs ? d.receivedMs : shift.applyMSecs(d.ownMs);
}

// The newest of the mail and the thread messages that speak for it: its
// entry, or null for the mail itself (also when nothing is dated).
template <class Dates>
const Dates *newestOther(const Dates &self, const std::vector<Dates> &others, const MailDateShift &shift) {
  // Starts from the mail itself, which loses to a thread message of the same time: with the mail
  // at 100 and others at 100 and 90, the first of the others wins. An undated mail loses to any
  // dated one. The pointer leads into others and is good only while the record lives.
  std::optional<qint64> best = msecsOf(self, shift);
  const Dates *winner = nullptr;
  for (const Dates &d : others)
    // At equal times the later message in the thread is the newer.
    if (const std::optional<qint64> t = msecsOf(d, shift); t && (!best || *t >= *best)) {
      best = t;
      winner = &d;
    }
  return winner;
}
} // namespace

std::optional<QDateTime> MailEntity::threadLastDate(const MailDateShift &shift) const {
  // A Graph record knows its conversation's time only from the conversation.
  if (d_->type == MailEntityType::microsoft && !d_->msThreads)
    return std::nullopt;
  // Chosen by milliseconds; only the winner is then turned into a calendar time.
  const Record::Dates *newest = newestOther(d_->self, d_->others, shift);
  if (!newest)
    return date(shift);
  return newest->received ? newest->received : shift.apply(newest->own);
}

// The same answer as threadLastDate as a plain number, without making a QDateTime, for comparing
// many mails. Both must use the same shift to agree.
std::optional<qint64> MailEntity::threadLastMSecs(const MailDateShift &shift) const {
  if (d_->type == MailEntityType::microsoft && !d_->msThreads)
    return std::nullopt;
  const Record::Dates *newest = newestOther(d_->self, d_->others, shift);
  return msecsOf(newest ? *newest : d_->self, shift);
}

MailEntity MailEntity::latest() const {
  // Takes its own reading of the clock, unlike the date methods, which get their shift from the
  // caller.
  const Record::Dates *newest = newestOther(d_->self, d_->others, MailDateShift::current());
  // When the mail itself is the newest it is returned whole, with its threads and draft data.
  if (!newest)
    return *this;
  // Otherwise the result is a bare mail around the winning message: type and host are kept, while
  // threads, draft id and page token are absent. The thread list is sure to exist here, since the
  // winner was taken from it.
  MailEntityFields f{.type = d_->type, .hostEmail = d_->hostEmail};
  if (d_->type == MailEntityType::google)
    f.gmailMessage = d_->gmailThreads->at(newest->index);
  else
    f.msMessage = d_->msThreads->at(newest->index);
  return MailEntity(std::move(f));
}

std::optional<QString> MailEntity::timezone() const {
  if (d_->type == MailEntityType::google) {
    const std::optional<QString> value = headerValue(d_->gmailMessage, QLatin1String("date"));
    if (!value)
      return std::nullopt;
    // Takes the first sign followed by four digits: a Date ending in "+0530" gives "+05:30". A
    // zone written only as a name gives nullopt.
    static const QRegularExpression offset(QStringLiteral("([+-])(\\d{2})(\\d{2})"));
    const auto m = offset.match(*value);
    if (!m.hasMatch())
      return std::nullopt;
    return m.captured(1) + m.captured(2) + QLatin1Char(':') + m.captured(3);
  }
  if (!d_->msMessage || !d_->msMessage->receivedDateTime)
    return std::nullopt;
  const int seconds = d_->msMessage->receivedDateTime->offsetFromUtc();
  // An offset of 19800 seconds gives 5 and 30, so "+05:30"; -12600 gives -3 and -30, since the
  // remainder keeps the sign, and abs turns that into "-03:30".
  const int h = seconds / 3600;
  const int m = (seconds % 3600) / 60;
  return QString::fromLatin1(h < 0 ? "-" : "+") +
         QStringLiteral("%1").arg(std::abs(h), 2, 10, QLatin1Char('0')) + QLatin1Char(':') +
         QStringLiteral("%1").arg(std::abs(m), 2, 10, QLatin1Char('0'));
}

// Today's mails show the time, yesterday's the word, others of this year month and day, and older
// ones the year too. Gives nullopt when neither the thread nor the mail has a date.
std::optional<QString> MailEntity::getDateString(const QDateTime &now) const {
  // The time the list is sorted by: a conversation whose own message is
  // older than its last reply shows the reply's time, or rows would look
  // out of order.
  const MailDateShift shift = MailDateShift::current();
  std::optional<QDateTime> time = threadLastDate(shift);
  // Needed for Graph mails without a thread list, for which threadLastDate gives nothing although
  // the mail has a date.
  if (!time)
    time = date(shift);
  if (!time)
    return std::nullopt;
  // Both times are brought to local time first, because "today" and "yesterday" mean the reader's
  // calendar days.
  const QDateTime local = time->toLocalTime();
  const QDateTime localNow = now.toLocalTime();
  if (local.date() == localNow.date())
    return Utils::formatDateSkeleton(local, QStringLiteral("jm"));
  if (local.date() == localNow.addSecs(-24 * 3600).date())
    return QStringLiteral("Yesterday");
  if (local.date().year() == localNow.date().year())
    return Utils::formatDateSkeleton(local, QStringLiteral("MMMd"));
  return Utils::formatDateSkeleton(local, QStringLiteral("yMMMd"));
}

QString MailEntity::threadDateString(const QDateTime &now) const {
  // An undated mail is treated as sent now and reads "0 minutes ago".
  const QDateTime time = date().value_or(now).toLocalTime();
  const QString s = Utils::formatDatePattern(time, QStringLiteral("E, MMM d, h:mm a"));
  // A date ahead of now (the sender's clock runs fast) reads as now.
  const qint64 ms = std::max<qint64>(0, time.msecsTo(now));
  // Only exactly one takes the singular: "1 hour ago", but "0 minutes ago".
  const auto ago = [&s](qint64 n, const QString &unit) {
    return s + QStringLiteral(" (%1 %2 ago)").arg(n).arg(n == 1 ? unit : unit + QLatin1Char('s'));
  };
  // Units are cut down, not rounded: 5400000 ms are 90 minutes, too many for the first case, and
  // read "1 hour ago".
  const qint64 minutes = ms / 60000;
  if (minutes < 60)
    return ago(minutes, QStringLiteral("minute"));
  const qint64 hours = ms / 3600000;
  if (hours < 24)
    return ago(hours, QStringLiteral("hour"));
  const qint64 days = ms / 86400000;
  // From seven full days on, the date stands alone without an age.
  if (days >= 7)
    return s;
  return ago(days, QStringLiteral("day"));
}

namespace {
// A named part or one marked as an attachment is a file, also when it is
// text: a .txt or .html attachment is offered, never shown as the body.
bool isFile(const GmailMessagePart &p) {
  // A file name settles it, also on a part marked inline. Without a name, the first
  // Content-Disposition header decides.
  if (p.filename && !p.filename->isEmpty())
    return true;
  if (p.headers)
    for (const GmailHeader &h : *p.headers)
      if (h.name && h.name->toLower() == QLatin1String("content-disposition"))
        return h.value && h.value->trimmed().startsWith(QLatin1String("attachment"), Qt::CaseInsensitive);
  return false;
}

bool isBodyText(const GmailMessagePart &p, const char *type) {
  return hasData(p) && p.mimeType == QLatin1String(type) && !isFile(p);
}
} // namespace

// Collects the body text in document order. HTML is preferred within one list of siblings: of a
// plain and an HTML version side by side only the HTML is used. Nested lists decide for
// themselves, so a plain part next to a nested HTML one still contributes its text.
QString addParts(const QList<GmailMessagePart> &parts) {
  bool anyHtml = false;
  for (const GmailMessagePart &p : parts)
    anyHtml = anyHtml || isBodyText(p, "text/html");
  QString out;
  for (const GmailMessagePart &p : parts) {
    if (isBodyText(p, "text/html") || (!anyHtml && isBodyText(p, "text/plain")))
      out += bodyText(p);
    if (p.parts)
      out += addParts(*p.parts);
  }
  return out;
}

// Appends to out in document order, visiting nested parts as well. The recursion has to share one
// list, since the ids made below are taken from its length.
void addAttachments(const QList<GmailMessagePart> &parts, QList<MailFileEntity> &out) {
  for (const GmailMessagePart &p : parts) {
    // A file's bytes are fetched by its attachment id, or, without one, are
    // in the part itself (a small file, or a mail filed here from the MIME
    // text it was written as).
    const bool fetched = p.body && p.body->attachmentId;
    // Bytes in the part count as a file only when it has a name and no children; otherwise they
    // belong to the body text.
    const bool carried =
        !fetched && p.body && p.body->data && !p.filename.value_or(QString()).isEmpty() && !p.parts;
    if (fetched || carried) {
      QString cid;
      if (p.headers)
        for (const GmailHeader &h : *p.headers)
          if (h.name && h.name->toLower() == QLatin1String("content-id")) {
            // The angle brackets go because the HTML body refers to the part by the bare id.
            cid = h.value.value_or(QString());
            cid.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
            break;
          }
      // Stays unset for a file that must be fetched, which tells the caller that the bytes are
      // still to be loaded.
      std::optional<QByteArray> data;
      QString id;
      if (fetched) {
        id = *p.body->attachmentId;
      } else {
        QByteArray ascii = p.body->data->toLatin1();
        ascii.replace('-', '+').replace('_', '/');
        data = QByteArray::fromBase64(ascii);
        // The number is the file's position in the whole result: after one fetched file, the first
        // carried one is "part-1". getAttachments numbers the files of composed mails by position
        // too, so changing the order changes the ids.
        id = QStringLiteral("part-%1").arg(out.size());
      }
      out.append(
          MailFileEntity{data, p.filename.value_or(QString()), id, cid, p.mimeType.value_or(QString())});
    }
    if (p.parts)
      addAttachments(*p.parts, out);
  }
}

// The sources are tried in a fixed order: for Graph the body, for Gmail the draft's own HTML, then
// the MIME text of a composed mail, then the payload. A Gmail mail without a payload gives an
// empty text, a Graph mail without a body nullopt.
std::optional<QString> MailEntity::html() const {
  if (d_->type == MailEntityType::microsoft) {
    if (!d_->msMessage || !d_->msMessage->body)
      return std::nullopt;
    return d_->msMessage->body->content;
  }
  if (d_->draftHtml)
    return d_->draftHtml;
  if (d_->gmailMessage && d_->gmailMessage->raw) {
    if (const std::optional<MimeMessage> mime = locallyBuilt(d_->gmailMessage))
      return mime->htmlText();
  }
  if (!d_->gmailMessage || !d_->gmailMessage->payload)
    return QString();
  const GmailMessagePart &payload = *d_->gmailMessage->payload;
  // A message of a single part has its text in the payload itself; one of several parts has it in
  // the parts, and both are joined if present.
  QString out = hasData(payload) ? bodyText(payload) : QString();
  if (payload.parts)
    out += addParts(*payload.parts);
  return out;
}

namespace {
// The text of a node as a reader sees it: blocks and line breaks part the
// words on either side ("<p>Hi,</p><p>Could</p>" reads "Hi, Could").
void appendReadableText(const HtmlNode &node, QString &out) {
  static const QSet<QString> blocks = {
      QStringLiteral("p"),      QStringLiteral("div"),        QStringLiteral("br"),
      QStringLiteral("li"),     QStringLiteral("tr"),         QStringLiteral("td"),
      QStringLiteral("th"),     QStringLiteral("h1"),         QStringLiteral("h2"),
      QStringLiteral("h3"),     QStringLiteral("h4"),         QStringLiteral("h5"),
      QStringLiteral("h6"),     QStringLiteral("blockquote"), QStringLiteral("pre"),
      QStringLiteral("hr"),     QStringLiteral("ul"),         QStringLiteral("ol"),
      QStringLiteral("table"),  QStringLiteral("section"),    QStringLiteral("article"),
      QStringLiteral("header"), QStringLiteral("footer")};
  // Text is added without blanks around it, so inline elements do not split words: "<b>H</b>i"
  // reads "Hi".
  if (node.type() == HtmlNode::Type::text) {
    out += node.text();
    return;
  }
  const bool block = node.isElement() && blocks.contains(node.tag());
  // Blanks are added on both sides without looking for others next to them; snippet tidies the
  // runs afterwards.
  if (block)
    out += QLatin1Char(' ');
  for (const auto &child : node.children())
    appendReadableText(*child, out);
  if (block)
    out += QLatin1Char(' ');
}
} // namespace

// Parses the whole HTML body at each call, so it costs far more than reading a field. The
// provider's own preview serves only when the body gives no visible text, as with a mail that is a
// single image.
std::optional<QString> MailEntity::snippet() const {
  const std::optional<QString> body = html();
  if (body && !body->isEmpty()) {
    const HtmlDocument doc = HtmlDocument::parse(*body);
    // body() is not callable on a const document, hence the cast; the tree is only read.
    const HtmlNode *bodyNode = const_cast<HtmlDocument &>(doc).body();
    QString text;
    if (bodyNode)
      appendReadableText(*bodyNode, text);
    // The Unicode option makes \s match the non-breaking space too, which mails often use for
    // padding.
    static const QRegularExpression blanks(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    text.replace(blanks, QStringLiteral("  "));
    qsizetype start = 0;
    while (start < text.size() && text[start] == u' ')
      ++start;
    text.remove(0, start);
    if (!text.isEmpty())
      return text;
  }
  if (d_->type == MailEntityType::microsoft)
    return d_->msMessage ? d_->msMessage->bodyPreview : std::nullopt;
  if (!d_->gmailMessage || !d_->gmailMessage->snippet)
    return std::nullopt;
  // Gmail delivers the snippet with HTML references in it; "&#39;" has to become an apostrophe
  // before it is shown as plain text.
  return decodeHtmlCharacterReferences(*d_->gmailMessage->snippet);
}

bool MailEntity::hasLabel(const QString &label) const {
  if (d_->type == MailEntityType::google)
    return d_->gmailMessage && listHas(d_->gmailMessage->labelIds, label);
  return d_->msMessage && listHas(d_->msMessage->labelIds, label);
}

bool MailEntity::ownHasLabel(const QString &label) const {
  return listHas(labelIds(), label);
}

// Looks only at the thread list, not at the mail's own message; callers that mean both ask
// ownHasLabel as well.
bool MailEntity::threadHasLabel(const QString &label) const {
  if (d_->type == MailEntityType::google) {
    if (d_->gmailThreads)
      for (const GmailMessage &m : *d_->gmailThreads)
        if (listHas(m.labelIds, label))
          return true;
    return false;
  }
  if (d_->msThreads)
    for (const OutlookMailMessage &m : *d_->msThreads)
      if (listHas(m.labelIds, label))
        return true;
  return false;
}

bool MailEntity::isSent() const {
  return ownHasLabel(QStringLiteral("SENT"));
}
bool MailEntity::isTrash() const {
  return ownHasLabel(QStringLiteral("TRASH"));
}
bool MailEntity::isSpam() const {
  return ownHasLabel(QStringLiteral("SPAM"));
}
bool MailEntity::isDraft() const {
  return ownHasLabel(QStringLiteral("DRAFT"));
}
// One starred message anywhere in the thread is enough; isUnread works the same way with UNREAD.
// The trash, spam and draft tests look at the own message only.
bool MailEntity::isPinned() const {
  return ownHasLabel(QStringLiteral("STARRED")) || threadHasLabel(QStringLiteral("STARRED"));
}
bool MailEntity::isUnread() const {
  return ownHasLabel(QStringLiteral("UNREAD")) || threadHasLabel(QStringLiteral("UNREAD"));
}
bool MailEntity::isArchive() const {
  const std::optional<QStringList> labels = labelIds();
  // Unknown labels mean "not archived", whereas a known but empty list means "archived".
  if (!labels)
    return false;
  // Being archived is the absence of three labels, so a mail that carries only SENT also counts.
  return !labels->contains(QStringLiteral("INBOX")) && !labels->contains(QStringLiteral("SPAM")) &&
         !labels->contains(QStringLiteral("TRASH"));
}

QString MailEntity::link() const {
  const QString host = d_->type == MailEntityType::microsoft ? QStringLiteral("outlook.office.com")
                                                             : QStringLiteral("mail.google.com");
  return QStringLiteral("https://") + host + QStringLiteral("/mail/u/0/#inbox/") + id().value_or(QString());
}

// Lists the files without loading any. Bytes come along only for Gmail files held in the message
// itself or in a composed mail's MIME text; the rest have unset data and are known by their id.
QList<MailFileEntity> MailEntity::getAttachments() const {
  QList<MailFileEntity> out;
  if (d_->type == MailEntityType::microsoft) {
    if (d_->msMessage && d_->msMessage->attachments)
      for (const GraphFileAttachment &a : *d_->msMessage->attachments)
        out.append(MailFileEntity{std::nullopt, a.name.value_or(QString()), a.id.value_or(QString()),
                                  a.contentId.value_or(QString()), a.contentType.value_or(QString())});
    return out;
  }
  // A mail composed here (a draft put aside) holds its files in its MIME text.
  if (const std::optional<MimeMessage> mime = locallyBuilt(d_->gmailMessage)) {
    for (const MimePart *part : mime->attachments())
      out.append(MailFileEntity{part->bytes, part->fileName, QStringLiteral("part-%1").arg(out.size()),
                                part->contentId, part->mediaType});
    return out;
  }
  // Only the parts below the payload are searched, not the payload itself.
  if (d_->gmailMessage && d_->gmailMessage->payload && d_->gmailMessage->payload->parts)
    addAttachments(*d_->gmailMessage->payload->parts, out);
  return out;
}

Json MailFetchResultEntity::toJson() const {
  Json out = Json::object();
  Json list = Json::array();
  for (const MailEntity &m : messages)
    list.push_back(m.toJson());
  out["messages"] = std::move(list);
  out["has_more"] = hasMore;
  putText(out, "next_page_token", nextPageToken);
  putBool(out, "has_recent", hasRecent);
  putBool(out, "is_rate_limited", isRateLimited);
  return out;
}

// The list of messages and has_more are required and throw JsonFormatError when missing or of
// another type; the other values may be absent. One mail that cannot be read fails the whole page.
MailFetchResultEntity MailFetchResultEntity::fromJson(const JsonView &json) {
  requireObject(json, "a mail page");
  MailFetchResultEntity page;
  const JsonView messages = json.member("messages");
  if (!messages.isList())
    throw JsonFormatError("\"messages\" must be a list");
  messages.forEach([&](const JsonView &e) { page.messages.append(MailEntity::fromJson(e)); });
  const JsonView more = json.member("has_more");
  if (!more.isBool())
    throw JsonFormatError("\"has_more\" must be a boolean");
  page.hasMore = more.boolean();
  page.nextPageToken = optText(json, "next_page_token");
  page.hasRecent = optBool(json, "has_recent");
  page.isRateLimited = optBool(json, "is_rate_limited");
  return page;
}

// Mails go in by the address of their shared record, not by content, which keeps hashing a long
// page cheap. Copies of a page hash alike, while the same page read twice from JSON does not. The
// order of the mails counts.
std::size_t qHash(const MailFetchResultEntity &page, std::size_t seed) {
  std::size_t h = ::qHash(page.messages.size(), seed);
  for (const MailEntity &m : page.messages)
    h = ::qHash(reinterpret_cast<quintptr>(&m.fields()), h);
  h = ::qHash(page.hasMore, h);
  // A text that stands for "no token" keeps that case apart from an empty token.
  h = ::qHash(page.nextPageToken.value_or(QStringLiteral("\x01")), h);
  // An unset flag goes in as 2, so it differs from both false (0) and true (1).
  h = ::qHash(page.hasRecent ? int(*page.hasRecent) : 2, h);
  return ::qHash(page.isRateLimited ? int(*page.isRateLimited) : 2, h);
}

} // namespace zarizo
