/*
 * Checks how Environment reads the config file, how a storage key is derived from the backend's
 * address, and how downloads name and place their files. The config tests go through the shared
 * AssetBundle: its cache is cleared after each rewrite of a file, and its root is set back to the
 * source assets at the end, since fullConfig reads from there. The download tests replace
 * callbacks in the shared DownloadDialogs::current(), run the task to its end, look at the disk
 * and the toasts, and then restore the saved callbacks.
 */
#include "config/core/asset_bundle.h"
#include "config/core/environment.h"
#include "config/core/providers.h"
#include "platform/backend/backend_client.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {
// Parses the file anew on each call, so a test may change its copy freely. The bundle's root must
// be a folder that holds config/config.json at that moment.
Json fullConfig() {
  return json::parse(AssetBundle::instance().loadBytes(QStringLiteral("assets/config/config.json")));
}
} // namespace

TEST(Environment, TheShippedFileReadsAndRoundTrips) {
  const Environment env = Environment::fromJson(fullConfig());
  EXPECT_EQ(env, Environment::fromJson(fullConfig()));
  EXPECT_EQ(env.toJson(), fullConfig());
  // Equal values have to hash alike, or a lookup in a hash keyed by Environment would miss them.
  EXPECT_EQ(qHash(env), qHash(Environment::fromJson(fullConfig())));
  // Key order of the file format.
  EXPECT_EQ(env.toJson().begin().key(), "supabaseUrl");
}

TEST(Environment, TheOptionalHostnameMayBeMissingAndIsLeftOutOfToJson) {
  Json j = fullConfig();
  j.erase("supabaseAuthCallbackUrlHostname");
  const Environment env = Environment::fromJson(j);
  // A missing key is read as no value rather than as an empty text, and toJson leaves the key out
  // instead of writing null.
  EXPECT_FALSE(env.supabaseAuthCallbackUrlHostname.has_value());
  EXPECT_FALSE(env.toJson().contains("supabaseAuthCallbackUrlHostname"));
}

TEST(Environment, ExtraKeysAreIgnored) {
  Json j = fullConfig();
  j["somethingNew"] = 1;
  EXPECT_NO_THROW(Environment::fromJson(j));
}

TEST(Environment, EveryRequiredKeyMissingOrNotATextFailsNamingTheFileAndKey) {
  const Json base = fullConfig();
  // The keys come from the shipped file itself, so one added there is tested as required unless
  // the skip below names it.
  for (auto it = base.begin(); it != base.end(); ++it) {
    const std::string key = it.key();
    if (key == "supabaseAuthCallbackUrlHostname" || key == "websiteUrl")
      continue; // optional
    // Variant 0 removes the key, 1 sets it to null and 2 makes it a number. The config is read
    // afresh each time, so just one key is bad at once.
    for (int variant = 0; variant < 3; ++variant) {
      Json j = fullConfig();
      if (variant == 0)
        j.erase(key);
      else if (variant == 1)
        j[key] = nullptr;
      else
        j[key] = 42;
      // Any other exception type leaves this try uncaught and fails the test. The message has to
      // name both the file and the key.
      try {
        Environment::fromJson(j);
        ADD_FAILURE() << "accepted a bad " << key;
      } catch (const EnvironmentError &e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("assets/config/config.json"), std::string::npos);
        EXPECT_NE(what.find(key), std::string::npos) << what;
      }
    }
  }
}

