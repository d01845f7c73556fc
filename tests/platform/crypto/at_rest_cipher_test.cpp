/*
 * Checks that sealed data opens only with the key and context it was sealed with, that a changed
 * byte is noticed, and that plain text isn't mistaken for sealed data.
 */
#include "platform/crypto/at_rest_cipher.h"

#include <gtest/gtest.h>

using namespace zarizo;

TEST(AtRestCipher, SealsWithAMarkerAndOpensOnlyWithTheSameKeyAndContext) {
  const QByteArray key = crypto::randomBytes(32);
  const QByteArray other = crypto::randomBytes(32);
  for (const QByteArray &plain :
       {QByteArray(), QByteArray("{\"token\":\"ya29.secret\"}"), QByteArray(70000, 'q')}) {
    const QByteArray sealed = crypto::seal(key, plain, "pref");
    EXPECT_TRUE(crypto::isSealed(sealed));
    // Every byte array contains the empty one, so the empty case searches for a fixed sequence
    // instead.
    EXPECT_FALSE(sealed.contains(plain.isEmpty() ? QByteArray("\x01\x02\x03") : plain));
    EXPECT_EQ(crypto::open(key, sealed, "pref"), plain);
    EXPECT_THROW(crypto::open(other, sealed, "pref"), CryptoError);
    EXPECT_THROW(crypto::open(key, sealed, "tasks"), CryptoError);
    QByteArray tampered = sealed;
    tampered[tampered.size() - 20] = char(tampered[tampered.size() - 20] ^ 1);
    EXPECT_THROW(crypto::open(key, tampered, "pref"), CryptoError);
  }
}

TEST(AtRestCipher, PlainUtf8IsNeverTakenForSealed) {
  // The second sample is valid UTF-8 that starts with U+00FF, encoded as two bytes.
  for (const QByteArray &plain : {QByteArray("{}"),
                                  QByteArray("\xc3\xbf"
                                             "ZK1"),
                                  QByteArray()})
    EXPECT_FALSE(crypto::isSealed(plain));
  EXPECT_THROW(crypto::seal(QByteArray(16, 'k'), "x", "pref"), CryptoError);
}
