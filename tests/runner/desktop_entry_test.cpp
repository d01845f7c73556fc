// The desktop entries the program writes, read by the desktop's own tools
// from Debian: desktop-file-validate, GLib's launcher (gio launch) and
// xdg-utils' xdg-mime and xdg-open, in a home folder of the test's own.
#include "app/callback_url_channel.h"
#include "app/url_scheme_registration.h"
#include "autostart.h"
#include "platform/host/desktop_entry.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

const QStringList kSchemes{QStringLiteral("com.zazevavi.kestrin"),
                           QStringLiteral("com.zazevavi.kestrin.slack")};

// A code of -1 stands for a run without a normal exit: a program that did not start, crashed or
// took too long.
struct ToolRun {
  int code = -1;
  QString output;
};

// Blocks until the tool ends and handles none of this thread's events meanwhile. The default
// environment is read anew at each call, so it has the changes a living DesktopHome has made.
ToolRun run(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  // Tools complain on either stream; merged, a failed check can show all of it. A comparison with
  // the output therefore sees warnings too.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // Also false at once when the program could not be started; kill() then has nothing to end and
  // the output is empty.
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return {-1, QString::fromUtf8(process.readAll())};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAll())};
}

// A file that can't be opened reads as empty text, so a comparison fails with a message and does
// not stop the test.
QString readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// ASSERT_TRUE leaves just this function, not the calling test, which goes on without the file.
void writeFile(const QString &path, const QByteArray &text, bool executable = false) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(text);
  // Closed before anyone starts it: Linux refuses to execute a file that is still open for
  // writing.
  file.close();
  if (executable)
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A home of its own: the XDG folders of this process and of what it starts,
// outside any desktop (xdg-open's generic way, as under a bare window
// manager). xdg-open wants a display to be named, not to answer.
class DesktopHome {
public:
  // Changes the environment of the whole process, and the destructor puts it back. Objects must
  // therefore end in the reverse order of their making, as scoped ones do.
  explicit DesktopHome(const QString &name) : root_(test::freshDir(name)) {
    for (const char *dir : {"config", "data/applications"})
      QDir(root_).mkpath(QString::fromLatin1(dir));
    const QString runtime = root_ + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // Owner-only rights, as the XDG rules ask for a runtime folder; Qt warns about others.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    set("HOME", root_);
    set("XDG_CONFIG_HOME", root_ + QStringLiteral("/config"));
    set("XDG_DATA_HOME", root_ + QStringLiteral("/data"));
    set("XDG_RUNTIME_DIR", runtime);
    // Hints of the desktop the tests run under would send xdg-open down that desktop's way.
    // Without XDG_DATA_DIRS the tools fall back to the standard system folders.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "DE", "BROWSER", "XDG_DATA_DIRS"}) {
      saved_.emplace_back(name, qgetenv(name));
      qunsetenv(name);
    }
  }
  ~DesktopHome() {
    // Newest first, so that a name saved twice would end with its oldest value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      // A null value means the variable was not set, an empty one that it was set to nothing; the
      // two are put back differently.
      if (it->second.isNull())
        qunsetenv(it->first);
      else
        qputenv(it->first, it->second);
    }
  }
  QString path(const QString &relative) const { return root_ + QLatin1Char('/') + relative; }
  // The display is named just for started tools. This process keeps its own DISPLAY.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4242"));
    return env;
  }

private:
  void set(const char *name, const QString &value) {
    saved_.emplace_back(name, qgetenv(name));
    qputenv(name, value.toLocal8Bit());
  }
  QString root_;
  // Holds the names as bare pointers, so they have to outlive the object; string literals do.
  std::vector<std::pair<const char *, QByteArray>> saved_;
};

