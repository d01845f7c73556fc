/*
 * Checks how the preferences record is loaded, changed, stored and protected when something fails.
 * Signed in, the controller loads the record from a data source; a set merges fields into it,
 * publishes the result and then writes it. Signed out, it shows a sample record and keeps a few
 * device settings through an installed pair of callbacks. The first tests use an in-memory source
 * that can be held or made to fail. The later ones use the real database with a keyring in a file,
 * where an unreadable record must not be lost.
 */
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/application/signed_out_device_prefs.h"

#include "config/database/local_db.h"
#include "config/theme/theme_context.h"
#include "features/common/sample/sample_state.h"
#include "features/preference/domain/fake_local_pref.h"
#include "features/preference/domain/print_pref.h"
#include "features/preference/infrastructure/db_local_pref_datasource.h"
#include "platform/crypto/at_rest_cipher.h"
#include "platform/keyring/keyring.h"
#include "platform/store/database.h"
#include "pref_test_support.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using test::MemoryPrefDatasource;

struct PrefFixture {
  std::shared_ptr<MemoryPrefDatasource> source = std::make_shared<MemoryPrefDatasource>();
  std::shared_ptr<LocalPrefController> controller;
  int notifications = 0;
  Subscription subscription;

  // Kept apart from construction because a signed-in controller starts its first load at once.
  // What the source should hold, delay or refuse must be set before this call.
  void build(bool signedIn) {
    controller =
        std::make_shared<LocalPrefController>(std::make_shared<LocalPrefRepository>(source), signedIn);
    subscription = controller->listen([this](const auto &, const auto &) { ++notifications; });
  }
  // Lets the first load finish.
  void settle() {
    // The load runs on the database thread: wait for it, not for a guess at
    // how long a busy machine takes.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->state().isLoading(); }, 10000));
  }
  // Needs a loaded or signed-out controller: current() is null during the first load.
  const LocalPrefEntity &now() const { return *controller->current(); }
};

OAuthEntity account(const QString &email) {
  OAuthEntity a;
  a.email = email;
  a.type = OAuthType::google;
  // The email is part of the token, so a test can search the raw database bytes for it.
  a.refreshToken = QStringLiteral("refresh-") + email;
  a.accessToken = Json{{"type", "Bearer"}, {"data", "access"}, {"expiry", "2030-01-01T00:00:00.000Z"}};
  return a;
}

TEST(LocalPrefControllerTest, SignedOutShowsTheSampleAndStoresNothing) {
  PrefFixture f;
  f.build(false);
  ASSERT_NE(f.controller->current(), nullptr);
  EXPECT_EQ(f.now(), fakeLocalPref());
  EXPECT_EQ(awaitTask(f.controller->get()), fakeLocalPref());
  // The change lands on top of the sample in memory and counts as a success, though the source is
  // neither read nor written.
  EXPECT_TRUE(awaitTask(f.controller->set({.hourlyWage = 60})));
  EXPECT_EQ(f.now().hourlyWage, 60);
  EXPECT_EQ(f.now().mailOAuths, fakeLocalPref().mailOAuths);
  EXPECT_EQ(f.source->writes, 0);
  EXPECT_EQ(f.source->reads, 0);
}

