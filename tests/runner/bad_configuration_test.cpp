// The program itself, started with a configuration file the deployment got
// wrong: it must stay up on its splash and say once what is wrong, never
// abort.
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct BadConfiguration {
  const char *name;
  QByteArray text; // empty: no file at all
  // Text the logged line has to contain, so that a general complaint about the configuration is
  // not enough.
  const char *named;
};

// Starts from the shipped file, so the case keeps up with other settings. The key must stand on a
// line of its own with another entry after it; otherwise a comma is left hanging and the case
// becomes one of invalid JSON.
QByteArray shippedWithout(const char *key) {
  QFile shipped(zarizo::test::sourcePath(QStringLiteral("assets/config/config.json")));
  EXPECT_TRUE(shipped.open(QIODevice::ReadOnly));
  QByteArray text = shipped.readAll();
  const int at = text.indexOf(QByteArray("\"") + key + "\":");
  EXPECT_GE(at, 0);
  // The newline goes too: with the key at 10 and the line's end at 50, 50 - 10 + 1 = 41 bytes are
  // removed.
  text.remove(at, text.indexOf('\n', at) - at + 1);
  return text;
}

// Test names say which case it is.
void PrintTo(const BadConfiguration &c, std::ostream *os) {
  *os << c.name;
}

const BadConfiguration kCases[] = {
    {"missing", QByteArray(), "missing"},
    {"notJson", QByteArray("{\"supabaseUrl\": "), "not valid JSON"},
    {"keyMissing", shippedWithout("googleClientIdDesktop"), "googleClientIdDesktop"},
};

class ProgramWithBadConfiguration : public ::testing::TestWithParam<BadConfiguration> {};

TEST_P(ProgramWithBadConfiguration, StaysOnItsSplashAndLogsOneLine) {
  const QString home =
      zarizo::test::freshDir(QStringLiteral("program-") + QString::fromLatin1(GetParam().name));
  const QString assets = home + QStringLiteral("/assets");
  QDir(assets).mkpath(QStringLiteral("config"));
  // The folder exists in every case; without a text only the file itself is lacking.
  if (!GetParam().text.isEmpty()) {
    QFile file(assets + QStringLiteral("/config/config.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().text);
  }
  QDir(home).mkpath(QStringLiteral("runtime"));
  // The XDG rules want a runtime folder open to its owner alone, and Qt warns about other rights.
  QFile::setPermissions(home + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ZARIZO_ASSET_DIR"), assets);
  env.insert(QStringLiteral("ZARIZO_NO_SCHEME_REGISTRATION"), QStringLiteral("1"));
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
  // XDG_CONFIG_HOME, for example, becomes xdg_config_home under the test's home, so settings of
  // the real user play no part.
  for (const char *dir : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    env.insert(QString::fromLatin1(dir), home + QLatin1Char('/') + QString::fromLatin1(dir).toLower());
  env.remove(QStringLiteral("DISPLAY"));
  // Rules inherited from the caller could hide the very line the test looks for.
  env.remove(QStringLiteral("QT_LOGGING_RULES"));

  QProcess program;
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(ZARIZO_APP_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(5000));
  QByteArray err;
  // An exit ends the wait as well, so a crash does not cost the full 15 seconds. It also makes
  // this true, which is why the process state is checked separately.
  const bool stopped = QTest::qWaitFor(
      [&] {
        err += program.readAllStandardError();
        return err.contains("start-up stopped") || program.state() != QProcess::Running;
      },
      15000);
  // A little longer: an abort after the line would show now.
  QTest::qWait(500);
  err += program.readAllStandardError();
  // Read before kill(), after which no program would be running in any case.
  const bool running = program.state() == QProcess::Running;
  program.kill();
  program.waitForFinished(5000);
  // Output still in the pipe counts as well, or a repeated line could go unseen.
  err += program.readAllStandardError();

  EXPECT_TRUE(stopped);
  EXPECT_TRUE(running) << err.toStdString();
  QStringList lines;
  for (const QByteArray &line : err.split('\n'))
    if (line.contains("config.json"))
      lines << QString::fromUtf8(line);
  ASSERT_EQ(lines.size(), 1) << err.toStdString();
  EXPECT_TRUE(lines.front().contains(QStringLiteral("configuration"))) << lines.front().toStdString();
  EXPECT_TRUE(lines.front().contains(QString::fromLatin1(GetParam().named))) << lines.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Configurations, ProgramWithBadConfiguration, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