bool toolsPresent() {
  for (const char *tool : {"desktop-file-validate", "gio", "xdg-mime", "xdg-open"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      return false;
  return true;
}

} // namespace

// Program paths with each kind of character the entry format treats apart:
// the launch-at-login entry must start the program at any of them.
TEST(DesktopEntryExec, TheAutostartEntryStartsTheProgramFromAnyPath) {
  if (!toolsPresent())
    GTEST_SKIP() << "desktop-file-utils, libglib2.0-bin or xdg-utils missing: run scripts/install-deps";
  DesktopHome home(QStringLiteral("autostart-paths"));
  const struct {
    const char *folder;
    // "@" stands for the programs folder. With nullptr the value is not compared as text, but it
    // still has to be a plain path that leads to the program.
    const char *exec; // the Exec value written, when it is known exactly
  } cases[] = {
      {"plain", "@/plain/zarizo"},  {"100% sure", nullptr},       {"100%", nullptr},
      {"with space", nullptr},      {"cost $HOME `id`", nullptr}, {"back\\slash", nullptr},
      {"say \"hi\" it's", nullptr}, {"semi;colon#hash", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.folder);
    const QString folder = home.path(QStringLiteral("programs/")) + QString::fromUtf8(c.folder);
    const QString program = folder + QStringLiteral("/zarizo");
    const QString marker = home.path(QStringLiteral("started"));
    QFile::remove(marker);
    writeFile(program, "#!/bin/sh\necho started >\"$MARKER\"\n", true);
    ASSERT_TRUE(Autostart::setEnabled(true, program));
    const QString entry = Autostart::entryPath();
    const QString text = readAll(entry);
    // Takes what follows the first "\nExec=" up to the line's end: from "[Desktop
    // Entry]\nExec=/a/b\nName=N" it gets "/a/b". The leading newline keeps a key such as TryExec
    // from matching.
    const QString exec = text.section(QStringLiteral("\nExec="), 1).section(QLatin1Char('\n'), 0, 0);
    if (c.exec) {
      EXPECT_EQ(exec,
                QString::fromUtf8(c.exec).replace(QLatin1Char('@'), home.path(QStringLiteral("programs"))));
    }
    // Every path is reached by a plain one, also by login runners that take
    // the line's first word as it stands (openbox's runs "sh -c 'exec <Exec>'").
    EXPECT_TRUE(DesktopEntry::isPlainPath(exec)) << exec.toStdString();
    // Both sides are resolved to the real file, since the entry may name a link and not the
    // program itself.
    EXPECT_EQ(QFileInfo(DesktopEntry::execProgram(exec)).canonicalFilePath(),
              QFileInfo(program).canonicalFilePath());
    QProcessEnvironment shellEnv = home.environment();
    shellEnv.insert(QStringLiteral("MARKER"), marker);
    // The value goes to the shell without quotes, as a login runner would pass it, so a space or
    // "$" in it would break the start. Through exec the code is that of the program.
    const ToolRun byShell =
        run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec ") + exec}, shellEnv);
    EXPECT_EQ(byShell.code, 0) << byShell.output.toStdString();
    ASSERT_TRUE(QFile::exists(marker)) << text.toStdString();
    // Removed again, so that the file found after gio's launch can only come from that launch.
    QFile::remove(marker);

    const ToolRun validated = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validated.code, 0) << validated.output.toStdString() << text.toStdString();
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("MARKER"), marker);
    const ToolRun launched = run(QStringLiteral("gio"), {QStringLiteral("launch"), entry}, env);
    EXPECT_EQ(launched.code, 0) << launched.output.toStdString() << text.toStdString();
    // The launcher can return before the program has written its file, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000)) << text.toStdString();
  }
}

// A login start left switched on by another copy of the program follows
// the copy that runs; one switched off, or never made, stays as it is.
TEST(DesktopEntryExec, AnEnabledLoginStartFollowsTheProgramThatRuns) {
  DesktopHome home(QStringLiteral("autostart-follow"));
  const QString entry = Autostart::entryPath();
  const QString program = home.path(QStringLiteral("programs/now/zarizo"));
  writeFile(program, "#!/bin/sh\n", true);

  // With no entry there is nothing to follow, and the call must not switch the login start on by
  // making one.
  Autostart::followProgram(program);
  EXPECT_FALSE(QFile::exists(entry));

  // No program exists at this path, as when the copy that made the entry has been deleted.
  ASSERT_TRUE(Autostart::setEnabled(true, home.path(QStringLiteral("programs/removed/zarizo"))));
  Autostart::followProgram(program);
  EXPECT_EQ(
      DesktopEntry::execProgram(readAll(entry).section(QStringLiteral("\nExec="), 1).section('\n', 0, 0)),
      program)
      << readAll(entry).toStdString();
  EXPECT_TRUE(Autostart::isEnabled());

  // Hidden=true is the desktop standard's way to say an entry counts as deleted; here it is a
  // login start switched off.
  const QByteArray off = "[Desktop Entry]\nType=Application\nName=Zarizo\nExec=/old/zarizo\nHidden=true\n";
  writeFile(entry, off);
  Autostart::followProgram(program);
  // Compared as a whole, so even a rewritten Exec line in a switched-off entry would show.
  EXPECT_EQ(readAll(entry).toUtf8(), off);
}

