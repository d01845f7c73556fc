#include "features/mail/presentation/compose/mail_compose_rules.h"

#include "features/auth/domain/mail_signature_entity.h"
#include "features/preference/domain/o_auth_entity.h"
#include "platform/web/html_dom.h"
#include "platform/web/html_sanitizer.h"

#include <QMimeDatabase>
#include <QSize>

#include <algorithm>
#include <cstring>

namespace zarizo {
namespace {

// The sanitizer's rules, keeping what the compose window itself relies on.
class EditorBodyFilter : public HtmlBodyFilter {
public:
  Action filter(HtmlNode &element) const override {
    const std::optional<QString> id = element.attribute(QStringLiteral("id"));
    std::optional<QString> fileName;
    if (element.isElement(QStringLiteral("img")))
      fileName = element.attribute(QStringLiteral("data-filename"));
    const Action action = HtmlSanitizer::bodyFilter().filter(element);
    if (action == Action::keep) {
      if (id == QLatin1String(signatureElementId))
        element.setAttribute(QStringLiteral("id"), *id);
      if (fileName)
        element.setAttribute(QStringLiteral("data-filename"), *fileName);
    }
    return action;
  }
};

bool isBlank(QChar c) {
  return c.isSpace();
}

MailEntityType typeOf(OAuthType type) {
  return type == OAuthType::microsoft ? MailEntityType::microsoft : MailEntityType::google;
}

bool isMailType(OAuthType type) {
  return type == OAuthType::google || type == OAuthType::microsoft;
}

MimeAddress addressOf(const MailUserEntity &user) {
  MimeAddress a;
  a.address = user.address;
  if (user.name && !user.name->isEmpty())
    a.name = user.name;
  return a;
}

mime::OutgoingFile fileOf(const MailComposeFile &file) {
  return {file.name, file.mimeType, file.cid, file.data};
}

} // namespace

QString editorSafeHtml(const QString &html) {
  if (html.isEmpty())
    return html;
  static const EditorBodyFilter filter;
  HtmlDocument doc = HtmlDocument::parse(html, filter);
  HtmlNode *body = doc.body();
  return body ? serializeChildren(*body) : QString();
}

std::optional<QString> signatureBlock(const QList<MailSignatureEntity> &signatures,
                                      std::optional<int> number) {
  if (!number)
    return std::nullopt;
  for (const MailSignatureEntity &s : signatures)
    if (s.number == *number)
      return QStringLiteral("<br><br><div id=\"%1\">%2</div>")
          .arg(QLatin1String(signatureElementId), editorSafeHtml(s.signature));
  return std::nullopt;
}

QString composeInitialHtml(const QString &bodyHtml, const std::optional<QString> &signature,
                           const std::vector<MailComposeFile> &inlineImages) {
  QString html = bodyHtml;
  if (signature && !html.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(signatureElementId))))
    html = *signature + html;
  for (const MailComposeFile &image : inlineImages) {
    if (image.data.isEmpty() || image.cid.trimmed().isEmpty())
      continue;
    html.replace(QStringLiteral("cid:") + image.cid.trimmed(),
                 QStringLiteral("data:") + image.mimeType + QStringLiteral(";base64,") +
                     QString::fromLatin1(image.data.toBase64()));
  }
  return html;
}

namespace {

// How far the two texts run alike from the places given, a block at a time:
// a quoted reply comes back from the page as it went in, and a walk of its
// 200 KB a character at a time held the window for a frame.
qsizetype sharedRun(const QString &x, qsizetype a, const QString &y, qsizetype b) {
  const qsizetype most = std::min(x.size() - a, y.size() - b);
  const QChar *p = x.constData() + a;
  const QChar *q = y.constData() + b;
  constexpr qsizetype block = 256;
  qsizetype n = 0;
  while (n + block <= most && std::memcmp(p + n, q + n, block * sizeof(QChar)) == 0)
    n += block;
  while (n < most && p[n] == q[n])
    ++n;
  return n;
}

} // namespace

bool bodyDiffers(const std::optional<QString> &reported, const QString &initialHtml) {
  if (!reported)
    return false;
  // Both texts walked side by side past their blanks, copying neither: the
  // page reports a quoted reply's whole body, and did so twice per opening.
  // What both hold alike, blanks too, is passed over in one go.
  const QString &now = *reported;
  qsizetype a = 0, b = 0;
  const auto skip = [](const QString &text, qsizetype &at) {
    while (at < text.size() && isBlank(text[at]))
      ++at;
  };
  skip(now, a);
  if (a == now.size())
    return false;
  for (;;) {
    const qsizetype same = sharedRun(now, a, initialHtml, b);
    a += same;
    b += same;
    skip(now, a);
    skip(initialHtml, b);
    if (a == now.size() || b == initialHtml.size())
      return a != now.size() || b != initialHtml.size();
    if (now[a] != initialHtml[b])
      return true;
    ++a;
    ++b;
  }
}

