#include "platform/backend/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace zarizo {

namespace {

QByteArray secureRandomBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  auto *words = reinterpret_cast<quint32 *>(bytes.data());
  QRandomGenerator::system()->fillRange(words, count / 4);
  return bytes;
}

QString base64Url(const QByteArray &bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString pkce::generateVerifier() {
  return base64Url(secureRandomBytes(32));
}

QString pkce::challengeS256(const QString &verifier) {
  return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

QString nonce::generateRaw() {
  return base64Url(secureRandomBytes(32));
}

QString nonce::digest(const QString &rawNonce) {
  return QString::fromLatin1(QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace zarizo