// A program path that needs quoting is named through a link of a plain
// path, kept pointing at the program that ran last; with no plain place for
// the link the program's own path stays.
TEST(DesktopEntryExec, APathThatNeedsQuotingIsReachedThroughAPlainLink) {
  DesktopHome home(QStringLiteral("launch-path"));
  const QString links = home.path(QStringLiteral("data/Zarizo/bin"));
  const QString plain = home.path(QStringLiteral("programs/plain/zarizo"));
  const QString spaced = home.path(QStringLiteral("programs/my apps/zarizo"));
  const QString percent = home.path(QStringLiteral("programs/100%/zarizo"));
  for (const QString &program : {plain, spaced, percent})
    writeFile(program, "#!/bin/sh\n", true);

  // A path that is plain already comes back as it is, and the next check sees that no link was
  // made on the way.
  EXPECT_EQ(DesktopEntry::launchPath(plain, links), plain);
  EXPECT_FALSE(QFileInfo::exists(links + QStringLiteral("/zarizo")));
  // The first path makes the link, the second has to replace it, and the third turns it back to a
  // target it had before.
  for (const QString &program : {spaced, percent, spaced}) {
    SCOPED_TRACE(program.toStdString());
    const QString launch = DesktopEntry::launchPath(program, links);
    EXPECT_EQ(launch, links + QStringLiteral("/zarizo"));
    EXPECT_EQ(QFileInfo(launch).symLinkTarget(), program);
  }
  // Nothing but the link may remain after three changes, such as a temporary name. The System
  // filter is there to list links whose target is gone as well.
  EXPECT_EQ(QDir(links).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("zarizo")});
  // A link under "my data" would have a space in its own path and gain nothing, so the program's
  // path is returned.
  EXPECT_EQ(DesktopEntry::launchPath(spaced, home.path(QStringLiteral("my data"))), spaced);
}

