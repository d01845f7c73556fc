#pragma once

#include <QString>

namespace zarizo {

// Proof Key for Code Exchange (RFC 7636) with the S256 method.
namespace pkce {
// 43 characters of the unreserved set from 32 secure random bytes.
QString generateVerifier();
// BASE64URL(SHA256(ASCII(verifier))) without padding.
QString challengeS256(const QString &verifier);
} // namespace pkce

// The nonce of an OpenID ID-token sign-in. The identity provider's sign-in
// request carries the digest (the ID token then holds it as its "nonce"
// claim); the backend's ID-token grant is given the raw nonce, hashes it and
// compares. So a stolen ID token cannot be replayed without the raw value.
namespace nonce {
// 32 secure random bytes, base64url without padding.
QString generateRaw();
// Lower-case hex SHA-256 of the UTF-8 bytes of the raw nonce.
QString digest(const QString &rawNonce);
} // namespace nonce

} // namespace zarizo