// Signed out, this device's look (theme, text size, zoom) and the hourly
// wage are kept where the application keeps them, and the next signed-out
// start comes back to them; the sample record's other fields are never
// written anywhere.
TEST(LocalPrefControllerTest, SignedOutTheDevicesLookIsKeptAndComesBack) {
  std::optional<LocalPrefEntity> kept;
  int saves = 0;
  // The callbacks are installed for the whole process and refer to locals of this test. They stand
  // in for the application's own storage: one returns what was kept, the other replaces it and
  // counts the call.
  installSignedOutDevicePrefs({[&] { return kept.value_or(LocalPrefEntity{}); },
                               [&](const LocalPrefEntity &own) {
                                 kept = own;
                                 ++saves;
                               }});
  {
    PrefFixture f;
    f.build(false);
    EXPECT_EQ(f.now(), fakeLocalPref());
    // The list width isn't one of the settings kept for the device, so it changes on screen
    // without a save.
    EXPECT_TRUE(awaitTask(f.controller->set({.mailListWidth = 300})));
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(awaitTask(f.controller->set({.hourlyWage = 60})));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(awaitTask(f.controller->set({.themeMode = ThemeMode::dark})));
    EXPECT_TRUE(awaitTask(f.controller->set({.devicePixelRatio = 1.5, .textScaler = 1.2})));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->themeMode, ThemeMode::dark);
    EXPECT_EQ(kept->textScaler, 1.2);
    EXPECT_EQ(kept->devicePixelRatio, 1.5);
    EXPECT_EQ(kept->hourlyWage, 60);
    // The record handed over holds the device's own fields alone. Even the width changed above is
    // missing, and so are the sample's accounts.
    EXPECT_FALSE(kept->mailListWidth);
    EXPECT_FALSE(kept->mailOAuths);
    EXPECT_EQ(f.source->writes, 0);
  }
  {
    PrefFixture f;
    f.build(false);
    EXPECT_EQ(f.now().themeMode, ThemeMode::dark);
    EXPECT_EQ(f.now().textScaler, 1.2);
    EXPECT_EQ(f.now().devicePixelRatio, 1.5);
    EXPECT_EQ(f.now().hourlyWage, 60);
    // The width of 300 from the first start wasn't kept, so the sample's value is back, while the
    // kept fields replace those of the sample.
    EXPECT_EQ(f.now().mailListWidth, fakeLocalPref().mailListWidth);
    EXPECT_EQ(f.now().mailOAuths, fakeLocalPref().mailOAuths);
    // Back to the display's own zoom: nothing kept for it.
    EXPECT_TRUE(awaitTask(f.controller->set({}, {.removeDevicePixelRatio = true})));
    EXPECT_FALSE(kept->devicePixelRatio);
  }
  // Takes the callbacks out again, as the variables they refer to end with this test and later
  // tests run in the same process.
  installSignedOutDevicePrefs({});
}

TEST(LocalPrefControllerTest, SignedInLoadsTheStoredRecordOrTheEmptyOne) {
  for (const bool stored : {false, true}) {
    PrefFixture f;
    if (stored)
      f.source->stored = LocalPrefEntity{.mailOAuths = QList<OAuthEntity>{account("a@x.test")}};
    // Holding the source makes the loading state visible. Without it the load could be over before
    // the two checks that follow build.
    f.source->hold();
    f.build(true);
    EXPECT_TRUE(f.controller->state().isLoading());
    EXPECT_EQ(f.controller->current(), nullptr);
    f.source->release();
    f.settle();
    ASSERT_NE(f.controller->current(), nullptr);
    EXPECT_EQ(f.now(), f.source->stored.value_or(LocalPrefEntity{})) << stored;
  }
}

