/*
 * Checks the passphrase-based AES text format, both against itself and against the openssl
 * command. Encrypted text is Base64 over an 8-byte "Salted__" header, an 8-byte salt and the
 * cipher blocks; key and IV are derived from passphrase and salt, so decrypting needs nothing but
 * the text and the passphrase. Fixed vectors pin the derivation, and the command line test,
 * skipped where openssl is absent, proves that each side reads the other's output. The last test
 * covers the shared passphrase setting, which it has to clear again.
 */
#include "platform/crypto/encryption_passphrase.h"
#include "platform/crypto/salted_aes.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

const QString kPassphrase = QStringLiteral("deployment-passphrase-42");

QByteArray decoded(const QString &encrypted) {
  return QByteArray::fromBase64(encrypted.toLatin1());
}

// Runs `openssl enc -aes-256-cbc -md md5 -base64 [-salt|-d]` with input on stdin.
QByteArray runOpenssl(bool decrypt, const QByteArray &input, const QString &passphrase) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The passphrase is passed through the child's environment, so it needs no quoting and doesn't
  // appear among the arguments.
  env.insert(QStringLiteral("ZARIZO_TEST_PASS"), passphrase);
  process.setProcessEnvironment(env);
  QStringList args{QStringLiteral("enc"),
                   QStringLiteral("-aes-256-cbc"),
                   QStringLiteral("-md"),
                   QStringLiteral("md5"),
                   QStringLiteral("-base64"),
                   QStringLiteral("-pass"),
                   QStringLiteral("env:ZARIZO_TEST_PASS")};
  args << (decrypt ? QStringLiteral("-d") : QStringLiteral("-salt"));
  process.start(QStringLiteral("openssl"), args);
  EXPECT_TRUE(process.waitForStarted());
  process.write(input);
  // Closing the input tells openssl that the text is complete; without it the command would keep
  // waiting and waitForFinished() would time out.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished());
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

// The lengths matter: an empty text still yields one block of padding, and one of exactly 16 bytes
// gets a whole extra block. The non-ASCII text shows that UTF-8 survives the round trip.
const char *const kTexts[] = {
    "",
    "Buy milk",
    "exactly sixteen!",
    "Zoë’s 1:1 — notes ✓ 📝",
    "a longer description that spans several AES blocks and more than one line of OpenSSL's Base64 output",
};

} // namespace

TEST(SaltedAes, EveryResultIsSaltedWholeBlocksAndDecryptsBack) {
  for (const char *raw : kTexts) {
    const QString text = QString::fromUtf8(raw);
    const QString first = Utils::encryptSaltedAes(text, kPassphrase);
    const QString second = Utils::encryptSaltedAes(text, kPassphrase);
    // Each call draws a new salt, so equal texts encrypt differently.
    EXPECT_NE(first, second) << raw;
    for (const QString &encrypted : {first, second}) {
      const QByteArray bytes = decoded(encrypted);
      EXPECT_TRUE(bytes.startsWith("Salted__")) << raw;
      // Header, salt and at least one block make 8 + 8 + 16 = 32 bytes; the 16-byte text gives 16
      // + 32 = 48.
      EXPECT_GE(bytes.size(), 32) << raw;
      EXPECT_EQ((bytes.size() - 16) % 16, 0) << raw;
      EXPECT_EQ(Utils::decryptSaltedAes(encrypted, kPassphrase), text) << raw;
    }
  }
}

TEST(SaltedAes, SaltBytesAreNeverZeroNorAbove245) {
  for (int i = 0; i < 2000; ++i) {
    const QByteArray salt = Utils::genRandomWithNonZero();
    ASSERT_EQ(salt.size(), 8);
    for (const char c : salt) {
      ASSERT_GE(uchar(c), 1);
      ASSERT_LE(uchar(c), 245);
    }
  }
}

TEST(SaltedAes, KeyAndIvMatchOpenSslsDerivation) {
  // openssl enc -aes-256-cbc -md md5 -S 0102030405060708 -P -pass pass:abc
  const auto [key, iv] =
      Utils::deriveKeyAndIV(QStringLiteral("abc"), QByteArray::fromHex("0102030405060708"));
  // The digits stand for a 32-byte key and a 16-byte IV, the sizes AES-256-CBC needs.
  EXPECT_EQ(key.toHex().toUpper(),
            QByteArray("950887FEBFC43383CE6C6CB353B6F6F93626E91B76891315801527F059108451"));
  EXPECT_EQ(iv.toHex().toUpper(), QByteArray("1DAF8F89FB130CD8458E31BABD7DF87B"));
}

