#pragma once

#include "platform/crypto/crypto_error.h"

#include <QByteArray>

// Authenticated encryption for secrets kept on this machine (AES-256-GCM).
// The sealed form is: marker, 12-byte nonce, cipher text, 16-byte tag. The
// marker starts with 0xFF, a byte UTF-8 never holds, so a sealed value is
// always told apart from plain text.
namespace zarizo::crypto {

QByteArray atRestMarker();
bool isSealed(const QByteArray &value);
QByteArray randomBytes(int count);
// key: 32 bytes. context is bound to the value (a value sealed for one
// context does not open for another). Throws CryptoError.
QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &context);
QByteArray open(const QByteArray &key, const QByteArray &sealed, const QByteArray &context);

} // namespace zarizo::crypto