MailUserEntity resolveSender(const std::optional<MailComposeUser> &given, const QList<OAuthEntity> &accounts,
                             const MailComposeUser &placeholder) {
  QList<OAuthEntity> mail;
  for (const OAuthEntity &a : accounts)
    if (isMailType(a.type))
      mail << a;
  MailUserEntity out;
  if (!given) {
    if (!mail.isEmpty()) {
      out.address = mail.first().email;
      out.name = mail.first().name;
      out.type = typeOf(mail.first().type);
    } else {
      out.address = placeholder.address;
      out.name = placeholder.name;
    }
  } else {
    out.address = given->address;
    out.name = given->name;
    for (const OAuthEntity &a : mail)
      if (a.email == given->address) {
        out.type = typeOf(a.type);
        break;
      }
  }
  if (!out.type)
    out.type = MailEntityType::google;
  return out;
}

QList<MailUserEntity> rankSuggestions(const QList<ConnectionEntity> &contacts, const QString &typed,
                                      int limit) {
  struct Ranked {
    qsizetype position;
    MailUserEntity user;
  };
  std::vector<Ranked> ranked;
  for (const ConnectionEntity &c : contacts) {
    const QString email = c.email.value_or(QString());
    const QString name = c.name.value_or(QString());
    const qsizetype inEmail = email.indexOf(typed);
    const qsizetype inName = name.indexOf(typed);
    if (inEmail < 0 && inName < 0)
      continue;
    qsizetype position = inEmail;
    if (inName >= 0 && (inEmail < 0 || inName < inEmail))
      position = inName;
    MailUserEntity user;
    user.address = email;
    if (!name.isEmpty())
      user.name = name;
    ranked.push_back({position, user});
  }
  // A strict order: contacts at the same position keep the order they came in.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked &a, const Ranked &b) { return a.position < b.position; });
  QList<MailUserEntity> out;
  for (const Ranked &r : ranked) {
    if (out.size() >= limit)
      break;
    out << r.user;
  }
  return out;
}

std::optional<ComposeFocus> tabTarget(ComposeFocus from, bool shift, bool ccShown, bool bccShown) {
  using F = ComposeFocus;
  switch (from) {
  case F::to:
    if (shift)
      return F::body;
    return ccShown ? F::cc : bccShown ? F::bcc : F::subject;
  case F::cc:
    if (shift)
      return F::to;
    return bccShown ? F::bcc : F::subject;
  case F::bcc:
    if (shift)
      return ccShown ? F::cc : F::to;
    return F::subject;
  case F::subject:
    if (shift)
      return bccShown ? F::bcc : ccShown ? F::cc : F::to;
    return F::body;
  default:
    return std::nullopt;
  }
}

QString mediaTypeOf(const QString &name, const QByteArray &bytes) {
  static const QMimeDatabase db;
  if (!bytes.isEmpty()) {
    const QMimeType byContent = db.mimeTypeForData(bytes);
    if (byContent.isValid() && !byContent.isDefault() && byContent.name() != QLatin1String("text/plain"))
      return byContent.name();
  }
  const QMimeType byName = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  if (byName.isValid() && !byName.isDefault())
    return byName.name();
  if (!bytes.isEmpty()) {
    const QMimeType byContent = db.mimeTypeForData(bytes);
    if (byContent.isValid() && !byContent.isDefault())
      return byContent.name();
  }
  return {};
}