// The browser opens the callback address with xdg-open; the handler entry
// starts the program, which hands the address to the instance that runs.
// Outside the big desktops xdg-open runs the Exec line's first word as it
// stands, so a program path with a space or a "%" must not show in it.
TEST(UrlHandlerEntry, XdgOpenHandsEveryCallbackToTheRunningApp) {
  if (!toolsPresent())
    GTEST_SKIP() << "xdg-utils missing: run scripts/install-deps";
  // Each round has a home, an entry and a channel of its own, all gone before the next round
  // starts.
  for (const char *folder : {"", "my apps", "100%"}) {
    SCOPED_TRACE(folder);
    DesktopHome home(QStringLiteral("url-handler"));
    QString program = QStringLiteral(ZARIZO_APP_PROGRAM);
    if (*folder) {
      program =
          home.path(QStringLiteral("programs/") + QString::fromUtf8(folder) + QStringLiteral("/zarizo"));
      QDir().mkpath(QFileInfo(program).absolutePath());
      // The built program is linked into the awkward folder. launchPath() then adds a plain link
      // to that one, so the entry reaches the program over two links.
      ASSERT_TRUE(QFile::link(QStringLiteral(ZARIZO_APP_PROGRAM), program));
    }
    const QString applications = home.path(QStringLiteral("data/applications"));
    ASSERT_TRUE(UrlSchemeRegistration::writeDesktopEntry(
        applications, DesktopEntry::launchPath(program, home.path(QStringLiteral("data/Zarizo/bin"))),
        kSchemes));
    const QString entryPath =
        applications + QLatin1Char('/') + QString::fromLatin1(UrlSchemeRegistration::desktopFileName);
    const ToolRun validated = run(QStringLiteral("desktop-file-validate"), {entryPath});
    EXPECT_EQ(validated.code, 0) << validated.output.toStdString();

    const QString mimeapps = home.path(QStringLiteral("config/mimeapps.list"));
    // Claims the schemes through the given runner, which reports success by exit code 0. What
    // comes back are the schemes that could not be claimed, so an empty list is the good result.
    const QStringList unclaimed = UrlSchemeRegistration::claimSchemes(
        QStandardPaths::findExecutable(QStringLiteral("xdg-mime")), mimeapps,
        QString::fromLatin1(UrlSchemeRegistration::desktopFileName), kSchemes,
        [](const QString &program, const QStringList &arguments) {
          return run(program, arguments).code == 0;
        });
    EXPECT_TRUE(unclaimed.isEmpty()) << unclaimed.join(',').toStdString();

    // This process plays the instance that runs. It has to listen before xdg-open is started, or
    // the program started by the entry would find no one to hand the address to.
    CallbackUrlChannel channel(CallbackUrlChannel::defaultServerName(), kSchemes);
    ASSERT_TRUE(channel.listen());
    QSignalSpy received(&channel, &CallbackUrlChannel::urlReceived);
    // xdg-open passes this environment on to the program it starts, which needs the offscreen
    // platform because the display named here does not exist.
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZARIZO_NO_SCHEME_REGISTRATION"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZARIZO_ASSET_DIR"), test::sourcePath(QStringLiteral("assets")));
    for (const QString &url : {QStringLiteral("com.zazevavi.kestrin://login-callback/?code=1&state=a"),
                               QStringLiteral("com.zazevavi.kestrin.slack://auth?email=a%40b.c&token=t")}) {
      SCOPED_TRACE(url.toStdString());
      // Without this the address received in the first round would satisfy the wait of the second.
      received.clear();
      // Asks the desktop's own tool who handles the scheme, the part of the address before "://".
      // A wrong claim then shows here and not as a long wait below.
      const ToolRun query =
          run(QStringLiteral("xdg-mime"),
              {QStringLiteral("query"), QStringLiteral("default"),
               QStringLiteral("x-scheme-handler/") + url.section(QStringLiteral("://"), 0, 0)},
              env);
      EXPECT_EQ(query.output.trimmed(), QString::fromLatin1(UrlSchemeRegistration::desktopFileName));
      // Not run(), which would block this thread: qWaitFor() keeps handling events, so the channel
      // can receive while xdg-open is still at work.
      QProcess opener;
      opener.setProcessEnvironment(env);
      opener.setProcessChannelMode(QProcess::MergedChannels);
      opener.start(QStringLiteral("xdg-open"), {url});
      ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 30000))
          << opener.readAll().toStdString() << readAll(entryPath).toStdString();
      // The addresses hold "&", "?" and "%", which a shell or an Exec line can treat as special;
      // equality shows that they came through whole.
      EXPECT_EQ(received.front().front().toUrl(), QUrl(url));
      // Delivery is not enough: the opener has to end as well, and with code 0, or a browser would
      // take the call for a failure.
      ASSERT_TRUE(QTest::qWaitFor([&] { return opener.state() == QProcess::NotRunning; }, 30000));
      EXPECT_EQ(opener.exitCode(), 0) << opener.readAll().toStdString();
    }
  }
}

