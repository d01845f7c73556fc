#include "platform/crypto/at_rest_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace zarizo::crypto {
namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;

struct GcmContextFree {
  void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using GcmContext = std::unique_ptr<EVP_CIPHER_CTX, GcmContextFree>;

const unsigned char *bytesOf(const QByteArray &a) {
  return reinterpret_cast<const unsigned char *>(a.constData());
}

} // namespace

QByteArray atRestMarker() {
  return QByteArray("\xff"
                    "ZK1",
                    4);
}

bool isSealed(const QByteArray &value) {
  return value.startsWith(atRestMarker());
}

QByteArray randomBytes(int count) {
  QByteArray out(count, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
    throw CryptoError("the secure random source failed");
  return out;
}

QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &context) {
  if (key.size() != kKeySize)
    throw CryptoError("an at-rest key has 32 bytes");
  const QByteArray nonce = randomBytes(kNonceSize);
  GcmContext ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  QByteArray cipher(plain.size(), Qt::Uninitialized);
  unsigned char tag[kTagSize];
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytesOf(context), int(context.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &len, bytesOf(plain),
                        int(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), nullptr, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1)
    throw CryptoError("sealing failed");
  QByteArray out = atRestMarker();
  out.reserve(out.size() + kNonceSize + cipher.size() + kTagSize);
  out.append(nonce).append(cipher).append(reinterpret_cast<const char *>(tag), kTagSize);
  return out;
}

QByteArray open(const QByteArray &key, const QByteArray &sealed, const QByteArray &context) {
  if (key.size() != kKeySize)
    throw CryptoError("an at-rest key has 32 bytes");
  const int header = int(atRestMarker().size());
  if (!isSealed(sealed) || sealed.size() < header + kNonceSize + kTagSize)
    throw CryptoError("not a sealed value");
  const QByteArray nonce = sealed.mid(header, kNonceSize);
  const QByteArray cipher = sealed.mid(header + kNonceSize, sealed.size() - header - kNonceSize - kTagSize);
  QByteArray tag = sealed.right(kTagSize);
  GcmContext ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  QByteArray plain(cipher.size(), Qt::Uninitialized);
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytesOf(context), int(context.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &len, bytesOf(cipher),
                        int(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), nullptr, &len) != 1)
    throw CryptoError("the sealed value does not open with this key");
  return plain;
}

} // namespace zarizo::crypto
