#include "support/local_world/world_seed.h"

#include "platform/crypto/salted_aes.h"
#include "support/local_world/local_world.h"

#include <QTimeZone>
#include <algorithm>

#include <random>

namespace zarizo::test {

namespace {

std::string s(const QString &text) {
  return text.toStdString();
}

// mt19937's output is fixed by the standard, unlike the distributions', so
// the same seed gives the same world with every standard library.
class Dice {
public:
  explicit Dice(quint32 seed) : engine_(seed) {}
  int below(int n) { return n <= 0 ? 0 : int(engine_() % quint32(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T, std::size_t N> const T &pick(const T (&list)[N]) { return list[below(int(N))]; }

private:
  std::mt19937 engine_;
};

struct Person {
  const char *name;
  const char *email;
};

const Person people[] = {
    {"Zoë Müller", "zoe.mueller@beispiel.test"},
    {"José Álvarez", "jose@ejemplo.test"},
    {"Åsa Öberg", "asa.oberg@exempel.test"},
    {"李雷", "li.lei@example.test"},
    {"Søren Kierkegård", "soren@eksempel.test"},
    {"Ngọc Anh Trần", "ngoc.anh@example.test"},
    {"Дмитрий Петров", "dmitry@primer.test"},
    {"Ayşe Yılmaz", "ayse@ornek.test"},
    {"Renée Dubois", "renee@exemple.test"},
    {"Mikko Järvinen", "mikko@esimerkki.test"},
    {"Anna Schmidt", "anna.schmidt@example.test"},
    {"Ben Carter", "ben.carter@example.test"},
    {"Priya Natarajan", "priya@example.test"},
    {"Tomás Ó Briain", "tomas@example.test"},
    {"Hana Suzuki 鈴木花", "hana@example.test"},
    {"The Daily Digest", "newsletter@digest.test"},
    {"Shop Deals", "deals@shop.test"},
    {"GitHub", "notifications@code.test"},
};

const char *subjects[] = {
    "Résumé review before Friday",
    "Café meetup next week?",
    "Quarterly numbers — draft for comments",
    "Urgent: contract signature needed ASAP",
    "Newsletter: the December sale is on",
    "Can you review the pull request?",
    "Meeting notes 会议记录",
    "Straße closure notice for Tuesday",
    "Invitation: team call on Thursday",
    "Your receipt #48213",
    "Trip to Kraków — itinerary",
    "Please send the slides today",
    "Подтверждение заказа",
    "Lunch? 🍜",
    "Re-planning the roadmap",
    "Invoice overdue",
    "Photos from the weekend",
    "Security alert for your account",
};

const char *phrases[] = {
    "Thanks for the quick turnaround on this.",
    "Could you take a look when you have a moment?",
    "I've attached the latest version for reference.",
    "Let me know if Thursday at 10:00 works for you.",
    "Grüße aus Berlin — the café was lovely.",
    "We need a decision by end of day, please.",
    "Here is the summary of what we agreed.",
    "No rush, but it would help to have this before the call.",
    "日本語のテキストも含まれています。",
    "The numbers look good, with one exception in row 14.",
};

QString b64url(const QByteArray &bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Json header(const char *name, const QString &value) {
  return Json{{"name", name}, {"value", s(value)}};
}

Json bodyPart(const QString &partId, const char *mime, const QByteArray &data) {
  return Json{{"partId", s(partId)},
              {"mimeType", mime},
              {"filename", ""},
              {"headers", Json::array({header("Content-Type", QString::fromLatin1(mime) +
                                                                  QStringLiteral("; charset=\"UTF-8\""))})},
              {"body", {{"size", data.size()}, {"data", s(b64url(data))}}}};
}

QString address(const Person &p) {
  return QStringLiteral("%1 <%2>").arg(QString::fromUtf8(p.name), QString::fromLatin1(p.email));
}

// A tiny PNG (one pixel) and a small PDF, the bytes of every seeded file.
const QByteArray pixelPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
const QByteArray smallPdf = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";

struct MailShape {
  bool html = false;
  bool attachment = false;
  bool inlineImage = false;
  bool remoteImage = false;
};

} // namespace

QByteArray worldFileBytes() {
  return pixelPng;
}

Json worldOtherContacts(quint32 seed) {
  Q_UNUSED(seed);
  Json list = Json::array();
  int i = 0;
  for (const Person &p : people)
    list.push_back({{"resourceName", s(QStringLiteral("otherContacts/c%1").arg(++i))},
                    {"names", Json::array({{{"displayName", p.name}}})},
                    {"emailAddresses", Json::array({{{"value", p.email}}})}});
  return Json{{"otherContacts", list}, {"nextSyncToken", "contacts-sync-1"}, {"totalSize", i}};
}

QDateTime worldEventStart(const Json &event) {
  if (!event.contains("start") || !event["start"].is_object())
    return QDateTime();
  const Json &start = event["start"];
  if (start.contains("dateTime") && start["dateTime"].is_string()) {
    QDateTime t =
        QDateTime::fromString(QString::fromStdString(start["dateTime"].get<std::string>()), Qt::ISODate);
    // Graph's dateTime has no offset; its zone is beside it (UTC here).
    if (t.isValid() && t.timeSpec() == Qt::LocalTime)
      t.setTimeZone(QTimeZone::utc());
    return t;
  }
  if (start.contains("date") && start["date"].is_string())
    return QDate::fromString(QString::fromStdString(start["date"].get<std::string>()), Qt::ISODate)
        .startOfDay(QTimeZone::utc());
  return QDateTime();
}

namespace {

// One Gmail message of a thread.
Json gmailMail(Dice &dice, const QString &id, const QString &threadId, int index, const QString &subject,
               const Person &from, const QStringList &labels, qint64 seconds,
               const QString &previousMessageId, const QString &references, FakeGmailAccount &account) {
  MailShape shape;
  shape.html = dice.chance(70);
  shape.attachment = dice.chance(15);
  shape.inlineImage = shape.html && dice.chance(8);
  shape.remoteImage = shape.html && dice.chance(20);
  const QDateTime date = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
  QString plain = QString::fromUtf8(dice.pick(phrases)) + u'\n' + QString::fromUtf8(dice.pick(phrases)) +
                  QStringLiteral("\n\n— ") + QString::fromUtf8(from.name);
  if (index > 0)
    plain += QStringLiteral("\n\nOn %1, %2 wrote:\n> %3")
                 .arg(date.addSecs(-3600).toString(Qt::RFC2822Date), QStringLiteral("World User"),
                      QString::fromUtf8(dice.pick(phrases)));
  QString htmlText =
      QStringLiteral("<div dir=\"ltr\"><p>%1</p>").arg(plain.section(u'\n', 0, 1).toHtmlEscaped());
  if (shape.remoteImage)
    htmlText += QStringLiteral("<p><img src=\"https://images.example.test/banner-%1.png\" alt=\"banner\" "
                               "width=\"600\"></p>")
                    .arg(index);
  if (shape.inlineImage)
    htmlText += QStringLiteral("<p><img src=\"cid:inline-%1\" alt=\"inline\"></p>").arg(id);
  if (index > 0)
    htmlText += QStringLiteral("<div class=\"gmail_quote\"><div class=\"gmail_attr\">On %1, World User "
                               "wrote:</div><blockquote class=\"gmail_quote\">%2</blockquote></div>")
                    .arg(date.addSecs(-3600).toString(Qt::RFC2822Date),
                         QString::fromUtf8(dice.pick(phrases)).toHtmlEscaped());
  htmlText += QStringLiteral("</div>");

  Json headers = Json::array();
  headers.push_back(header("From", address(from)));
  headers.push_back(
      header("To", QStringLiteral("World User <%1>").arg(QString::fromLatin1(LocalWorld::gmailAddress))));
  if (dice.chance(25))
    headers.push_back(header("Cc", address(dice.pick(people))));
  headers.push_back(header("Subject", index == 0 ? subject : QStringLiteral("Re: ") + subject));
  headers.push_back(header("Date", date.toString(Qt::RFC2822Date)));
  const QString messageId = QStringLiteral("<%1@mail.world.test>").arg(id);
  headers.push_back(header("Message-ID", messageId));
  if (!previousMessageId.isEmpty()) {
    headers.push_back(header("In-Reply-To", previousMessageId));
    headers.push_back(header("References", references));
  }
  headers.push_back(header("MIME-Version", QStringLiteral("1.0")));

  Json payload;
  Json textPart = bodyPart(QStringLiteral("0"), "text/plain", plain.toUtf8());
  if (!shape.html) {
    payload = textPart;
  } else {
    Json alternative = {
        {"partId", "0"},
        {"mimeType", "multipart/alternative"},
        {"filename", ""},
        {"headers", Json::array()},
        {"body", {{"size", 0}}},
        {"parts", Json::array({bodyPart(QStringLiteral("0.0"), "text/plain", plain.toUtf8()),
                               bodyPart(QStringLiteral("0.1"), "text/html", htmlText.toUtf8())})}};
    payload = alternative;
    if (shape.inlineImage) {
      const QString attachmentId = QStringLiteral("inl-") + id;
      account.attachmentData.insert(attachmentId, pixelPng);
      Json image = {
          {"partId", "1"},
          {"mimeType", "image/png"},
          {"filename", "pixel.png"},
          {"headers",
           Json::array({header("Content-Type", QStringLiteral("image/png; name=\"pixel.png\"")),
                        header("Content-Disposition", QStringLiteral("inline; filename=\"pixel.png\"")),
                        header("Content-ID", QStringLiteral("<inline-%1>").arg(id)),
                        header("X-Attachment-Id", QStringLiteral("inline-%1").arg(id))})},
          {"body", {{"attachmentId", s(attachmentId)}, {"size", pixelPng.size()}}}};
      payload = {{"partId", ""},          {"mimeType", "multipart/related"},
                 {"filename", ""},        {"headers", Json::array()},
                 {"body", {{"size", 0}}}, {"parts", Json::array({alternative, image})}};
    }
  }
  if (shape.attachment) {
    const QString attachmentId = QStringLiteral("att-") + id;
    account.attachmentData.insert(attachmentId, smallPdf);
    Json file = {{"partId", "9"},
                 {"mimeType", "application/pdf"},
                 {"filename", s(QStringLiteral("Bericht-%1 (überarbeitet).pdf").arg(index + 1))},
                 {"headers", Json::array({header("Content-Type", QStringLiteral("application/pdf")),
                                          header("Content-Disposition", QStringLiteral("attachment"))})},
                 {"body", {{"attachmentId", s(attachmentId)}, {"size", smallPdf.size()}}}};
    payload = {{"partId", ""},          {"mimeType", "multipart/mixed"},
               {"filename", ""},        {"headers", Json::array()},
               {"body", {{"size", 0}}}, {"parts", Json::array({payload, file})}};
  }
  Json contentType = header("Content-Type", QString::fromStdString(payload.value("mimeType", std::string())));
  headers.push_back(contentType);
  payload["partId"] = "";
  payload["headers"] = headers;

  Json message = Json::object();
  message["id"] = s(id);
  message["threadId"] = s(threadId);
  QStringList ids = labels;
  message["labelIds"] = Json::array();
  for (const QString &label : ids)
    message["labelIds"].push_back(s(label));
  message["snippet"] = s(plain.left(120).replace(u'\n', u' '));
  message["historyId"] = s(QString::number(account.historyId));
  message["internalDate"] = s(QString::number(seconds * 1000));
  message["payload"] = payload;
  message["sizeEstimate"] = 2000 + plain.size();
  return message;
}

Json graphMail(Dice &dice, const QString &id, const QString &conversationId, const QString &folderId,
               int index, const QString &subject, const Person &from, qint64 seconds) {
  const QString received = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(Qt::ISODate);
  Json message =
      FakeMailProviders::graphMessage(id, conversationId, folderId, dice.chance(70), dice.chance(8),
                                      index == 0 ? subject : QStringLiteral("RE: ") + subject, received);
  const bool html = dice.chance(75);
  QString content = QString::fromUtf8(dice.pick(phrases)) + u' ' + QString::fromUtf8(dice.pick(phrases));
  if (html) {
    QString body = QStringLiteral("<html><body><p>%1</p>").arg(content.toHtmlEscaped());
    if (dice.chance(20))
      body += QStringLiteral("<img src=\"https://cdn.example.test/promo-%1.jpg\">").arg(index);
    if (index > 0)
      body +=
          QStringLiteral("<hr><div id=\"divRplyFwdMsg\"><b>From:</b> World User<br><b>Sent:</b> earlier</div>"
                         "<blockquote>%1</blockquote>")
              .arg(QString::fromUtf8(dice.pick(phrases)).toHtmlEscaped());
    body += QStringLiteral("</body></html>");
    message["body"] = {{"contentType", "html"}, {"content", s(body)}};
  } else {
    message["body"] = {{"contentType", "text"}, {"content", s(content)}};
  }
  message["bodyPreview"] = s(content.left(120));
  message["from"] = {{"emailAddress", {{"name", from.name}, {"address", from.email}}}};
  message["sender"] = message["from"];
  message["toRecipients"] =
      Json::array({{{"emailAddress", {{"name", "World User"}, {"address", LocalWorld::outlookAddress}}}}});
  message["ccRecipients"] = Json::array();
  message["internetMessageId"] = s(QStringLiteral("<%1@outlook.world.test>").arg(id));
  const bool attachment = dice.chance(12);
  message["hasAttachments"] = attachment;
  if (attachment)
    message["attachments"] = Json::array({{{"@odata.type", "#microsoft.graph.fileAttachment"},
                                           {"id", s(QStringLiteral("att-") + id)},
                                           {"name", "Angebot für Zoë.pdf"},
                                           {"contentType", "application/pdf"},
                                           {"size", smallPdf.size()},
                                           {"isInline", false},
                                           {"contentBytes", s(QString::fromLatin1(smallPdf.toBase64()))}}});
  return message;
}

const char *zones[] = {"Europe/Berlin", "America/New_York", "Asia/Tokyo",
                       "UTC",           "Australia/Sydney", "Europe/London"};

QString isoIn(const QDateTime &utc, const char *zone) {
  return utc.toTimeZone(QTimeZone(zone)).toString(Qt::ISODate);
}

Json googleEvent(Dice &dice, int i, const QString &calendarId, const QDateTime &start, bool allDay,
                 bool repeats, int minutes) {
  const char *zone = dice.pick(zones);
  Json event = Json::object();
  event["kind"] = "calendar#event";
  event["id"] = s(QStringLiteral("wgev%1").arg(i, 4, 10, QLatin1Char('0')));
  event["status"] = "confirmed";
  event["summary"] = s(QString::fromUtf8(dice.pick(subjects)).section(u':', -1).trimmed());
  event["description"] = s(QString::fromUtf8(dice.pick(phrases)));
  event["created"] = "2025-01-01T00:00:00.000Z";
  event["updated"] = "2025-01-01T00:00:00.000Z";
  event["etag"] = s(QStringLiteral("\"%1\"").arg(i));
  event["iCalUID"] = s(QStringLiteral("wgev%1@google.com").arg(i));
  event["sequence"] = 0;
  event["htmlLink"] = "https://calendar.example.test/event";
  event["x-calendar"] = s(calendarId);
  event["organizer"] = {{"email", s(calendarId)},
                        {"self", calendarId == QLatin1String(LocalWorld::gmailAddress)}};
  event["creator"] = {{"email", LocalWorld::gmailAddress}, {"self", true}};
  if (allDay) {
    event["start"] = {{"date", s(start.date().toString(Qt::ISODate))}};
    event["end"] = {{"date", s(start.date().addDays(1 + dice.below(2)).toString(Qt::ISODate))}};
    event["transparency"] = "transparent";
  } else {
    event["start"] = {{"dateTime", s(isoIn(start, zone))}, {"timeZone", zone}};
    event["end"] = {{"dateTime", s(isoIn(start.addSecs(minutes * 60), zone))}, {"timeZone", zone}};
  }
  if (repeats) {
    // Weekly on the start's own day (in its zone), so that the first start
    // is the first occurrence and the exceptions fall on occurrences.
    const char *days[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    (void)dice.below(5);
    const int weekday = start.toTimeZone(QTimeZone(zone)).date().dayOfWeek();
    event["recurrence"] = Json::array({s(QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=%1;COUNT=%2")
                                             .arg(QString::fromLatin1(days[weekday - 1]))
                                             .arg(10 + dice.below(30)))});
  }
  if (dice.chance(55)) {
    Json attendees = Json::array();
    attendees.push_back(
        {{"email", LocalWorld::gmailAddress}, {"self", true}, {"responseStatus", "accepted"}});
    const char *responses[] = {"accepted", "declined", "tentative", "needsAction"};
    for (int g = 0, n = 1 + dice.below(4); g < n; ++g) {
      const Person &p = dice.pick(people);
      attendees.push_back(
          {{"email", p.email}, {"displayName", p.name}, {"responseStatus", dice.pick(responses)}});
    }
    event["attendees"] = attendees;
  }
  if (dice.chance(35)) {
    const QString code = QStringLiteral("wld-%1-xyz").arg(i, 4, 10, QLatin1Char('0'));
    event["hangoutLink"] = s(QStringLiteral("https://meet.google.com/") + code);
    event["conferenceData"] = {
        {"entryPoints", Json::array({{{"entryPointType", "video"},
                                      {"uri", s(QStringLiteral("https://meet.google.com/") + code)},
                                      {"label", s(QStringLiteral("meet.google.com/") + code)}}})},
        {"conferenceSolution", {{"key", {{"type", "hangoutsMeet"}}}, {"name", "Google Meet"}}},
        {"conferenceId", s(code)}};
  }
  if (dice.chance(30))
    event["location"] = "Café Einstein, Unter den Linden 42, Berlin";
  return event;
}

Json graphEvent(Dice &dice, int i, const QString &calendarId, const QDateTime &start, bool allDay,
                bool repeats, int minutes) {
  const char *zone = dice.pick(zones);
  Json event = Json::object();
  event["id"] = s(QStringLiteral("AAMkWorldEv%1").arg(i, 4, 10, QLatin1Char('0')));
  event["x-calendar"] = s(calendarId);
  event["subject"] = s(QString::fromUtf8(dice.pick(subjects)).section(u':', -1).trimmed());
  event["bodyPreview"] = s(QString::fromUtf8(dice.pick(phrases)));
  event["body"] = {
      {"contentType", "html"},
      {"content", s(QStringLiteral("<p>%1</p>").arg(QString::fromUtf8(dice.pick(phrases)).toHtmlEscaped()))}};
  event["isAllDay"] = allDay;
  event["isCancelled"] = false;
  event["isOrganizer"] = true;
  event["showAs"] = "busy";
  event["createdDateTime"] = "2025-01-01T00:00:00Z";
  event["lastModifiedDateTime"] = "2025-01-01T00:00:00Z";
  event["changeKey"] = s(QString::number(i));
  event["webLink"] = "https://outlook.example.test/event";
  event["organizer"] = {{"emailAddress", {{"name", "World User"}, {"address", LocalWorld::outlookAddress}}}};
  if (allDay) {
    const QDate day = start.date();
    event["start"] = {{"dateTime", s(day.toString(Qt::ISODate) + QStringLiteral("T00:00:00.0000000"))},
                      {"timeZone", "UTC"}};
    event["end"] = {
        {"dateTime", s(day.addDays(1).toString(Qt::ISODate) + QStringLiteral("T00:00:00.0000000"))},
        {"timeZone", "UTC"}};
  } else {
    event["start"] = {{"dateTime", s(start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")))},
                      {"timeZone", "UTC"}};
    event["end"] = {
        {"dateTime", s(start.addSecs(minutes * 60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")))},
        {"timeZone", "UTC"}};
    event["originalStartTimeZone"] = zone;
    event["originalEndTimeZone"] = zone;
  }
  event["type"] = repeats ? "seriesMaster" : "singleInstance";
  if (repeats) {
    // On the start's own day: the first start is the first occurrence.
    const char *days[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    (void)dice.below(5);
    event["recurrence"] = {{"pattern",
                            {{"type", "weekly"},
                             {"interval", 1},
                             {"daysOfWeek", Json::array({days[start.date().dayOfWeek() - 1]})},
                             {"firstDayOfWeek", "sunday"}}},
                           {"range",
                            {{"type", "numbered"},
                             {"startDate", s(start.date().toString(Qt::ISODate))},
                             {"numberOfOccurrences", 10 + dice.below(20)},
                             {"recurrenceTimeZone", "UTC"}}}};
  } else {
    event["recurrence"] = nullptr;
  }
  Json attendees = Json::array();
  if (dice.chance(50)) {
    const char *responses[] = {"accepted", "declined", "tentativelyAccepted", "none"};
    for (int g = 0, n = 1 + dice.below(4); g < n; ++g) {
      const Person &p = dice.pick(people);
      attendees.push_back({{"type", "required"},
                           {"status", {{"response", dice.pick(responses)}, {"time", "0001-01-01T00:00:00Z"}}},
                           {"emailAddress", {{"name", p.name}, {"address", p.email}}}});
    }
  }
  event["attendees"] = attendees;
  const bool online = dice.chance(40);
  event["isOnlineMeeting"] = online;
  event["onlineMeetingProvider"] = online ? "teamsForBusiness" : "unknown";
  event["onlineMeeting"] =
      online ? Json{{"joinUrl", s(QStringLiteral("https://teams.example.test/l/meetup-join/%1").arg(i))}}
             : Json(nullptr);
  event["location"] = {{"displayName", dice.chance(30) ? "Konferenzraum Süd" : ""}};
  return event;
}

} // namespace

Json worldLiveMail(quint32 seed, int n) {
  Dice dice(seed * 7919u + quint32(n));
  FakeGmailAccount scratch;
  const QString id = QStringLiteral("live%1").arg(n, 6, 10, QLatin1Char('0'));
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  return gmailMail(dice, id, id, 0,
                   QStringLiteral("Live mail %1: %2").arg(n).arg(QString::fromUtf8(dice.pick(subjects))),
                   dice.pick(people), {QStringLiteral("INBOX"), QStringLiteral("UNREAD")}, now, QString(),
                   QString(), scratch);
}

Json worldLiveOutlookMail(quint32 seed, int n) {
  Dice dice(seed * 104729u + quint32(n));
  const QString id = QStringLiteral("AAMkLive%1").arg(n, 6, 10, QLatin1Char('0'));
  Json message = graphMail(
      dice, id, QStringLiteral("AAQkLive%1").arg(n, 6, 10, QLatin1Char('0')), QStringLiteral("id-inbox"), 0,
      QStringLiteral("Live Outlook mail %1: %2").arg(n).arg(QString::fromUtf8(dice.pick(subjects))),
      dice.pick(people), QDateTime::currentSecsSinceEpoch());
  message["isRead"] = false;
  return message;
}

WorldSeed makeWorldSeed(quint32 seed, const LocalWorldOptions &options) {
  Dice dice(seed);
  WorldSeed out;
  // The world is laid around today, so its "now" always has something in it.
  const QDateTime now = options.now.isValid() ? options.now.toUTC() : QDateTime::currentDateTimeUtc();
  const qint64 nowS = QDateTime(now.date(), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();

  // --- Gmail ---
  FakeGmailAccount &gmail = out.gmail;
  for (const char *label :
       {"INBOX", "SENT", "DRAFT", "STARRED", "IMPORTANT", "UNREAD", "TRASH", "SPAM", "CATEGORY_PERSONAL",
        "CATEGORY_SOCIAL", "CATEGORY_PROMOTIONS", "CATEGORY_UPDATES"})
    gmail.labels << FakeMailProviders::gmailLabel(QString::fromLatin1(label), QString::fromLatin1(label),
                                                  QStringLiteral("system"));
  const char *userLabels[] = {"Work", "Family", "Receipts", "Travel/2026", "Ärger & Co"};
  for (int i = 0; i < 5; ++i)
    gmail.labels << FakeMailProviders::gmailLabel(QStringLiteral("Label_%1").arg(i + 1),
                                                  QString::fromUtf8(userLabels[i]));
  gmail.sendAs << Json{{"sendAsEmail", LocalWorld::gmailAddress},
                       {"displayName", "World User"},
                       {"isPrimary", true},
                       {"isDefault", true}};
  gmail.historyId = 5000;

  // --- Outlook ---
  out.outlook = FakeMailProviders::graphMailbox();
  out.outlook.pageSize = 50;
  const char *graphFolders[] = {"id-inbox",     "id-inbox",        "id-inbox",    "id-archive",
                                "id-sentitems", "id-deleteditems", "id-junkemail"};

  const int gmailThreads = options.mailThreads * 6 / 10;
  int mails = 0;
  for (int t = 0; t < options.mailThreads; ++t) {
    const bool google = t < gmailThreads;
    const int size = 1 + dice.below(4);
    const QString subject = QString::fromUtf8(dice.pick(subjects));
    const Person &from = dice.pick(people);
    const qint64 threadStart = nowS - qint64(t) * 3600 * 5 - dice.below(3600);
    if (google) {
      const QString threadId = QStringLiteral("t%1").arg(t, 5, 16, QLatin1Char('0'));
      QStringList labels;
      const int where = dice.below(20);
      if (where < 12)
        labels << QStringLiteral("INBOX");
      else if (where < 14)
        labels << QStringLiteral("SENT");
      else if (where == 14)
        labels << QStringLiteral("TRASH");
      else if (where == 15)
        labels << QStringLiteral("SPAM");
      if (where >= 16)
        labels << QStringLiteral("Label_%1").arg(1 + dice.below(5));
      if (dice.chance(30))
        labels << QStringLiteral("UNREAD");
      if (dice.chance(8))
        labels << QStringLiteral("STARRED");
      labels << (dice.chance(25) ? QStringLiteral("CATEGORY_PROMOTIONS")
                                 : QStringLiteral("CATEGORY_PERSONAL"));
      QString previous;
      QString references;
      for (int m = 0; m < size; ++m) {
        const QString id = QStringLiteral("%1m%2").arg(threadId).arg(m);
        Json message = gmailMail(dice, id, threadId, m, subject, m % 2 == 0 ? from : people[0], labels,
                                 threadStart + m * 1800, previous, references, gmail);
        previous = QStringLiteral("<%1@mail.world.test>").arg(id);
        references = references.isEmpty() ? previous : references + u' ' + previous;
        gmail.messages << message;
        ++mails;
      }
    } else {
      const QString conversation = QStringLiteral("AAQkConv%1").arg(t, 5, 10, QLatin1Char('0'));
      const QString folder = QString::fromLatin1(dice.pick(graphFolders));
      for (int m = 0; m < size; ++m) {
        out.outlook.messages << graphMail(dice, QStringLiteral("AAMkMsg%1x%2").arg(t).arg(m), conversation,
                                          folder, m, subject, dice.pick(people), threadStart + m * 1800);
        ++mails;
      }
    }
  }
  Q_UNUSED(mails);
  // The counters the providers give with a label or folder count its mails,
  // as Gmail's and Graph's do; Gmail's count them again at each read, so a
  // mail read, labelled or added later is counted too.
  gmail.countedLabels = true;
  for (Json &label : gmail.labels) {
    const std::string id = label.value("id", std::string());
    int total = 0, unread = 0;
    for (const Json &message : gmail.messages) {
      const Json &ids = message["labelIds"];
      const auto has = [&](const std::string &wanted) {
        return std::any_of(ids.begin(), ids.end(),
                           [&](const Json &v) { return v.get<std::string>() == wanted; });
      };
      if (has(id)) {
        ++total;
        unread += has("UNREAD") ? 1 : 0;
      }
    }
    label["messagesTotal"] = total;
    label["messagesUnread"] = unread;
  }
  for (Json &folder : out.outlook.folders) {
    const std::string id = folder.value("id", std::string());
    int total = 0, unread = 0;
    for (const Json &message : out.outlook.messages)
      if (message.value("parentFolderId", std::string()) == id) {
        ++total;
        unread += message.value("isRead", true) ? 0 : 1;
      }
    folder["totalItemCount"] = total;
    folder["unreadItemCount"] = unread;
  }

  // --- calendars ---
  const QString primary = QString::fromLatin1(LocalWorld::gmailAddress);
  out.googleCalendars[primary] = Json{{"kind", "calendar#calendarListEntry"},
                                      {"id", s(primary)},
                                      {"summary", s(primary)},
                                      {"timeZone", "Europe/Berlin"},
                                      {"primary", true},
                                      {"accessRole", "owner"},
                                      {"backgroundColor", "#039be5"},
                                      {"foregroundColor", "#ffffff"},
                                      {"selected", true}};
  out.googleCalendars[QStringLiteral("team@group.calendar.google.com")] =
      Json{{"kind", "calendar#calendarListEntry"},
           {"id", "team@group.calendar.google.com"},
           {"summary", "Team Kalender"},
           {"timeZone", "America/New_York"},
           {"accessRole", "writer"},
           {"backgroundColor", "#33b679"},
           {"foregroundColor", "#ffffff"},
           {"selected", true}};
  out.googleCalendars[QStringLiteral("holidays@group.calendar.google.com")] =
      Json{{"kind", "calendar#calendarListEntry"},
           {"id", "holidays@group.calendar.google.com"},
           {"summary", "Holidays"},
           {"timeZone", "UTC"},
           {"accessRole", "reader"},
           {"backgroundColor", "#e67c73"},
           {"foregroundColor", "#ffffff"},
           {"selected", true}};
  out.graphCalendars[QStringLiteral("AAMkCalMain")] =
      Json{{"id", "AAMkCalMain"},
           {"name", "Calendar"},
           {"color", "auto"},
           {"hexColor", "#0078d4"},
           {"changeKey", "DwAAABYAAAA1"},
           {"isDefaultCalendar", true},
           {"canEdit", true},
           {"canShare", true},
           {"canViewPrivateItems", true},
           {"isTallyingResponses", true},
           {"isRemovable", false},
           {"owner", {{"name", "World User"}, {"address", LocalWorld::outlookAddress}}}};
  out.graphCalendars[QStringLiteral("AAMkCalFamily")] =
      Json{{"id", "AAMkCalFamily"},
           {"name", "Familie"},
           {"color", "lightGreen"},
           {"hexColor", "#5fbe7d"},
           {"changeKey", "DwAAABYAAAA2"},
           {"isDefaultCalendar", false},
           {"canEdit", true},
           {"canShare", true},
           {"canViewPrivateItems", true},
           {"isTallyingResponses", true},
           {"isRemovable", true},
           {"owner", {{"name", "World User"}, {"address", LocalWorld::outlookAddress}}}};

  const QStringList googleIds{primary, QStringLiteral("team@group.calendar.google.com"),
                              QStringLiteral("holidays@group.calendar.google.com")};
  const QStringList graphIds{QStringLiteral("AAMkCalMain"), QStringLiteral("AAMkCalFamily")};
  const int googleEvents = options.events * 6 / 10;
  const QDateTime yearStart = QDateTime(now.date().addDays(-182), QTime(0, 0), QTimeZone::utc());
  for (int i = 0; i < options.events; ++i) {
    const QDateTime start = yearStart.addSecs(qint64(i) * (365LL * 24 * 3600 / std::max(1, options.events)))
                                .addSecs(qint64(dice.below(10)) * 3600 + 8 * 3600);
    const QDateTime rounded =
        QDateTime::fromSecsSinceEpoch(start.toSecsSinceEpoch() / 1800 * 1800, QTimeZone::utc());
    const bool allDay = dice.chance(12);
    const bool repeats = !allDay && dice.chance(10);
    const int minutes = 30 * (1 + dice.below(4));
    if (i < googleEvents) {
      const QString calendarId = i % 3 == 2 ? googleIds[1] : (i % 17 == 0 ? googleIds[2] : googleIds[0]);
      Json event =
          googleEvent(dice, i, calendarId, rounded, allDay || calendarId == googleIds[2], repeats, minutes);
      out.googleEvents << event;
      if (repeats) {
        // One occurrence moved and one cancelled: the series' exceptions.
        // A week (two) later on the series' own clock, across a change of
        // summer time too.
        const QTimeZone zone(QByteArray::fromStdString(event["start"].value("timeZone", std::string("UTC"))));
        const QDateTime second = rounded.toTimeZone(zone).addDays(7).toUTC();
        Json moved = event;
        moved.erase("recurrence");
        moved["id"] = s(QString::fromStdString(event["id"].get<std::string>()) + QStringLiteral("_") +
                        second.toString(QStringLiteral("yyyyMMddTHHmmssZ")));
        moved["recurringEventId"] = event["id"];
        moved["originalStartTime"] = event["start"];
        moved["originalStartTime"]["dateTime"] = s(isoIn(second, "UTC"));
        moved["start"] = {{"dateTime", s(isoIn(second.addSecs(3600), "UTC"))}, {"timeZone", "UTC"}};
        moved["end"] = {{"dateTime", s(isoIn(second.addSecs(3600 + minutes * 60), "UTC"))},
                        {"timeZone", "UTC"}};
        moved["summary"] =
            s(QString::fromStdString(event["summary"].get<std::string>()) + QStringLiteral(" (moved)"));
        out.googleEvents << moved;
        const QDateTime third = rounded.toTimeZone(zone).addDays(14).toUTC();
        Json cancelled = {{"kind", "calendar#event"},
                          {"id", s(QString::fromStdString(event["id"].get<std::string>()) +
                                   QStringLiteral("_") + third.toString(QStringLiteral("yyyyMMddTHHmmssZ")))},
                          {"status", "cancelled"},
                          {"recurringEventId", event["id"]},
                          {"originalStartTime", {{"dateTime", s(isoIn(third, "UTC"))}, {"timeZone", "UTC"}}},
                          {"x-calendar", event["x-calendar"]}};
        out.googleEvents << cancelled;
      }
    } else {
      const QString calendarId = graphIds[i % 4 == 0 ? 1 : 0];
      Json event = graphEvent(dice, i, calendarId, rounded, allDay, repeats, minutes);
      out.graphEvents << event;
      if (repeats) {
        Json exception = event;
        exception["id"] = s(QString::fromStdString(event["id"].get<std::string>()) + QStringLiteral("x1"));
        exception["type"] = "exception";
        exception["seriesMasterId"] = event["id"];
        exception["recurrence"] = nullptr;
        // The second occurrence, an hour later.
        exception["originalStart"] = s(rounded.addDays(7).toString(Qt::ISODate));
        const QDateTime second = rounded.addDays(7).addSecs(3600);
        exception["start"] = {{"dateTime", s(second.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")))},
                              {"timeZone", "UTC"}};
        exception["end"] = {
            {"dateTime",
             s(second.addSecs(minutes * 60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")))},
            {"timeZone", "UTC"}};
        out.graphEvents << exception;
      }
    }
  }

  // --- Slack ---
  const char *memberNames[][2] = {{"U0ME", "World User"},          {"U0ANNA", "Anna Schmidt"},
                                  {"U0BEN", "Ben Carter"},         {"U0ZOE", "Zoë Müller"},
                                  {"U0JOSE", "José Álvarez"},      {"U0LI", "李雷"},
                                  {"U0SOREN", "Søren Kierkegård"}, {"U0PRIYA", "Priya Natarajan"},
                                  {"U0DMITRY", "Дмитрий Петров"},  {"U0AYSE", "Ayşe Yılmaz"}};
  for (const auto &m : memberNames) {
    const QString name = QString::fromUtf8(m[1]);
    out.slackMembers.push_back(
        {{"id", m[0]},
         {"team_id", LocalWorld::slackTeam},
         {"name", s(name.toLower().replace(u' ', u'.'))},
         {"real_name", s(name)},
         {"deleted", false},
         {"is_bot", false},
         {"profile",
          {{"display_name", s(name.section(u' ', 0, 0))},
           {"real_name", s(name)},
           {"image_72", ""},
           {"email", s(name.section(u' ', 0, 0).toLower() + QStringLiteral("@world.test"))}}}});
  }
  out.slackMembers.push_back(
      {{"id", "U0BOT"},
       {"team_id", LocalWorld::slackTeam},
       {"name", "deploybot"},
       {"real_name", "Deploy Bot"},
       {"deleted", false},
       {"is_bot", true},
       {"profile", {{"display_name", "Deploy Bot"}, {"real_name", "Deploy Bot"}, {"bot_id", "B0BOT"}}}});
  const char *channelNames[] = {"general", "random",    "engineering", "design",    "café-talk", "releases",
                                "support", "marketing", "ops-alerts",  "book-club", "travel",    "lunch"};
  const int channels = options.channels;
  for (int c = 0; c < channels; ++c) {
    Json conversation = Json::object();
    QString id;
    if (c < channels * 6 / 10) {
      id = QStringLiteral("C0WORLD%1").arg(c, 2, 10, QLatin1Char('0'));
      conversation = {
          {"id", s(id)},
          {"name", s(QString::fromUtf8(channelNames[c % 12]) + (c >= 12 ? QString::number(c) : QString()))},
          {"is_channel", true},
          {"is_private", false},
          {"is_im", false},
          {"is_mpim", false},
          {"is_member", true},
          {"created", 1700000000 + c},
          {"topic", {{"value", "Où est la bibliothèque?"}}},
          {"purpose", {{"value", "Talk about things"}}},
          {"num_members", 10}};
    } else if (c < channels * 9 / 10) {
      id = QStringLiteral("D0WORLD%1").arg(c, 2, 10, QLatin1Char('0'));
      conversation = {{"id", s(id)},
                      {"is_im", true},
                      {"is_channel", false},
                      {"is_private", true},
                      {"is_mpim", false},
                      {"user", memberNames[1 + c % 9][0]},
                      {"created", 1700000000 + c},
                      {"is_open", true}};
    } else {
      id = QStringLiteral("G0WORLD%1").arg(c, 2, 10, QLatin1Char('0'));
      conversation = {{"id", s(id)},         {"name", s(QStringLiteral("mpdm-world--anna--ben-%1").arg(c))},
                      {"is_mpim", true},     {"is_im", false},
                      {"is_channel", false}, {"is_private", true},
                      {"is_member", true},   {"created", 1700000000 + c}};
    }
    out.slackConversations.push_back(conversation);
    std::vector<QString> members;
    for (const auto &m : memberNames)
      members.push_back(QString::fromLatin1(m[0]));
    out.slackChannelMembers[id] = members;
    std::vector<Json> &history = out.slackHistory[id];
    const qint64 first = nowS - qint64(options.messagesPerChannel) * 1200;
    QString parentTs;
    int replies = 0;
    for (int m = 0; m < options.messagesPerChannel; ++m) {
      const QString ts = QStringLiteral("%1.%2").arg(first + m * 1200 + c).arg(m, 6, 10, QLatin1Char('0'));
      const int who = conversation.value("is_im", false) ? (m % 2 == 0 ? 0 : 1 + c % 9) : dice.below(10);
      QString textBody = QString::fromUtf8(dice.pick(phrases));
      if (dice.chance(10))
        textBody = QStringLiteral("<@U0ME> ") + textBody;
      if (dice.chance(8))
        textBody += QStringLiteral(" *wichtig* _bitte_ `code` ~alt~");
      const bool inThread = !parentTs.isEmpty() && replies > 0;
      Json message = fakeSlackMessage(ts, textBody, QString::fromLatin1(memberNames[who][0]),
                                      inThread ? std::optional<QString>(parentTs) : std::nullopt);
      message["team"] = LocalWorld::slackTeam;
      if (dice.chance(5)) {
        message = {
            {"type", "message"}, {"subtype", "bot_message"},
            {"bot_id", "B0BOT"}, {"username", "Deploy Bot"},
            {"ts", s(ts)},       {"text", s(QStringLiteral("Deployed build #%1 to staging ✅").arg(m))}};
      }
      if (dice.chance(12)) {
        const char *emoji[] = {"thumbsup", "eyes", "tada", "heart", "joy"};
        message["reactions"] = Json::array(
            {{{"name", dice.pick(emoji)}, {"users", Json::array({"U0ANNA", "U0BEN"})}, {"count", 2}}});
      }
      if (dice.chance(6))
        message["edited"] = {{"user", message.value("user", std::string("U0ME"))}, {"ts", s(ts)}};
      if (dice.chance(4)) {
        const QString fileId = QStringLiteral("F0W%1x%2").arg(c).arg(m);
        message["files"] =
            Json::array({{{"id", s(fileId)},
                          {"name", "Übersicht.png"},
                          {"title", "Übersicht.png"},
                          {"mimetype", "image/png"},
                          {"filetype", "png"},
                          {"size", pixelPng.size()},
                          {"original_w", 1},
                          {"original_h", 1},
                          {"url_private", s(QStringLiteral("/files-pri/%1/overview.png").arg(fileId))}}});
      }
      if (inThread) {
        --replies;
      } else if (m % 15 == 3) {
        // A thread parent; its replies follow.
        parentTs = ts;
        replies = 2 + dice.below(3);
        message["thread_ts"] = s(ts);
        message["reply_count"] = replies;
        message["reply_users"] = Json::array({"U0ANNA", "U0BEN"});
        message["latest_reply"] = s(ts);
      }
      history.push_back(message);
    }
  }

  // --- tasks ---
  const QString key = options.encryptionKey;
  const char *colors[] = {"#3f51b5", "#e67c73", "#33b679", "#f6bf26", "#8e24aa", "#039be5"};
  const char *taskTitles[] = {
      "Renew passport",     "Write the Q3 report",   "Buy groceries for the café", "Call the bank",
      "Übersetzung prüfen", "Plan the team offsite", "Pay the electricity bill",   "Review José's draft",
      "予約を確認する",     "Water the plants",      "Back up the laptop",         "Stretch for ten minutes"};
  const char *rules[] = {"RRULE:FREQ=DAILY", "RRULE:FREQ=WEEKLY;BYDAY=MO", "RRULE:FREQ=WEEKLY;BYDAY=TU,TH",
                         "RRULE:FREQ=MONTHLY;BYMONTHDAY=1", "RRULE:FREQ=DAILY;COUNT=10"};
  for (int i = 0; i < options.tasks; ++i) {
    Json task = Json::object();
    task["id"] = s(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
    const QString title = QString::fromUtf8(dice.pick(taskTitles)) + QStringLiteral(" #%1").arg(i + 1);
    task["title"] = s(Utils::encryptSaltedAes(title, key));
    task["description"] = dice.chance(40)
                              ? Json(s(Utils::encryptSaltedAes(QString::fromUtf8(dice.pick(phrases)), key)))
                              : Json(nullptr);
    const QDateTime day =
        QDateTime(now.date().addDays(dice.below(40) - 15), QTime(9 + dice.below(8), 0), QTimeZone::utc());
    const bool allDay = dice.chance(35);
    const QDateTime noon = QDateTime::fromSecsSinceEpoch(nowS, QTimeZone::utc());
    task["created_at"] = s(noon.addDays(-30).toString(Qt::ISODateWithMs));
    task["updated_at"] = s(noon.addDays(-1).toString(Qt::ISODateWithMs));
    const QDateTime start = allDay ? QDateTime(day.date(), QTime(0, 0), QTimeZone::utc()) : day;
    const QDateTime end = allDay ? start.addDays(1) : day.addSecs(1800);
    task["start_at"] = s(start.toString(Qt::ISODateWithMs));
    task["end_at"] = s(end.toString(Qt::ISODateWithMs));
    task["is_all_day"] = allDay;
    const char *rule = i % 8 == 0 ? dice.pick(rules) : nullptr;
    task["rrule"] = rule ? Json(rule) : Json(nullptr);
    // As the app's writes fill it: the end of a one-off task, the last
    // start of a counted series, the year 3000 for an open one. The home
    // calendar asks for the rows by it.
    QDateTime recurrenceEnd = end;
    if (rule)
      recurrenceEnd = QString::fromLatin1(rule).contains(QLatin1String("COUNT=10"))
                          ? start.addDays(9)
                          : QDateTime(QDate(3000, 1, 1), QTime(0, 0), QTimeZone::utc());
    task["recurrence_end_at"] = s(recurrenceEnd.toString(Qt::ISODateWithMs));
    task["status"] = dice.chance(25) && i % 8 != 0 ? "done" : "none";
    task["background_color"] = dice.pick(colors);
    task["linked_mails"] = Json::array();
    task["linked_messages"] = Json::array();
    task["excluded_recurrence_date"] = Json::array();
    task["edited_recurrence_task_ids"] = Json::array();
    out.tasks.push_back(task);
  }
  return out;
}

void WorldSeed::applySlack(FakeSlackWorkspace &ws) const {
  ws.userId = QStringLiteral("U0ME");
  ws.userName = QStringLiteral("world.user");
  ws.team = Json{{"id", LocalWorld::slackTeam},
                 {"name", "Weltladen Workspace"},
                 {"domain", "world-team"},
                 {"icon", {{"image_68", ""}, {"image_default", true}}}};
  ws.profile = Json{{"display_name", "World"}, {"real_name", "World User"}, {"email", LocalWorld::userEmail}};
  ws.members = slackMembers;
  ws.conversations = slackConversations;
  ws.conversationMembers = slackChannelMembers;
  ws.history = slackHistory;
  ws.emoji = Json{{"partyparrot", "https://emoji.example.test/partyparrot.gif"}};
  ws.groups.push_back({{"id", "S0DEVS"},
                       {"handle", "devs"},
                       {"name", "Developers"},
                       {"users", Json::array({"U0ANNA", "U0BEN"})}});
}

} // namespace zarizo::test