// Every start claims what is not yet claimed, one scheme after the other,
// and starts nothing when both are already the app's.
TEST(UrlHandlerEntry, EachStartClaimsOnlyWhatIsNotOursYet) {
  if (!toolsPresent())
    GTEST_SKIP() << "xdg-utils missing: run scripts/install-deps";
  DesktopHome home(QStringLiteral("url-claims"));
  // The real tools behind stand-ins that log each start.
  const QString bin = home.path(QStringLiteral("bin"));
  const QString log = home.path(QStringLiteral("started.log"));
  for (const char *tool : {"xdg-mime", "update-desktop-database"}) {
    const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    // Writes its name and arguments as one line to the log, then becomes the real tool, so that
    // exit code and output are the real ones. The paths stand in single quotes and must not
    // contain one.
    writeFile(bin + QLatin1Char('/') + QString::fromLatin1(tool),
              QStringLiteral("#!/bin/sh\necho \"%1 $*\" >>'%2'\nexec '%3' \"$@\"\n")
                  .arg(QString::fromLatin1(tool), log, real)
                  .toUtf8(),
              true);
  }
  // PATH is not among the variables DesktopHome saves, so the test keeps the old value and sets it
  // back at its end.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.toLocal8Bit() + ':' + path);
  auto starts = [&] { return readAll(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
  // Work handed to the global thread pool must be done before the files and the log are looked at.
  auto install = [] {
    UrlSchemeRegistration::install(kSchemes);
    QThreadPool::globalInstance()->waitForDone();
  };
  const QString mimeapps = home.path(QStringLiteral("config/mimeapps.list"));
  const QString entry = QString::fromLatin1(UrlSchemeRegistration::desktopFileName);

  install();
  for (const QString &scheme : kSchemes)
    EXPECT_EQ(UrlSchemeRegistration::defaultHandler(mimeapps, QStringLiteral("x-scheme-handler/") + scheme),
              entry)
        << readAll(mimeapps).toStdString();
  // One claim for each of the two schemes.
  EXPECT_EQ(starts().filter(QStringLiteral("xdg-mime default")).size(), 2)
      << starts().join('\n').toStdString();

  install();
  // The log is not cleared between the calls, so three covers both: the two claims and one other
  // start, all from the first install. Anything started by the second would raise the number.
  EXPECT_EQ(starts().size(), 3) << starts().join('\n').toStdString();

  // A claim lost since (another program took the Slack scheme) is made again.
  ASSERT_EQ(run(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("other.desktop"),
                                             QStringLiteral("x-scheme-handler/com.zazevavi.kestrin.slack")})
                .code,
            0);
  const int before = starts().size();
  install();
  EXPECT_EQ(UrlSchemeRegistration::defaultHandler(
                mimeapps, QStringLiteral("x-scheme-handler/com.zazevavi.kestrin.slack")),
            entry);
  EXPECT_EQ(UrlSchemeRegistration::defaultHandler(mimeapps,
                                                  QStringLiteral("x-scheme-handler/com.zazevavi.kestrin")),
            entry);
  // Exactly one new line: the lost scheme is claimed again, while the other scheme and the
  // unchanged entry cause no start.
  EXPECT_EQ(starts().mid(before),
            QStringList{QStringLiteral("xdg-mime default ") + entry +
                        QStringLiteral(" x-scheme-handler/com.zazevavi.kestrin.slack")});
  qputenv("PATH", path);
}

// Installed, the launcher claims the schemes: the entry an earlier start
// wrote goes, and the launcher becomes the default handler.
TEST(UrlHandlerEntry, AnInstalledLauncherTakesTheHandlerEntrysPlace) {
  if (!toolsPresent())
    GTEST_SKIP() << "xdg-utils missing: run scripts/install-deps";
  DesktopHome home(QStringLiteral("url-launcher"));
  const QString applications = home.path(QStringLiteral("data/applications"));
  // install() is given no program, so the launcher names the program that is running, here the
  // test itself.
  const QString program = QCoreApplication::applicationFilePath();
  ASSERT_TRUE(UrlSchemeRegistration::writeDesktopEntry(applications, program, kSchemes));
  QString mime;
  // Every type ends with a semicolon, the last one too, as the entry format has it for lists.
  for (const QString &scheme : kSchemes)
    mime += QStringLiteral("x-scheme-handler/") + scheme + QLatin1Char(';');
  const QString launcher = applications + QStringLiteral("/zarizo.desktop");
  // The %u is left alone by arg(), which replaces markers with a digit, and stays in the entry as
  // the place for the address.
  writeFile(launcher,
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Zarizo\nExec=%1 %u\nIcon=zarizo\n"
                           "MimeType=%2\n")
                .arg(DesktopEntry::execArgument(program), mime)
                .toUtf8());
  // A launcher counts when it starts this very program and lists every scheme. The two checks
  // after it break one condition each: another program, then a scheme that is not listed.
  ASSERT_TRUE(UrlSchemeRegistration::entryHandles(launcher, program, kSchemes));
  EXPECT_FALSE(UrlSchemeRegistration::entryHandles(launcher, QStringLiteral("/elsewhere/zarizo"), kSchemes));
  EXPECT_FALSE(UrlSchemeRegistration::entryHandles(
      launcher, program, kSchemes + QStringList{QStringLiteral("com.googleusercontent.apps.1-a")}));

  UrlSchemeRegistration::install(kSchemes);
  // The handler entry and the defaults are checked next, so pool work has to be over.
  QThreadPool::globalInstance()->waitForDone();
  // With both files in place two entries would offer the same schemes.
  EXPECT_FALSE(QFile::exists(applications + QLatin1Char('/') +
                             QString::fromLatin1(UrlSchemeRegistration::desktopFileName)));
  const QString mimeapps = home.path(QStringLiteral("config/mimeapps.list"));
  for (const QString &scheme : kSchemes)
    EXPECT_EQ(UrlSchemeRegistration::defaultHandler(mimeapps, QStringLiteral("x-scheme-handler/") + scheme),
              QStringLiteral("zarizo.desktop"))
        << readAll(mimeapps).toStdString();
}