ComposeBody convertBodyImages(const QString &html, const std::vector<MailComposeFile> &inlineImages,
                              const std::function<QString()> &newId) {
  ComposeBody out;
  HtmlDocument doc = HtmlDocument::parse(html);
  HtmlNode *body = doc.body();
  if (!body)
    return out;
  for (HtmlNode *img : body->elementsByTag(QStringLiteral("img"))) {
    const QString src = img->attribute(QStringLiteral("src")).value_or(QString());
    const qsizetype marker = src.indexOf(QLatin1String(";base64,"));
    if (marker < 0)
      continue;
    const QString base64 = src.mid(marker + 8);
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    const auto known = std::find_if(inlineImages.begin(), inlineImages.end(), [&](const MailComposeFile &f) {
      return !f.data.isEmpty() && f.data == bytes;
    });
    if (known != inlineImages.end()) {
      img->setAttribute(QStringLiteral("src"), QStringLiteral("cid:") + known->cid);
      continue;
    }
    MailComposeFile image;
    image.name = img->attribute(QStringLiteral("data-filename")).value_or(QString());
    if (image.name.isEmpty())
      image.name = newId();
    image.data = bytes;
    image.id = newId();
    image.cid = newId();
    image.mimeType = mediaTypeOf(image.name, bytes);
    if (image.mimeType.isEmpty()) {
      const QString declared = src.startsWith(QLatin1String("data:")) ? src.mid(5, marker - 5) : QString();
      image.mimeType = declared;
    }
    img->setAttribute(QStringLiteral("src"), QStringLiteral("cid:") + image.cid);
    out.newInlineImages.push_back(image);
  }
  out.html = serializeChildren(*body);
  out.html.replace(QStringLiteral("&nbsp;"), QString(QChar(0xa0)));
  return out;
}

mime::OutgoingMail outgoingMail(const MailUserEntity &from, const QList<MailUserEntity> &to,
                                const QList<MailUserEntity> &cc, const QList<MailUserEntity> &bcc,
                                const QString &subject, const QString &bodyHtml,
                                const std::vector<MailComposeFile> &attachments,
                                const std::vector<MailComposeFile> &inlineImages) {
  mime::OutgoingMail m;
  m.from = addressOf(from);
  for (const MailUserEntity &u : to)
    m.to << addressOf(u);
  for (const MailUserEntity &u : cc)
    m.cc << addressOf(u);
  for (const MailUserEntity &u : bcc)
    m.bcc << addressOf(u);
  m.subject = mime::encodeSubjectRfc2047(subject);
  m.html = bodyHtml;
  for (const MailComposeFile &f : attachments)
    if (!f.data.isEmpty())
      m.attachments << fileOf(f);
  for (const MailComposeFile &f : inlineImages)
    if (!f.data.isEmpty())
      m.inlineImages << fileOf(f);
  return m;
}

QString draftBannerTitle(const MailEntity &draft) {
  if (draft.draftSubject() && !draft.draftSubject()->isEmpty())
    return *draft.draftSubject();
  if (const std::optional<QString> subject = draft.subject(); subject && !subject->isEmpty())
    return *subject;
  return QStringLiteral("New Message");
}

QSize composePanelSize(QSize window) {
  return {std::clamp(window.width() - 264, 0, 660), std::clamp(window.height() - 24, 0, 660)};
}

bool isMailAddress(const QString &text) {
  const QString t = text.trimmed();
  const qsizetype at = t.indexOf(QLatin1Char('@'));
  if (at <= 0 || at != t.lastIndexOf(QLatin1Char('@')) || t.size() > 254)
    return false;
  for (const QChar c : t)
    if (c.isSpace() || QStringLiteral("<>()[],;:\\\"").contains(c))
      return false;
  const QString domain = t.mid(at + 1);
  const qsizetype dot = domain.lastIndexOf(QLatin1Char('.'));
  return dot > 0 && dot < domain.size() - 1 && !domain.startsWith(QLatin1Char('.')) &&
         !domain.contains(QStringLiteral(".."));
}

bool recipientTextIsWhole(const QString &text) {
  bool quoted = false;
  int angle = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (quoted) {
      if (c == QLatin1Char('\\'))
        ++i; // a quoted pair
      else if (c == QLatin1Char('"'))
        quoted = false;
    } else if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char('<')) {
      ++angle;
    } else if (c == QLatin1Char('>') && angle > 0) {
      --angle;
    }
  }
  return !quoted && angle == 0;
}

QList<MailUserEntity> typedRecipients(const QString &text) {
  const QString typed = text.trimmed();
  if (typed.isEmpty())
    return {};
  QList<MailUserEntity> out;
  for (const MimeAddress &a : mime::parseAddressList(typed)) {
    if (!isMailAddress(a.address))
      return {MailUserEntity{typed, std::nullopt, std::nullopt}};
    const QString name = a.name.value_or(QString()).trimmed();
    out << MailUserEntity{a.address.trimmed(), name.isEmpty() ? std::nullopt : std::optional<QString>(name),
                          std::nullopt};
  }
  if (out.isEmpty())
    return {MailUserEntity{typed, std::nullopt, std::nullopt}};
  return out;
}

} // namespace zarizo
