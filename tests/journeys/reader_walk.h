#pragma once

// The program itself, signed out on the sample data, in a real window, read
// over AT-SPI as an assistive tool reads it: a session bus of its own
// (dbus-run-session) starts the accessibility bus, and screen_reader_walk.py
// starts the program on it, opens each tab with its Ctrl+digit, reads what
// shows and walks the Tab key round the screen.
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace zarizo::test {

// The side-bar tabs of a new user, in their Ctrl+digit order.
inline const QStringList kReaderTabs{QStringLiteral("Home"), QStringLiteral("Task"), QStringLiteral("Mail"),
                                     QStringLiteral("Chat"), QStringLiteral("Calendar")};

// Why the walk cannot run on this machine, or null when it can.
inline const char *readerWalkMissing() {
  if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
      !QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")) ||
      QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    return "dbus-run-session, at-spi2-core and xdotool are needed (scripts/install-deps)";
  if (qEnvironmentVariableIsEmpty("DISPLAY"))
    return "runs in a real window: run it under xvfb-run, as scripts/test does";
  return nullptr;
}

// Runs the walk with these options on a fresh home of its own, and answers
// what it wrote. A walk that does not end, or ends with an error, fails the
// test that asked for it.
inline QJsonObject readTheProgram(const QString &homeName, const QStringList &walkOptions) {
  const QString home = freshDir(homeName);
  QDir(home).mkpath(QStringLiteral("runtime"));
  QFile::setPermissions(home + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
  env.insert(QStringLiteral("ZARIZO_ASSET_DIR"), sourcePath(QStringLiteral("assets")));
  env.insert(QStringLiteral("ZARIZO_NO_SCHEME_REGISTRATION"), QStringLiteral("1"));
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
  for (const char *dir : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    env.insert(QString::fromLatin1(dir), home + QLatin1Char('/') + QString::fromLatin1(dir).toLower());
  const QString readPath = home + QStringLiteral("/read.json");
  QProcess walk;
  walk.setProcessEnvironment(env);
  walk.start(QStringLiteral("dbus-run-session"),
             QStringList{QStringLiteral("--"), QStringLiteral("/usr/bin/python3"),
                         sourcePath(QStringLiteral("tests/journeys/screen_reader_walk.py")),
                         QStringLiteral("--tabs"), kReaderTabs.join(QLatin1Char(','))}
                 << walkOptions
                 << QStringList{QStringLiteral("--out"), readPath, QStringLiteral("--"),
                                QStringLiteral(ZARIZO_APP_PROGRAM)});
  EXPECT_TRUE(walk.waitForStarted(10000));
  QByteArray out, err;
  // The walk reads hundreds of nodes per tab over the bus: minutes on a
  // loaded machine. It ends by itself; this only stops a hung one.
  const bool ended = QTest::qWaitFor(
      [&] {
        out += walk.readAllStandardOutput();
        err += walk.readAllStandardError();
        return walk.state() == QProcess::NotRunning;
      },
      600000);
  if (!ended) {
    walk.kill();
    walk.waitForFinished(5000);
  }
  out += walk.readAllStandardOutput();
  err += walk.readAllStandardError();
  std::cerr << err.toStdString();
  QFile read(readPath);
  EXPECT_TRUE(read.open(QIODevice::ReadOnly)) << out.toStdString();
  const QJsonObject result = QJsonDocument::fromJson(read.readAll()).object();
  EXPECT_TRUE(ended) << "the walk did not end";
  EXPECT_TRUE(result.value(QStringLiteral("error")).isNull())
      << result.value(QStringLiteral("error")).toString().toStdString();
  return result;
}

} // namespace zarizo::test