TEST(SaltedAes, OnlyTheLowEightBitsOfEachPassphraseUnitCount) {
  const QByteArray salt = QByteArray::fromHex("0a0b0c0d0e0f1011");
  // U+0141 and U+0041 share their low byte.
  EXPECT_EQ(Utils::deriveKeyAndIV(QStringLiteral("\u0141bc"), salt),
            Utils::deriveKeyAndIV(QStringLiteral("Abc"), salt));
  const QString encrypted = Utils::encryptSaltedAes(QStringLiteral("hi"), QStringLiteral("\u0141bc"));
  EXPECT_EQ(Utils::decryptSaltedAes(encrypted, QStringLiteral("Abc")), QStringLiteral("hi"));
}

TEST(SaltedAes, TheHeaderIsNotCheckedButSaltAndCipherAre) {
  QByteArray bytes = decoded(Utils::encryptSaltedAes(QStringLiteral("kept"), kPassphrase));
  // The replacement has the same length, so the salt stays at bytes 8 to 15, where decryption
  // reads it.
  bytes.replace(0, 8, "XXXXXXXX");
  EXPECT_EQ(Utils::decryptSaltedAes(QString::fromLatin1(bytes.toBase64()), kPassphrase),
            QStringLiteral("kept"));
}

TEST(SaltedAes, BadInputAndWrongPassphrasesRaise) {
  // Made once by the openssl command line; a fixed text keeps the padding
  // check under a wrong passphrase deterministic.
  const QString good = QStringLiteral("U2FsdGVkX19at3kIoz0J5+AVlgnAdyTPA5mseo1CCcY=");
  ASSERT_EQ(Utils::decryptSaltedAes(good, kPassphrase), QStringLiteral("secret title"));
  const QByteArray raw = decoded(good);
  struct Case {
    const char *name;
    QString text;
    QString passphrase;
  };
  // The decoded sample is 32 bytes long: 16 for header and salt, then one block. Keeping 16 leaves
  // nothing to decrypt, and dropping 3 leaves a partial block of 13.
  const Case cases[] = {
      {"plain text", QStringLiteral("Buy milk"), kPassphrase},
      {"not base64", QStringLiteral("***"), kPassphrase},
      {"fewer than 16 bytes", QString::fromLatin1(QByteArray("Salted__1234").toBase64()), kPassphrase},
      {"header only", QString::fromLatin1(raw.left(16).toBase64()), kPassphrase},
      {"not whole blocks", QString::fromLatin1(raw.left(raw.size() - 3).toBase64()), kPassphrase},
      {"wrong passphrase", good, QStringLiteral("another passphrase")},
  };
  for (const Case &c : cases)
    EXPECT_THROW(Utils::decryptSaltedAes(c.text, c.passphrase), CryptoError) << c.name;
}

TEST(SaltedAes, OpenSslCommandLineReadsOursAndWeReadItsBothWays) {
  if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
    GTEST_SKIP() << "openssl is not installed";
  for (const char *raw : kTexts) {
    const QString text = QString::fromUtf8(raw);
    // Ours, as one line of text, into the command.
    const QString ours = Utils::encryptSaltedAes(text, kPassphrase);
    // The command reads Base64 line by line, so the text gets a line end.
    EXPECT_EQ(QString::fromUtf8(runOpenssl(true, ours.toLatin1() + "\n", kPassphrase)), text) << raw;
    // The command's output (wrapped every 64 characters) into ours.
    const QByteArray theirs = runOpenssl(false, text.toUtf8(), kPassphrase);
    // The line breaks are passed on as they are, so decryption has to ignore them.
    EXPECT_EQ(Utils::decryptSaltedAes(QString::fromLatin1(theirs), kPassphrase), text) << raw;
  }
}

TEST(EncryptionPassphrase, IsRequiredBeforeUse) {
  Utils::setEncryptionPassphrase(QString());
  EXPECT_THROW(Utils::requireEncryptionPassphrase(), CryptoError);
  Utils::setEncryptionPassphrase(kPassphrase);
  EXPECT_EQ(Utils::requireEncryptionPassphrase(), kPassphrase);
  // The passphrase outlives the test, so it is emptied again to keep it from reaching tests that
  // run later.
  Utils::setEncryptionPassphrase(QString());
}
