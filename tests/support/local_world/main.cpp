// zarizo-local-world: the signed-in world on this machine.
//
//   zarizo-local-world [--seed N] [--live] [--interval MS] [--deployment DIR]
//                      [--assets DIR] [--ready-file FILE] [--small]
//
// Serves the backend, Google, Microsoft and Slack on 127.0.0.1, writes DIR
// (a copy of the assets with config/config.json naming the world), prints
// one JSON line of its addresses (also to FILE) and how to start the app,
// then runs until SIGINT or SIGTERM. The control address and what it takes
// are in README.md beside this file.

#include "platform/json/json.h"
#include "support/local_world/local_world.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  (void)!::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zarizo-local-world"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The backend, Google, Microsoft and Slack on 127.0.0.1"));
  parser.addHelpOption();
  const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("The world's seed number."),
                                QStringLiteral("N"), QStringLiteral("1"));
  const QCommandLineOption live(QStringLiteral("live"), QStringLiteral("The world acts by itself."));
  const QCommandLineOption interval(QStringLiteral("interval"),
                                    QStringLiteral("Milliseconds between live steps."), QStringLiteral("MS"),
                                    QStringLiteral("4000"));
  const QCommandLineOption deployment(QStringLiteral("deployment"),
                                      QStringLiteral("Where the deployment folder is written."),
                                      QStringLiteral("DIR"));
  const QCommandLineOption assets(QStringLiteral("assets"), QStringLiteral("The assets folder to copy."),
                                  QStringLiteral("DIR"), QStringLiteral(ZARIZO_SOURCE_DIR "/assets"));
  const QCommandLineOption readyFile(QStringLiteral("ready-file"),
                                     QStringLiteral("Also write the ready line to this file."),
                                     QStringLiteral("FILE"));
  const QCommandLineOption small(QStringLiteral("small"), QStringLiteral("A small world (for tests)."));
  parser.addOptions({seed, live, interval, deployment, assets, readyFile, small});
  parser.process(app);

  bool numeric = false;
  zarizo::test::LocalWorldOptions options;
  options.seed = parser.value(seed).toUInt(&numeric);
  if (!numeric) {
    std::fprintf(stderr, "zarizo-local-world: --seed takes a number, not \"%s\"\n",
                 qPrintable(parser.value(seed)));
    return 2;
  }
  options.live = parser.isSet(live);
  options.liveIntervalMs = std::max(200, parser.value(interval).toInt());
  if (parser.isSet(small)) {
    options.mailThreads = 40;
    options.events = 30;
    options.channels = 4;
    options.messagesPerChannel = 20;
    options.tasks = 10;
  }
  const QString assetDir = parser.value(assets);
  {
    QFile shipped(assetDir + QStringLiteral("/config/config.json"));
    if (!shipped.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "zarizo-local-world: %s cannot be read\n", qPrintable(shipped.fileName()));
      return 2;
    }
    const std::optional<zarizo::Json> config = zarizo::json::tryParse(shipped.readAll());
    if (config && config->is_object() && config->contains("encryptAESKey"))
      options.encryptionKey = QString::fromStdString((*config)["encryptAESKey"].get<std::string>());
  }
  const QString dir =
      parser.isSet(deployment)
          ? QDir(parser.value(deployment)).absolutePath()
          : QDir::tempPath() +
                QStringLiteral("/zarizo-local-world-%1").arg(QCoreApplication::applicationPid());

  zarizo::test::LocalWorld world(options);
  if (const QString error = world.writeDeployment(assetDir, dir); !error.isEmpty()) {
    std::fprintf(stderr, "zarizo-local-world: %s\n", qPrintable(error));
    return 1;
  }
  zarizo::Json ready = world.addresses();
  ready["ready"] = true;
  ready["deployment"] = dir.toStdString();
  const std::string line = ready.dump();
  std::printf("%s\n", line.c_str());
  std::printf(
      "# Start the app against this world (its own HOME and display):\n"
      "#   ZARIZO_ASSET_DIR=%s ZARIZO_NO_SCHEME_REGISTRATION=1 dbus-run-session -- build/runner/zarizo\n"
      "# Sign in as %s with the password %s.\n",
      qPrintable(dir), zarizo::test::LocalWorld::userEmail, zarizo::test::LocalWorld::userPassword);
  std::fflush(stdout);
  if (parser.isSet(readyFile)) {
    QFile out(parser.value(readyFile));
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::fromStdString(line) + '\n') < 0) {
      std::fprintf(stderr, "zarizo-local-world: cannot write %s\n", qPrintable(out.fileName()));
      return 1;
    }
  }

  if (::pipe(signalPipe) == 0) {
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
  }
  return app.exec();
}
