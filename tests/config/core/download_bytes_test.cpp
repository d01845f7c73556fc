/*
 * Runs multi-file downloads against a temporary directory, with the folder dialog answered by a
 * lambda and the toast silenced. The fixture changes the shared DownloadDialogs::current() in
 * SetUp and puts it back in TearDown. In between, the tests run downloadBytes to its end through
 * awaitTask and compare what lies in the out folder and beside it.
 */
#include "config/core/download_bytes.h"

#include "support/await_task.h"
#include "support/print_qstring.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// Several files go into the chosen folder; the dialogs are replaced.
class FolderDownload : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = DownloadDialogs::current();
    DownloadDialogs::current().folder = [this]() -> std::optional<QString> { return dir_.path() + "/out"; };
    DownloadDialogs::current().toast = [](const auto &, const auto &, const QString &) {};
    QDir().mkpath(dir_.path() + "/out");
  }
  void TearDown() override { DownloadDialogs::current() = saved_; }

  // Sorted by name, so "r (2).pdf" comes before "r.pdf", as a space sorts before a dot.
  // Directories are left out, so filesIn("") does not list out itself.
  QStringList filesIn(const QString &folder) const {
    return QDir(dir_.path() + folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  }
  QByteArray read(const QString &path) const {
    QFile f(dir_.path() + path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  QTemporaryDir dir_;
  DownloadDialogs saved_;
};

TEST_F(FolderDownload, NamesStayInsideTheFolder) {
  struct Case {
    const char *label;
    QStringList names;
    std::optional<QStringList> extensions;
    bool written;
    QStringList files;
  };
  const Case cases[] = {
      {"parent segments are dropped", {"../x", "a/b", "c\\d"}, std::nullopt, true, {"b", "d", "x"}},
      {"a second file of one name is numbered",
       {"r.pdf", "r.pdf", "r.pdf"},
       std::nullopt,
       true,
       {"r (2).pdf", "r (3).pdf", "r.pdf"}},
      {"extensions only for names without one",
       {"report", "report.final"},
       QStringList{"pdf", "pdf"},
       true,
       {"report.final", "report.pdf"}},
      {"a bare parent name refuses the whole download", {"ok.txt", ".."}, std::nullopt, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Files left by the case before would change both the numbering and the list.
    QDir(dir_.path() + "/out").removeRecursively();
    QDir().mkpath(dir_.path() + "/out");
    QList<QByteArray> contents;
    for (int i = 0; i < c.names.size(); ++i)
      contents.append(QByteArray("file ") + QByteArray::number(i));
    EXPECT_EQ(awaitTask(downloadBytes(contents, c.names, c.extensions)), c.written);
    EXPECT_EQ(filesIn("/out"), c.files);
    EXPECT_TRUE(filesIn("").isEmpty()) << "nothing lands beside the folder";
  }
}

TEST_F(FolderDownload, AnExistingFileIsKept) {
  {
    QFile f(dir_.path() + "/out/old.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
  }
  // The second file is what brings up the folder dialog: a single one would go to saveFile, which
  // this fixture does not replace.
  EXPECT_TRUE(awaitTask(downloadBytes({QByteArray("new"), QByteArray("other")}, {"old.txt", "b.txt"})));
  EXPECT_EQ(read("/out/old.txt"), QByteArray("mine"));
  EXPECT_EQ(read("/out/old (2).txt"), QByteArray("new"));
}

} // namespace
} // namespace zarizo
