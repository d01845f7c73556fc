#pragma once

#include <QString>

namespace zarizo {

// Which part of the sign-in screen is shown.
enum class AuthFormView { options, signIn, signUp, reset };

enum class FieldMark { unset, valid, invalid };

struct AuthFieldMarks {
  FieldMark email = FieldMark::unset;
  FieldMark password = FieldMark::unset;
  FieldMark username = FieldMark::unset;
  // Whether the fields of the view may be sent.
  bool accepted = false;
  bool operator==(const AuthFieldMarks &) const = default;
};

// A syntactically valid address: a local part of at most 64 characters
// (dot-atom or quoted), "@", then a domain of at least two labels whose last
// is not all digits, or a bracketed IPv4 or IPv6 literal; shorter than 255.
bool isValidEmailAddress(const QString &address);

// The marks of the fields the view shows (the others stay unset).
AuthFieldMarks validateAuthFields(AuthFormView view, const QString &email, const QString &password,
                                  const QString &username);

// Spaces, tabs and line breaks at the end removed; the start is kept.
QString withoutTrailingBlanks(const QString &text);

inline constexpr int minimumPasswordLength = 6;

} // namespace zarizo
