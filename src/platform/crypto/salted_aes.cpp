#include "platform/crypto/salted_aes.h"

#include <QRandomGenerator>

#include <openssl/evp.h>

#include <memory>

namespace zarizo::Utils {
namespace {

constexpr char kSaltedMagic[] = "Salted__";
constexpr int kSaltSize = 8;
constexpr int kBlockSize = 16;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct DigestContextFree {
  void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

QByteArray passphraseBytes(const QString &passphrase) {
  QByteArray bytes;
  bytes.reserve(passphrase.size());
  for (const QChar unit : passphrase)
    bytes.append(char(unit.unicode() & 0xff));
  return bytes;
}

QByteArray md5(const QByteArray &a, const QByteArray &b, const QByteArray &c) {
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(EVP_MD_CTX_new());
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), a.constData(), std::size_t(a.size())) != 1 ||
      EVP_DigestUpdate(ctx.get(), b.constData(), std::size_t(b.size())) != 1 ||
      EVP_DigestUpdate(ctx.get(), c.constData(), std::size_t(c.size())) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out, &size) != 1)
    throw CryptoError("MD5 is not available");
  return QByteArray(reinterpret_cast<const char *>(out), int(size));
}

QByteArray runCipher(bool encrypt, const QByteArray &input, const QByteArray &key, const QByteArray &iv) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                        reinterpret_cast<const unsigned char *>(key.constData()),
                        reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0) != 1)
    throw CryptoError("AES-256-CBC is not available");
  QByteArray out(input.size() + kBlockSize, Qt::Uninitialized);
  int written = 0;
  int tail = 0;
  auto *outData = reinterpret_cast<unsigned char *>(out.data());
  if (EVP_CipherUpdate(ctx.get(), outData, &written,
                       reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1)
    throw CryptoError(encrypt ? "encryption failed" : "decryption failed");
  if (EVP_CipherFinal_ex(ctx.get(), outData + written, &tail) != 1)
    throw CryptoError(encrypt ? "encryption failed" : "invalid padding");
  out.resize(written + tail);
  return out;
}

} // namespace

QByteArray genRandomWithNonZero() {
  QByteArray salt;
  salt.reserve(kSaltSize);
  QRandomGenerator *random = QRandomGenerator::system();
  while (salt.size() < kSaltSize) {
    const quint32 r = random->generate() & 0xff;
    if (r >= 245)
      continue;
    salt.append(char(r + 1));
  }
  return salt;
}

std::pair<QByteArray, QByteArray> deriveKeyAndIV(const QString &passphrase, const QByteArray &salt) {
  const QByteArray password = passphraseBytes(passphrase);
  const QByteArray d1 = md5(QByteArray(), password, salt);
  const QByteArray d2 = md5(d1, password, salt);
  const QByteArray d3 = md5(d2, password, salt);
  return {d1 + d2, d3};
}

QString encryptSaltedAes(const QString &plainText, const QString &passphrase) {
  const QByteArray salt = genRandomWithNonZero();
  const auto [key, iv] = deriveKeyAndIV(passphrase, salt);
  const QByteArray cipher = runCipher(true, plainText.toUtf8(), key, iv);
  QByteArray out;
  out.reserve(kSaltSize * 2 + cipher.size());
  out.append(kSaltedMagic, kSaltSize).append(salt).append(cipher);
  return QString::fromLatin1(out.toBase64());
}

QString decryptSaltedAes(const QString &encrypted, const QString &passphrase) {
  // OpenSSL's command line wraps its Base64 every 64 characters.
  QByteArray base64 = encrypted.toLatin1();
  base64.replace('\n', QByteArray()).replace('\r', QByteArray());
  const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded)
    throw CryptoError("encrypted text is not Base64");
  const QByteArray &bytes = decoded.decoded;
  if (bytes.size() < kSaltSize * 2)
    throw CryptoError("encrypted text is too short");
  const QByteArray cipher = bytes.mid(kSaltSize * 2);
  if (cipher.isEmpty() || cipher.size() % kBlockSize != 0)
    throw CryptoError("encrypted text is not a whole number of blocks");
  const auto [key, iv] = deriveKeyAndIV(passphrase, bytes.mid(kSaltSize, kSaltSize));
  return QString::fromUtf8(runCipher(false, cipher, key, iv));
}

} // namespace zarizo::Utils
