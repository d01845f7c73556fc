#include "config/core/asset_bundle.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zarizo;

// The task-done sound ships with no asset folder of its own: wherever the
// folder is (the checkout's, as scripts/run gives it, a deployment copied from
// it, or one without sounds), the lookup gives a readable Ogg file, unless the
// folder brings its own sound.
TEST(AssetBundle, TheTaskDoneSoundIsAReadableFileWhereverTheAssetsAre) {
  const QString sound = QStringLiteral("assets/sounds/task_complete.mp3");
  const QString bare = test::freshDir(QStringLiteral("bare-assets"));
  const QString own = test::freshDir(QStringLiteral("own-assets"));
  QDir().mkpath(own + QStringLiteral("/sounds"));
  QFile ownSound(own + QStringLiteral("/sounds/task_complete.mp3"));
  ASSERT_TRUE(ownSound.open(QIODevice::WriteOnly));
  ownSound.write("ID3 own sound");
  ownSound.close();
  struct Case {
    QString root;
    QByteArray head;
  };
  const Case cases[] = {
      {test::sourcePath(QStringLiteral("assets")), QByteArrayLiteral("OggS")},
      {bare, QByteArrayLiteral("OggS")},
      {own, QByteArrayLiteral("ID3 own sound")},
  };
  for (const Case &c : cases) {
    AssetBundle::instance().setRoot(c.root);
    const QString path = AssetBundle::instance().filePath(sound);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.root.toStdString() << " -> " << path.toStdString();
    EXPECT_TRUE(file.read(c.head.size()) == c.head) << path.toStdString();
    EXPECT_FALSE(AssetBundle::instance().loadBytes(sound).isEmpty());
  }
  // Other assets still come from the folder alone.
  AssetBundle::instance().setRoot(bare);
  EXPECT_EQ(AssetBundle::instance().filePath(QStringLiteral("assets/config/config.json")),
            bare + QStringLiteral("/config/config.json"));
  AssetBundle::instance().setRoot(test::sourcePath(QStringLiteral("assets")));
}