TEST(LocalPrefControllerTest, SetMergesGivenFieldsAndHonoursRemoveFlags) {
  const LocalPrefEntity start{.devicePixelRatio = 1.5,
                              .excludedCalendarIds = QStringList{"B", "C"},
                              .mailListWidth = 280,
                              .mobileTabValuesV2 = QList<TabType>{TabType::inbox},
                              .defaultTimezone = QStringLiteral("Europe/Paris"),
                              .secondaryTimezone = QStringLiteral("Asia/Tokyo")};
  // The start record is the same for each case, and a case gives the fields to set, the remove
  // flags and a check of the outcome.
  struct Case {
    const char *name;
    LocalPrefEntity given;
    LocalPrefRemoveFlags flags;
    std::function<void(const LocalPrefEntity &)> check;
  };
  const std::vector<Case> cases = {
      {"a flag wins over a value",
       {.devicePixelRatio = 1.2},
       {.removeDevicePixelRatio = true},
       [](const LocalPrefEntity &p) { EXPECT_FALSE(p.devicePixelRatio); }},
      {"an unset field keeps its value",
       {.mailListWidth = 300},
       {},
       [](const LocalPrefEntity &p) {
         EXPECT_EQ(p.secondaryTimezone, QStringLiteral("Asia/Tokyo"));
         EXPECT_EQ(p.mailListWidth, 300);
         EXPECT_EQ(p.devicePixelRatio, 1.5);
       }},
      {"the remove flag clears the second zone",
       {},
       {.removeSecondaryTimezone = true},
       [](const LocalPrefEntity &p) { EXPECT_FALSE(p.secondaryTimezone); }},
      {"a list is replaced whole",
       {.excludedCalendarIds = QStringList{"A"}},
       {},
       [](const LocalPrefEntity &p) { EXPECT_EQ(p.excludedCalendarIds, QStringList{"A"}); }},
      {"fields without a set argument keep theirs",
       {.mobileTabValuesV2 = QList<TabType>{TabType::home}, .defaultTimezone = QStringLiteral("UTC")},
       {},
       [](const LocalPrefEntity &p) {
         // These two fields were given but set doesn't take them over, so inbox and Europe/Paris
         // remain. A caller can't change them this way.
         EXPECT_EQ(p.mobileTabValuesV2, QList<TabType>{TabType::inbox});
         EXPECT_EQ(p.defaultTimezone, QStringLiteral("Europe/Paris"));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PrefFixture f;
    f.source->stored = start;
    f.build(true);
    f.settle();
    EXPECT_TRUE(awaitTask(f.controller->set(c.given, c.flags)));
    c.check(f.now());
    EXPECT_EQ(*f.source->stored, f.now());
  }
}

TEST(LocalPrefControllerTest, SetPublishesBeforeItStoresAndSkipsEqualRecords) {
  PrefFixture f;
  f.source->stored = LocalPrefEntity{.mailListWidth = 280};
  f.build(true);
  f.settle();
  const int before = f.notifications;
  auto pending = f.controller->set({.mailListWidth = 300});
  // Published as soon as set returns, before anything was awaited.
  EXPECT_EQ(f.now().mailListWidth, 300);
  awaitTask(std::move(pending));
  EXPECT_EQ(f.notifications, before + 1);
  const int writes = f.source->writes;
  // The record already has 300, so listeners aren't told again. It is still written, which is why
  // the write count goes up while the notification count doesn't.
  awaitTask(f.controller->set({.mailListWidth = 300}));
  EXPECT_EQ(f.notifications, before + 1);
  EXPECT_EQ(f.source->writes, writes + 1);
}

TEST(LocalPrefControllerTest, AFailedSaveRollsTheChangeBack) {
  PrefFixture f;
  f.source->stored = LocalPrefEntity{.mailListWidth = 280, .hourlyWage = 50};
  f.build(true);
  f.settle();
  f.source->failWrites = true;
  // The change is published before the write, so a failed write has to be undone in the visible
  // record too: 300 goes back to 280 and the caller gets false.
  EXPECT_FALSE(awaitTask(f.controller->set({.mailListWidth = 300})));
  EXPECT_EQ(f.now().mailListWidth, 280);
  EXPECT_EQ(f.source->stored->mailListWidth, 280);
  f.source->failWrites = false;
  EXPECT_TRUE(awaitTask(f.controller->set({.hourlyWage = 60})));
  // A later successful save must not bring the undone width along, so it is 280 next to the new
  // wage of 60.
  EXPECT_EQ(f.now(), (LocalPrefEntity{.mailListWidth = 280, .hourlyWage = 60}));
}

TEST(LocalPrefControllerTest, ASetDuringTheFirstLoadMergesIntoTheStoredRecord) {
  PrefFixture f;
  f.source->stored = LocalPrefEntity{.mailOAuths = QList<OAuthEntity>{account("a@x.test")}};
  f.source->hold();
  f.build(true);
  bool finished = false;
  // The lambda is a temporary that is gone after this statement, while its coroutine is still
  // suspended. It therefore gets what it needs as parameters, which live in the coroutine's frame,
  // and has no captures. The flag is passed by reference and outlives the task.
  auto pending = [](std::shared_ptr<LocalPrefController> c, bool &done) -> QCoro::Task<void> {
    auto setting = c->set({.hourlyWage = 70});
    co_await setting;
    done = true;
  }(f.controller, finished);
  QTest::qWait(10);
  EXPECT_FALSE(finished);
  // Writing now would store a record with nothing but the wage and wipe out the accounts that
  // haven't been read yet.
  EXPECT_EQ(f.source->writes, 0);
  f.source->release();
  awaitTask(std::move(pending));
  ASSERT_TRUE(f.source->stored->mailOAuths);
  EXPECT_EQ(f.source->stored->mailOAuths->size(), 1);
  EXPECT_EQ(f.source->stored->hourlyWage, 70);
}

TEST(LocalPrefControllerTest, AFailedReadStartsEmptyAndNeverOverwritesTheStore) {
  PrefFixture f;
  f.source->stored = LocalPrefEntity{.mailOAuths = QList<OAuthEntity>{account("a@x.test")}};
  f.source->failReads = true;
  f.build(true);
  f.settle();
  ASSERT_NE(f.controller->current(), nullptr);
  EXPECT_EQ(f.now(), LocalPrefEntity{});
  EXPECT_TRUE(f.controller->storingSuspended());
  // Shown, but not stored: the caller is told so.
  EXPECT_FALSE(awaitTask(f.controller->set({.hourlyWage = 60})));
  EXPECT_EQ(f.now().hourlyWage, 60);
  EXPECT_EQ(f.source->writes, 0);
  EXPECT_EQ(f.source->stored->mailOAuths->size(), 1);
}

// The record could not be read at first (a keyring that did not answer);
// the read is tried again, and once it works the stored record comes back
// with the changes made meanwhile on top, and storing resumes.
TEST(LocalPrefControllerTest, AFailedReadIsRetriedAndChangesMadeMeanwhileAreKept) {
  test::VirtualClock clock;
  // Installed before the controller exists, so that its retry timers run on this clock. The inner
  // block ends the controller before the clock is taken away again.
  Clock::setInstance(&clock);
  {
    PrefFixture f;
    f.source->stored =
        LocalPrefEntity{.mailOAuths = QList<OAuthEntity>{account("a@x.test")}, .hourlyWage = 40};
    f.source->failReads = true;
    f.build(true);
    f.settle();
    ASSERT_TRUE(f.controller->storingSuspended());
    EXPECT_FALSE(awaitTask(f.controller->set({.mailListWidth = 300})));
    // Still out at the first retry.
    clock.advance(LocalPrefController::retryDelayMs(0));
    EXPECT_TRUE(f.controller->storingSuspended());
    EXPECT_EQ(f.source->writes, 0);
    f.source->failReads = false;
    clock.advance(LocalPrefController::retryDelayMs(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.controller->storingSuspended(); }, 5000));
    ASSERT_FALSE(f.controller->storingSuspended());
    // Merged from both sides: the account and the wage of 40 come from the store, the width of 300
    // from the change made while it couldn't be read.
    EXPECT_EQ(f.now().mailOAuths->size(), 1);
    EXPECT_EQ(f.now().hourlyWage, 40);
    EXPECT_EQ(f.now().mailListWidth, 300);
    // The merged record is written without another call to set; until then the earlier change
    // existed in memory alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.source->writes == 1; }, 5000));
    ASSERT_EQ(f.source->writes, 1);
    EXPECT_EQ(f.source->stored->mailListWidth, 300);
    EXPECT_EQ(f.source->stored->mailOAuths->size(), 1);
    EXPECT_TRUE(awaitTask(f.controller->set({.hourlyWage = 70})));
  }
  Clock::setInstance(nullptr);
}

TEST(LocalPrefControllerTest, ResetStoresTheEmptyRecordAndSampleStateIsPublished) {
  PrefFixture f;
  f.source->stored = LocalPrefEntity{.hourlyWage = 80};
  f.build(true);
  f.settle();
  awaitTask(f.controller->reset());
  EXPECT_EQ(f.now(), LocalPrefEntity{});
  EXPECT_EQ(*f.source->stored, LocalPrefEntity{});
  f.controller->setFakeState();
  EXPECT_EQ(f.now(), fakeLocalPref());
  f.controller->setConnectionList(QStringLiteral("google_a@x.test_null"),
                                  {ConnectionEntity{QStringLiteral("b@x.test"), std::nullopt}});
  // setConnectionList returns nothing to wait on here, so the event loop gets a moment to carry
  // out the write.
  QTest::qWait(5);
  ASSERT_EQ(f.source->connectionWrites.size(), 1);
  EXPECT_EQ(f.source->connectionWrites.front().first, QStringLiteral("google_a@x.test_null"));
}

TEST(DeviceTimezoneTest, KnownZonesAnswerTheirNameUnknownOnesAnError) {
  EXPECT_EQ(DeviceTimezone(QByteArray("Europe/Berlin")).name(), QStringLiteral("Europe/Berlin"));
  // An unknown zone gives no name and an error state, so a caller can tell it from a real one; it
  // doesn't fall back to the device's zone.
  DeviceTimezone unknown(QByteArray("Mars/Olympus_Mons"));
  EXPECT_FALSE(unknown.name());
  EXPECT_TRUE(unknown.state().hasError());
  EXPECT_TRUE(DeviceTimezone().name().has_value());
}

// ---- the store over the real database ------------------------------------

// The keys (without their chunk suffix) of the rows kept aside.
QStringList damagedKeysIn(LocalDb &db) {
  // An underscore matches any character in a LIKE pattern, so it is escaped to find the real
  // prefix. A kept record may be split over several rows; cutting the key at the three underscores
  // and removing duplicates leaves one key per record.
  const auto rows = awaitFuture(db.serializableConnection().post([](store::Database &d) {
    return d.select(
        QStringLiteral("SELECT key FROM cache_model WHERE key LIKE 'pref\\_damaged\\_%' ESCAPE '\\'"));
  }));
  QStringList keys;
  for (const auto &row : rows)
    keys << row.text(0).section(QStringLiteral("___"), 0, 0);
  keys.removeDuplicates();
  return keys;
}

struct DbPrefFixture {
  explicit DbPrefFixture(const char *name)
      : folder(test::freshDir(QLatin1String(name))),
        keyring(std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly)),
        db(std::make_unique<LocalDb>(folder + QStringLiteral("/zarizo.sqlite"), keyring)),
        source(std::make_shared<DbLocalPrefDatasource>(*db)) {}

  // Goes past the data source and its sealing, so a test can plant bytes that it would not write
  // itself. The row is in place when this returns, before a controller starts to load.
  void putRawPref(const QByteArray &bytes) {
    awaitFuture(db->serializableConnection().post([bytes](store::Database &d) {
      d.execute(QStringLiteral("INSERT OR REPLACE INTO cache_model (key, value) VALUES ('pref', ?)"),
                {bytes});
    }));
  }
  QByteArray rawPref() { return awaitTask(db->getCacheRow(QStringLiteral("pref")))->value; }
  QStringList damagedKeys() { return damagedKeysIn(*db); }
  // The kept bytes are stored as base64 text, as they may not be valid UTF-8, and are decoded here
  // for an exact comparison. An empty result means there is no such record.
  QByteArray keptAside(const QString &key) {
    const auto rows = awaitTask(db->computeFetchWithDatabaseWithArg({key}));
    return rows.empty() ? QByteArray() : QByteArray::fromBase64(rows.front().value.toLatin1());
  }

  // The order matters: members are built from top to bottom and each one uses those above it. They
  // are destroyed in reverse, so the source goes before the database it refers to.
  QString folder;
  std::shared_ptr<Keyring> keyring;
  std::unique_ptr<LocalDb> db;
  std::shared_ptr<DbLocalPrefDatasource> source;
};

