#include "features/auth/presentation/auth_form_validation.h"
#include "features/auth/presentation/login_type.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

TEST(EmailAddressSyntax, AcceptsStandardFormsAndRefusesTheRest) {
  const QString longLocal(65, QLatin1Char('a'));
  const QString local64(64, QLatin1Char('a'));
  const QString longDomain = QString(250, QLatin1Char('b')).replace(50, 1, QLatin1Char('.'));
  const struct {
    QString address;
    bool valid;
  } cases[] = {
      {QStringLiteral("ann@example.com"), true},
      {QStringLiteral("ann.lee+work@mail.example.co.uk"), true},
      {QStringLiteral("\"ann lee\"@example.com"), true},
      {QStringLiteral("ann@[192.168.0.1]"), true},
      {QStringLiteral("ann@[IPv6:2001:db8::1]"), true},
      {local64 + QStringLiteral("@example.com"), true},
      {longLocal + QStringLiteral("@example.com"), false},
      {QStringLiteral("ann@") + longDomain, false}, // 255 characters or more
      {QString(), false},
      {QStringLiteral("ann"), false},
      {QStringLiteral("ann@localhost"), false},   // one label
      {QStringLiteral("ann@example.123"), false}, // last label all digits
      {QStringLiteral("ann@-example.com"), false},
      {QStringLiteral(".ann@example.com"), false},
      {QStringLiteral("ann..lee@example.com"), false},
      {QStringLiteral("ann lee@example.com"), false},
      {QStringLiteral("ann@[300.1.1.1]"), false},
      {QStringLiteral("ann@[IPv6:nothing]"), false},
      {QStringLiteral("@example.com"), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(isValidEmailAddress(c.address), c.valid) << c.address.toStdString();
}

TEST(AuthFields, MarksOnlyTheFieldsOfTheView) {
  const auto ok = FieldMark::valid;
  const auto bad = FieldMark::invalid;
  const auto none = FieldMark::unset;
  const QString email = QStringLiteral("ann@example.com");
  const struct {
    const char *name;
    AuthFormView view;
    QString email, password, username;
    AuthFieldMarks expected;
  } cases[] = {
      {"sign-in accepted", AuthFormView::signIn, email, QStringLiteral("secret"), {}, {ok, ok, none, true}},
      {"five characters are too few",
       AuthFormView::signIn,
       email,
       QStringLiteral("12345"),
       {},
       {ok, bad, none, false}},
      {"leading spaces count",
       AuthFormView::signIn,
       email,
       QStringLiteral("  1234"),
       {},
       {ok, ok, none, true}},
      {"bad address",
       AuthFormView::signIn,
       QStringLiteral("ann@"),
       QStringLiteral("secret"),
       {},
       {bad, ok, none, false}},
      {"sign-up needs a user name",
       AuthFormView::signUp,
       email,
       QStringLiteral("secret"),
       {},
       {ok, ok, bad, false}},
      {"sign-up accepted",
       AuthFormView::signUp,
       email,
       QStringLiteral("secret"),
       QStringLiteral("ann"),
       {ok, ok, ok, true}},
      {"reset asks only the address", AuthFormView::reset, email, QString(), {}, {ok, none, none, true}},
      {"reset with a bad address",
       AuthFormView::reset,
       QStringLiteral("x"),
       QString(),
       {},
       {bad, none, none, false}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(validateAuthFields(c.view, c.email, c.password, c.username), c.expected) << c.name;
}

TEST(AuthFields, TrailingBlanksGoLeadingOnesStay) {
  EXPECT_EQ(withoutTrailingBlanks(QStringLiteral("  ann \t\r\n ")), QStringLiteral("  ann"));
  EXPECT_EQ(withoutTrailingBlanks(QStringLiteral(" \t")), QString());
}

TEST(EmailAuthExceptionType, PicksTheKindByTheServiceCode) {
  const struct {
    const char *code;
    EmailAuthExceptionType kind;
  } cases[] = {
      {"email_address_invalid", EmailAuthExceptionType::emailAddressInvalid},
      {"email_exists", EmailAuthExceptionType::emailExists},
      {"email_not_confirmed", EmailAuthExceptionType::emailNotConfirmed},
      {"over_email_send_rate_limit", EmailAuthExceptionType::overEmailSendRateLimit},
      {"weak_password", EmailAuthExceptionType::unknown},
      {"", EmailAuthExceptionType::unknown},
  };
  for (const auto &c : cases)
    EXPECT_EQ(EmailAuthExceptionTypeX::fromCode(QString::fromLatin1(c.code)), c.kind) << c.code;
  EXPECT_EQ(EmailAuthExceptionTypeX::getMessage(EmailAuthExceptionType::emailExists),
            QStringLiteral("This email address is already in use. Please log in."));
}

} // namespace
