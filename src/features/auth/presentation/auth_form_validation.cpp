/*
 * Decides whether typed sign-in details are well formed, using syntax checks alone and no lookup.
 * validateAuthFields() marks the fields of the given view and sets accepted from those marks. The
 * address check splits at the last "@" and hands the two halves to separate rules for the local
 * part and the domain. Nothing is kept between calls.
 */
#include "features/auth/presentation/auth_form_validation.h"

#include <QHostAddress>

namespace zarizo {

namespace {

bool isAtext(QChar c) {
  if (c.unicode() >= 0x80)
    return c.isLetterOrNumber(); // internationalised local parts
  if (c.isLetterOrNumber())
    return true;
  static const QString specials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
  return specials.contains(c);
}

bool isValidLocalPart(const QString &local) {
  if (local.isEmpty() || local.size() > 64)
    return false;
  if (local.size() >= 2 && local.startsWith(QLatin1Char('"')) && local.endsWith(QLatin1Char('"'))) {
    for (int i = 1; i < local.size() - 1; ++i) {
      const QChar c = local.at(i);
      if (c == QLatin1Char('\\')) {
        // The escaped character is stepped over, but it may not be the closing quote: in "a\" the
        // backslash at index 2 moves i to 3, the last index, and the text is refused.
        if (++i >= local.size() - 1)
          return false;
        continue;
      }
      if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7f)
        return false;
    }
    return true;
  }
  if (local.startsWith(QLatin1Char('.')) || local.endsWith(QLatin1Char('.')) ||
      local.contains(QStringLiteral("..")))
    return false;
  for (QChar c : local)
    if (c != QLatin1Char('.') && !isAtext(c))
      return false;
  return true;
}

bool isValidLabel(const QString &label) {
  if (label.isEmpty() || label.size() > 63)
    return false;
  if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
    return false;
  for (QChar c : label)
    if (!(c.isLetterOrNumber() || c == QLatin1Char('-')))
      return false;
  return true;
}

bool isAllDigits(const QString &text) {
  for (QChar c : text)
    if (!c.isDigit())
      return false;
  return !text.isEmpty();
}

bool isValidIpv4(const QString &text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4)
    return false;
  for (const QString &part : parts) {
    // split() keeps empty parts, so "1..2.3" gives four parts and fails here. The limit of three
    // characters keeps toInt() far from overflow.
    if (part.isEmpty() || part.size() > 3 || !isAllDigits(part))
      return false;
    if (part.toInt() > 255)
      return false;
  }
  return true;
}

bool isValidDomainLiteral(const QString &domain) {
  const QString inner = domain.mid(1, domain.size() - 2);
  if (isValidIpv4(inner))
    return true;
  static const QString ipv6Tag = QStringLiteral("IPv6:");
  if (!inner.startsWith(ipv6Tag, Qt::CaseInsensitive))
    return false;
  QHostAddress address;
  return address.setAddress(inner.mid(ipv6Tag.size())) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isValidDomain(const QString &domain) {
  if (domain.size() >= 2 && domain.startsWith(QLatin1Char('[')) && domain.endsWith(QLatin1Char(']')))
    return isValidDomainLiteral(domain);
  if (domain.size() > 253)
    return false;
  const QStringList labels = domain.split(QLatin1Char('.'));
  if (labels.size() < 2)
    return false;
  for (const QString &label : labels)
    if (!isValidLabel(label))
      return false;
  return !isAllDigits(labels.back());
}

} // namespace

bool isValidEmailAddress(const QString &address) {
  if (address.isEmpty() || address.size() >= 255)
    return false;
  // A quoted local part may itself hold an "@", so the last one separates. A missing "@" gives -1
  // and an empty local part gives 0; both are refused below.
  const int at = address.lastIndexOf(QLatin1Char('@'));
  if (at <= 0 || at == address.size() - 1)
    return false;
  return isValidLocalPart(address.left(at)) && isValidDomain(address.mid(at + 1));
}

AuthFieldMarks validateAuthFields(AuthFormView view, const QString &email, const QString &password,
                                  const QString &username) {
  auto mark = [](bool ok) { return ok ? FieldMark::valid : FieldMark::invalid; };
  AuthFieldMarks marks;
  marks.email = mark(isValidEmailAddress(email));
  if (view != AuthFormView::reset)
    marks.password = mark(password.size() >= minimumPasswordLength);
  if (view == AuthFormView::signUp)
    marks.username = mark(!username.isEmpty());
  const bool emailOk = marks.email == FieldMark::valid;
  const bool passwordOk = marks.password == FieldMark::valid;
  const bool usernameOk = view != AuthFormView::signUp || marks.username == FieldMark::valid;
  // On the reset view the password stays unset and passwordOk is false, so the view is tested
  // first and the e-mail mark decides alone.
  marks.accepted = emailOk && (view == AuthFormView::reset || (passwordOk && usernameOk));
  return marks;
}

QString withoutTrailingBlanks(const QString &text) {
  qsizetype end = text.size();
  // Text of blanks alone runs end down to 0 and gives an empty string.
  while (end > 0) {
    const QChar c = text.at(end - 1);
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
      --end;
    else
      break;
  }
  return text.left(end);
}

} // namespace zarizo