const QByteArray storedAccount =
    R"({"email":"kept@x.test","access_token":{"data":"t"},"refresh_token":"r","type":"google"})";

TEST(DbLocalPrefDatasourceTest, ARecordRoundTripsSealed) {
  DbPrefFixture f("pref-roundtrip");
  const LocalPrefEntity record{.mailOAuths = QList<OAuthEntity>{account("a@x.test")}, .hourlyWage = 42};
  awaitTask(f.source->setPref(record));
  // The write goes through a cache, so it has to be flushed before the raw row can be looked at.
  awaitTask(f.db->flushCache());
  EXPECT_TRUE(crypto::isSealed(f.rawPref()));
  EXPECT_FALSE(f.rawPref().contains("refresh-a@x.test"));
  EXPECT_EQ(awaitTask(f.source->getPref()), record);
  EXPECT_TRUE(f.damagedKeys().isEmpty());
}

TEST(DbLocalPrefDatasourceTest, ADamagedRowIsKeptAsideAndItsAccountsSurvive) {
  struct Case {
    const char *name;
    QByteArray raw;
  };
  // The first case lacks its closing brace. In the fourth, the byte C3 opens a two-byte UTF-8
  // character, but 28 can't be the second byte. The last is intact but sealed with a random key
  // that the keyring doesn't have.
  const std::vector<Case> cases = {
      {"not JSON", "{\"mail_o_auths\":[" + storedAccount + "]"},
      {"not an object", "[" + storedAccount + "]"},
      {"a field of the wrong kind", "{\"theme_mode\":\"purple\",\"mail_o_auths\":[" + storedAccount + "]}"},
      {"not UTF-8", "{\"mail_o_auths\":[" + storedAccount + "],\"x\":\"\xC3\x28\"}"},
      {"sealed under another key",
       crypto::seal(crypto::randomBytes(32), "{\"mail_o_auths\":[" + storedAccount + "]}",
                    "cache_model/pref")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DbPrefFixture f("pref-damaged");
    f.putRawPref(c.raw);
    // The keyring holds a key, only not this record's. (With no key at all
    // the record waits for the keyring instead.)
    awaitTask(f.keyring->write(QStringLiteral("cache-key-zarizo"), crypto::randomBytes(32)));

    PrefFixture controller;
    // Made by hand instead of through build, because it must use the database source and not the
    // fixture's in-memory one. settle and now work on whichever controller is set.
    controller.controller =
        std::make_shared<LocalPrefController>(std::make_shared<LocalPrefRepository>(f.source), true);
    controller.settle();
    ASSERT_NE(controller.controller->current(), nullptr);
    EXPECT_EQ(controller.now(), LocalPrefEntity{});
    // Unlike after a failed read, storing goes on: the damaged bytes have been copied to a key of
    // their own, so a new record may take the place of the old one.
    EXPECT_FALSE(controller.controller->storingSuspended());

    const QStringList aside = f.damagedKeys();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(f.keptAside(aside.front()), c.raw);

    // A change stores a new record, and the damaged one is still there.
    EXPECT_TRUE(awaitTask(controller.controller->set({.hourlyWage = 60})));
    awaitTask(f.db->flushCache());
    EXPECT_EQ(awaitTask(f.source->getPref()), (LocalPrefEntity{.hourlyWage = 60}));
    EXPECT_EQ(f.keptAside(aside.front()), c.raw);
    // Sealed bytes can't show the address, so this is checked for the readable cases; for the
    // sealed one the exact comparison above has to do.
    if (!crypto::isSealed(c.raw)) {
      EXPECT_TRUE(f.keptAside(aside.front()).contains("kept@x.test"));
    }
  }
}

TEST(DbLocalPrefDatasourceTest, AnUnreachableKeyringLeavesTheRowAlone) {
  const QString folder = test::freshDir(QStringLiteral("pref-keyring"));
  QFile blocker(folder + QStringLiteral("/blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The keyring's folder is a path that exists as a plain file, so nothing can be read from it or
  // created in it.
  auto keyring = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), blocker.fileName(),
                                           Keyring::Backend::FileOnly);
  LocalDb db(folder + QStringLiteral("/zarizo.sqlite"), keyring);
  const QByteArray sealed = crypto::seal(crypto::randomBytes(32), "{}", "cache_model/pref");
  awaitFuture(db.serializableConnection().post([sealed](store::Database &d) {
    d.execute(QStringLiteral("INSERT INTO cache_model (key, value) VALUES ('pref', ?)"), {sealed});
  }));
  auto source = std::make_shared<DbLocalPrefDatasource>(db);
  LocalPrefController controller(std::make_shared<LocalPrefRepository>(source), true);
  for (int i = 0; i < 40 && controller.state().isLoading(); ++i)
    QTest::qWait(5);
  ASSERT_NE(controller.current(), nullptr);
  EXPECT_TRUE(controller.storingSuspended());
  // The set reaches the published record alone. Without a key, a sound record can't be told from a
  // damaged one, so the row must keep its exact bytes and no copy may be put aside.
  awaitTask(controller.set({.hourlyWage = 60}));
  awaitTask(db.flushCache());
  EXPECT_EQ(awaitTask(db.getCacheRow(QStringLiteral("pref")))->value, sealed);
  EXPECT_TRUE(damagedKeysIn(db).isEmpty());
}

TEST(DbLocalPrefDatasourceTest, ContactsNeedAnAddressAndAreFoundOncePerAddress) {
  DbPrefFixture f("pref-contacts");
  // The second contact has a name but no email and must be dropped. The next call repeats Ann's
  // address under another account, without a name, and the one after passes an empty list for that
  // account.
  awaitTask(f.source->setConnectionList(
      QStringLiteral("google_a@x.test_null"),
      {{QStringLiteral("ann@x.test"), QStringLiteral("Ann")}, {std::nullopt, QStringLiteral("No Address")}}));
  awaitTask(f.source->setConnectionList(QStringLiteral("microsoft_b@x.test_null"),
                                        {{QStringLiteral("ann@x.test"), std::nullopt}}));
  awaitTask(f.source->setConnectionList(QStringLiteral("microsoft_b@x.test_null"), {}));
  const QList<ConnectionEntity> all = awaitTask(f.source->searchConnectionList(QString()));
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all.front().email, QStringLiteral("ann@x.test"));
  // The dropped contact was the one with this word in its name, so the search has to come back
  // empty.
  EXPECT_TRUE(awaitTask(f.source->searchConnectionList(QStringLiteral("address"))).isEmpty());
}

} // namespace
} // namespace zarizo