TEST(Environment, LoadFailsClearlyOnAMissingFileOrBrokenJson) {
  const QString dir = test::freshDir(QStringLiteral("assets"));
  AssetBundle::instance().setRoot(dir);
  // With no file there at all the error is the bundle's AssetError; a file that is found but
  // unusable gives EnvironmentError, as below.
  EXPECT_THROW(Environment::load(), AssetError);
  QDir().mkpath(dir + QStringLiteral("/config"));
  QFile f(dir + QStringLiteral("/config/config.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{ not json");
  f.close();
  AssetBundle::instance().clearCache();
  try {
    Environment::load();
    ADD_FAILURE();
  } catch (const EnvironmentError &e) {
    EXPECT_NE(std::string(e.what()).find("not valid JSON"), std::string::npos);
  }
  // Opening with WriteOnly truncates, so nothing of the longer broken text stays behind the new
  // one. This text is valid JSON, but its top level is an array and not an object.
  f.open(QIODevice::WriteOnly);
  f.write("[1, 2]");
  f.close();
  AssetBundle::instance().clearCache();
  EXPECT_THROW(Environment::load(), EnvironmentError);
  AssetBundle::instance().setRoot(test::sourcePath(QStringLiteral("assets")));
}

// Read again, the file gives what it says now, whatever an earlier reading
// gave; read as it was, it gives the same again.
TEST(Environment, LoadGivesTheFileAsItIsNow) {
  const QString dir = test::freshDir(QStringLiteral("assets"));
  QDir().mkpath(dir + QStringLiteral("/config"));
  // Has to be read before setRoot(dir) below, because the new folder has no config.json yet.
  Json config = fullConfig();
  const auto write = [&](const QString &site) {
    config["websiteUrl"] = site.toStdString();
    QFile f(dir + QStringLiteral("/config/config.json"));
    // An ASSERT inside a lambda returns from the lambda alone; after a failed open the test would
    // go on to the checks below.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(config.dump()));
    f.close();
    AssetBundle::instance().clearCache();
  };
  AssetBundle::instance().setRoot(dir);
  // The third step goes back to the first address, so returning to earlier contents is covered as
  // well as changing to new ones.
  for (const QString &site : {QStringLiteral("https://one.example"), QStringLiteral("https://two.example"),
                              QStringLiteral("https://one.example")}) {
    write(site);
    EXPECT_EQ(Environment::load().websiteUrl, site);
    EXPECT_EQ(Environment::load().websiteUrl, site) << "again";
  }
  write(QStringLiteral("https://three.example"));
  QFile f(dir + QStringLiteral("/config/config.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{ not json");
  f.close();
  AssetBundle::instance().clearCache();
  // The good readings before it do not stand in for a file that is now broken.
  EXPECT_THROW(Environment::load(), EnvironmentError);
  AssetBundle::instance().setRoot(test::sourcePath(QStringLiteral("assets")));
}

// The host abcd.supabase.co is cut at its first dot, and abcd goes between "sb-" and
// "-auth-token-debug".
TEST(Providers, DebugSessionKeyUsesTheFirstHostLabel) {
  EXPECT_EQ(BackendClient::debugStorageKey(QUrl(QStringLiteral("https://abcd.supabase.co"))),
            QStringLiteral("sb-abcd-auth-token-debug"));
}

#include "config/core/download_bytes.h"

namespace {
// waitFor spins an event loop until the task is done, so a test can use the result like that of a
// plain call.
template <class T> T runTask(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}
// The marker keeps a file that was never written apart from one that was written empty.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(DownloadBytes, OneFileGetsTheExtensionOnlyWhenThePathHasNoDot) {
  const QString dir = test::freshDir(QStringLiteral("dl"));
  // The callbacks set below refer to locals of this test, so the saved ones have to be back before
  // those locals go.
  DownloadDialogs saved = DownloadDialogs::current();
  QStringList toasts;
  DownloadDialogs::current().toast = [&](const std::optional<QString> &, const std::optional<QString> &,
                                         const QString &p) { toasts << p; };
  // A dot anywhere in the path counts: in "/v1.2/report" it belongs to the folder, and still no
  // ".pdf" is added. The test does not create that folder, so the download has to.
  struct Case {
    QString chosen;
    QString written;
  } cases[] = {{dir + "/report", dir + "/report.pdf"},
               {dir + "/v1.2/report", dir + "/v1.2/report"},
               {dir + "/report.txt", dir + "/report.txt"}};
  for (const auto &c : cases) {
    // The lambda refers to c, which lives for one turn of the loop, so it is replaced on each turn
    // and again after the loop.
    DownloadDialogs::current().saveFile = [&](const QString &) { return std::optional<QString>(c.chosen); };
    EXPECT_TRUE(runTask(downloadBytes({"bytes"}, {"report"}, QStringList{"pdf"})));
    EXPECT_EQ(readAll(c.written), QByteArray("bytes")) << c.written.toStdString();
  }
  EXPECT_EQ(toasts.size(), 3);
  // A file that cannot be written (its folder is a file) is a failed download, without a toast.
  QFile blocker(dir + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  DownloadDialogs::current().saveFile = [&](const QString &) {
    return std::optional<QString>(dir + "/blocker/report.pdf");
  };
  EXPECT_FALSE(runTask(downloadBytes({"bytes"}, {"report"})));
  EXPECT_EQ(toasts.size(), 3);
  // An empty optional is a cancelled dialog, which counts as a download that did not happen.
  DownloadDialogs::current().saveFile = [](const QString &) { return std::optional<QString>(); };
  EXPECT_FALSE(runTask(downloadBytes({"bytes"}, {"report"})));
  DownloadDialogs::current() = saved;
}

// The save dialog opens in the user's Downloads folder, not in the folder
// the program was started from; after a download, where that one went.
TEST(DownloadBytes, TheDialogsOpenInDownloadsThenWhereTheLastDownloadWent) {
  const QString home = test::freshDir(QStringLiteral("dl-home"));
  const QString elsewhere = test::freshDir(QStringLiteral("dl-elsewhere"));
  const QString many = test::freshDir(QStringLiteral("dl-many-start"));
  // On Linux, Qt finds the Downloads folder from HOME and from user-dirs.dirs under
  // XDG_CONFIG_HOME. Both are pointed into the fresh home, or the settings of the machine running
  // the test would decide the result.
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
  DownloadDialogs saved = DownloadDialogs::current();
  DownloadDialogs::current().toast = [](const std::optional<QString> &, const std::optional<QString> &,
                                        const QString &) {};
  // An empty path forgets the folder that an earlier test's download may have left remembered; the
  // same call at the end does this for the tests that follow.
  rememberDownloadFolder(QString());
  EXPECT_EQ(downloadDialogStart(QStringLiteral("a.pdf")), home + "/a.pdf") << "no Downloads folder yet";
  ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("Downloads")));
  EXPECT_EQ(downloadDialogStart(QStringLiteral("a.pdf")), home + "/Downloads/a.pdf");

  DownloadDialogs::current().saveFile = [&](const QString &) {
    return std::optional<QString>(elsewhere + "/a.pdf");
  };
  EXPECT_TRUE(runTask(downloadBytes({"a"}, {"a.pdf"})));
  EXPECT_EQ(downloadDialogStart(QStringLiteral("b.pdf")), elsewhere + "/b.pdf");
  DownloadDialogs::current().folder = [&] { return std::optional<QString>(many); };
  EXPECT_TRUE(runTask(downloadBytes({"a", "b"}, {"c", "d"})));
  // Called without a name, it gives the folder itself. canonicalFilePath is empty for a path that
  // does not exist, so this check must come before the folder is removed.
  EXPECT_EQ(downloadDialogStart(), QFileInfo(many).canonicalFilePath());
  // A folder that went away since is not offered.
  ASSERT_TRUE(QDir(many).removeRecursively());
  // The fallback is Downloads, not elsewhere, which was remembered before many.
  EXPECT_EQ(downloadDialogStart(), home + "/Downloads");

  rememberDownloadFolder(QString());
  DownloadDialogs::current() = saved;
  qputenv("HOME", oldHome);
  // qgetenv gives a null array for a variable that was not set, and such a variable is removed
  // again rather than left set to an empty text.
  if (oldConfig.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(DownloadBytes, SeveralFilesGoToTheChosenFolderAndACancelWritesNothing) {
  const QString dir = test::freshDir(QStringLiteral("dl-many"));
  DownloadDialogs saved = DownloadDialogs::current();
  int toasts = 0;
  DownloadDialogs::current().toast = [&](const std::optional<QString> &, const std::optional<QString> &,
                                         const QString &) { ++toasts; };
  DownloadDialogs::current().folder = [] { return std::optional<QString>(); };
  EXPECT_FALSE(runTask(downloadBytes({"a", "b"}, {"a", "b"})));
  EXPECT_EQ(toasts, 0);
  DownloadDialogs::current().folder = [&] { return std::optional<QString>(dir); };
  // "first" gets ".png", while "second.txt" has an extension already, so its "jpg" goes unused.
  EXPECT_TRUE(runTask(downloadBytes({"a", "b"}, {"first", "second.txt"}, QStringList{"png", "jpg"})));
  EXPECT_EQ(readAll(dir + "/first.png"), QByteArray("a"));
  EXPECT_EQ(readAll(dir + "/second.txt"), QByteArray("b"));
  // An empty list asks for a folder, writes nothing and still says so.
  EXPECT_TRUE(runTask(downloadBytes({}, {})));
  // Toasts are counted per download, not per file: one for the two files together and one for the
  // empty list.
  EXPECT_EQ(toasts, 2);
  DownloadDialogs::current() = saved;
}

TEST(DownloadBytes, ASendersNameIsCutToItsLastSegmentAndUnsafeNamesAreRefused) {
  // Slash and backslash both separate segments. "folder/" ends in an empty segment and "a/.." in
  // "..", so both are refused, and a control character refuses the whole name instead of being
  // stripped from it.
  struct Case {
    const char *sent;
    std::optional<QString> saved;
  } cases[] = {
      {"report.pdf", QStringLiteral("report.pdf")},
      {"../x", QStringLiteral("x")},
      {"a/b", QStringLiteral("b")},
      {"../.config/autostart/x.desktop", QStringLiteral("x.desktop")},
      {"..\\..\\evil.exe", QStringLiteral("evil.exe")},
      {"/etc/passwd", QStringLiteral("passwd")},
      {".hidden", QStringLiteral(".hidden")},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"a/..", std::nullopt},
      {"folder/", std::nullopt},
      {"bad\nname.txt", std::nullopt},
      {"bell\x07.txt", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(downloadFileName(QString::fromUtf8(c.sent)), c.saved) << c.sent;
}

TEST(DownloadBytes, SeveralFilesStayInsideTheFolderAndNeverReplaceAFileThere) {
  const QString root = test::freshDir(QStringLiteral("dl-names"));
  // The chosen folder lies one level below root, so that a name climbing out of it would land
  // where the checks below look.
  const QString dir = root + QStringLiteral("/chosen");
  ASSERT_TRUE(QDir().mkpath(dir));
  DownloadDialogs saved = DownloadDialogs::current();
  int toasts = 0;
  DownloadDialogs::current().toast = [&](const std::optional<QString> &, const std::optional<QString> &,
                                         const QString &) { ++toasts; };
  DownloadDialogs::current().folder = [&] { return std::optional<QString>(dir); };

  // Paths in names land in the folder under their last segment.
  EXPECT_TRUE(
      runTask(downloadBytes({"up", "sub", "auto"}, {"../x", "a/b", "../.config/autostart/x.desktop"})));
  EXPECT_EQ(readAll(dir + "/x"), QByteArray("up"));
  EXPECT_EQ(readAll(dir + "/b"), QByteArray("sub"));
  EXPECT_EQ(readAll(dir + "/x.desktop"), QByteArray("auto"));
  EXPECT_FALSE(QFileInfo::exists(root + "/x"));
  EXPECT_FALSE(QFileInfo::exists(root + "/.config"));

  // A name that is there already, twice in one download too, gets a number;
  // one file listed twice is written once, while two files that only have
  // equal contents are both kept.
  const QByteArray listedTwice("new");
  // The first and third entries are copies of one QByteArray and share its data; the two "same"
  // arrays further down are built separately. As x exists already, the numbers start at (2).
  EXPECT_TRUE(runTask(downloadBytes({listedTwice, "newer", listedTwice}, {"x", "x", "x"})));
  EXPECT_EQ(readAll(dir + "/x"), QByteArray("up"));
  EXPECT_EQ(readAll(dir + "/x (2)"), QByteArray("new"));
  EXPECT_EQ(readAll(dir + "/x (3)"), QByteArray("newer"));
  EXPECT_FALSE(QFileInfo::exists(dir + "/x (4)"));
  EXPECT_TRUE(runTask(downloadBytes({QByteArray("same"), QByteArray("same")}, {"left.txt", "right.txt"})));
  EXPECT_EQ(readAll(dir + "/left.txt"), QByteArray("same"));
  EXPECT_EQ(readAll(dir + "/right.txt"), QByteArray("same"));
  // The number goes before the first dot, giving "report (2).tar.gz" and not "report.tar (2).gz".
  // The next download finds both names taken and goes on to (3).
  EXPECT_TRUE(runTask(downloadBytes({"1", "2"}, {"report.tar.gz", "report.tar.gz"})));
  EXPECT_TRUE(runTask(downloadBytes({"3", "4"}, {"report.tar.gz", "other"})));
  EXPECT_EQ(readAll(dir + "/report.tar.gz"), QByteArray("1"));
  EXPECT_EQ(readAll(dir + "/report (2).tar.gz"), QByteArray("2"));
  EXPECT_EQ(readAll(dir + "/report (3).tar.gz"), QByteArray("3"));

  // A link planted under the name is not written through.
  ASSERT_TRUE(QFile::link(root + "/outside.txt", dir + "/link.txt"));
  // The link dangles, as outside.txt is never created. QFileInfo::exists follows links and would
  // report false for link.txt, although the name is taken.
  EXPECT_TRUE(runTask(downloadBytes({"L", "M"}, {"link.txt", "m"})));
  EXPECT_FALSE(QFileInfo::exists(root + "/outside.txt"));
  EXPECT_EQ(readAll(dir + "/link (2).txt"), QByteArray("L"));
  EXPECT_EQ(toasts, 6);

  // One refused name (or an extension that is a path) writes nothing at all.
  const qsizetype before = QDir(dir).entryList(QDir::Files | QDir::System).size();
  // The good name stands first in each list, so checking names one at a time while writing would
  // leave a file behind.
  EXPECT_FALSE(runTask(downloadBytes({"ok", "bad"}, {"fine.txt", ".."})));
  EXPECT_FALSE(runTask(downloadBytes({"ok", "bad"}, {"fine", "also"}, QStringList{"txt", "/../../y"})));
  EXPECT_FALSE(runTask(downloadBytes({"ok", "bad"}, {"fine.txt", "tab\there"})));
  // QDir::System makes both listings include the dangling link.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::System).size(), before);
  EXPECT_FALSE(QFileInfo::exists(dir + "/fine.txt"));
  EXPECT_EQ(toasts, 6);
  DownloadDialogs::current() = saved;
}

TEST(DownloadBytes, OneFileProposesOnlyTheBaseNameAndKeepsAFileTheExtensionWouldHit) {
  const QString dir = test::freshDir(QStringLiteral("dl-one"));
  DownloadDialogs saved = DownloadDialogs::current();
  DownloadDialogs::current().toast = [](const std::optional<QString> &, const std::optional<QString> &,
                                        const QString &) {};
  QStringList proposed;
  DownloadDialogs::current().saveFile = [&](const QString &name) {
    proposed << name;
    // Both downloads choose "/report" and get ".pdf" added afterwards. The second then meets the
    // report.pdf of the first, a name the dialog never returned, and is written as "report
    // (2).pdf".
    return std::optional<QString>(dir + "/report");
  };
  EXPECT_TRUE(runTask(downloadBytes({"first"}, {"../../report"}, QStringList{"pdf"})));
  EXPECT_TRUE(runTask(downloadBytes({"second"}, {"report"}, QStringList{"pdf"})));
  EXPECT_EQ(proposed, (QStringList{"report", "report"}));
  EXPECT_EQ(readAll(dir + "/report.pdf"), QByteArray("first"));
  EXPECT_EQ(readAll(dir + "/report (2).pdf"), QByteArray("second"));
  // Nothing is proposed for a name that is no file name.
  EXPECT_FALSE(runTask(downloadBytes({"third"}, {".."})));
  EXPECT_FALSE(runTask(downloadBytes({"third"}, {"report"}, QStringList{"../x"})));
  // The third proposal belongs to the bad extension: the name "report" is fine, so the dialog is
  // still asked and the download fails after it. The ".." before it never got that far.
  EXPECT_EQ(proposed.size(), 3);
  DownloadDialogs::current() = saved;
}
