#include "config/core/asset_bundle.h"
#include "config/core/environment.h"
#include "config/core/providers.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {
Json fullConfig() {
  return json::parse(AssetBundle::instance().loadBytes(QStringLiteral("assets/config/config.json")));
}
} // namespace

TEST(Environment, TheShippedFileReadsAndRoundTrips) {
  const Environment env = Environment::fromJson(fullConfig());
  EXPECT_EQ(env, Environment::fromJson(fullConfig()));
  EXPECT_EQ(env.toJson(), fullConfig());
  EXPECT_EQ(qHash(env), qHash(Environment::fromJson(fullConfig())));
  // Key order of the file format.
  EXPECT_EQ(env.toJson().begin().key(), "supabaseUrl");
}

TEST(Environment, TheOptionalHostnameMayBeMissingAndIsLeftOutOfToJson) {
  Json j = fullConfig();
  j.erase("supabaseAuthCallbackUrlHostname");
  const Environment env = Environment::fromJson(j);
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
  for (auto it = base.begin(); it != base.end(); ++it) {
    const std::string key = it.key();
    if (key == "supabaseAuthCallbackUrlHostname")
      continue;
    for (int variant = 0; variant < 3; ++variant) {
      Json j = fullConfig();
      if (variant == 0)
        j.erase(key);
      else if (variant == 1)
        j[key] = nullptr;
      else
        j[key] = 42;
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
  f.open(QIODevice::WriteOnly);
  f.write("[1, 2]");
  f.close();
  AssetBundle::instance().clearCache();
  EXPECT_THROW(Environment::load(), EnvironmentError);
  AssetBundle::instance().setRoot(test::sourcePath(QStringLiteral("assets")));
}

TEST(Providers, DebugSessionKeyUsesTheFirstHostLabel) {
  EXPECT_EQ(debugSessionStorageKey(QStringLiteral("https://abcd.supabase.co")),
            QStringLiteral("sb-abcd-auth-token-debug"));
}
