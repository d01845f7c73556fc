/*
 * Pins down the JSON, text and value behaviour of a connection with an optional email and name,
 * and the name conversions of the provider enums. Absent fields are left out of the JSON, so an
 * entity without fields becomes an empty object and still reads back equal.
 */
#include "features/common/domain/connection_entity.h"
#include "features/common/domain/entity_types.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {
// A row type with the columns fromRow needs, email and name, plus an id and a provider that do not
// reach the entity.
struct ContactRow {
  QString id, email, name, provider;
};
} // namespace

TEST(ConnectionEntity, JsonLeavesOutAbsentFieldsAndReadsBack) {
  const ConnectionEntity both{QStringLiteral("ada@x.io"), QStringLiteral("Ada")};
  const ConnectionEntity emailOnly{QStringLiteral("ada@x.io"), std::nullopt};
  EXPECT_EQ(both.toJson().dump(), R"({"email":"ada@x.io","name":"Ada"})");
  EXPECT_EQ(emailOnly.toJson().dump(), R"({"email":"ada@x.io"})");
  EXPECT_EQ(ConnectionEntity{}.toJson().dump(), "{}");
  for (const ConnectionEntity &e : {both, emailOnly, ConnectionEntity{}})
    EXPECT_EQ(ConnectionEntity::fromJson(e.toJson()), e);
  // A number in a text field is an error; it is not converted to text.
  EXPECT_THROW(ConnectionEntity::fromJson(OrderedJson::parse(R"({"email":1})")), RecordFormatError);
}

TEST(ConnectionEntity, ValueSemantics) {
  const ConnectionEntity a{QStringLiteral("ada@x.io"), QStringLiteral("Ada")};
  EXPECT_EQ(a.toString(), QStringLiteral("ConnectionEntity(email: ada@x.io, name: Ada)"));
  EXPECT_EQ(a.copyWith({.name = QStringLiteral("Countess")}).name, QStringLiteral("Countess"));
  EXPECT_EQ(a.copyWith({}), a);
  // The repeated entity collapses into one, while the entry without a name stays separate, so both
  // fields take part in equality. That leaves 2 of the 3 entries.
  const QSet<ConnectionEntity> set{a, a, ConnectionEntity{QStringLiteral("ada@x.io"), std::nullopt}};
  EXPECT_EQ(set.size(), 2);
  const ContactRow row{QStringLiteral("g1_ada@x.io"), QStringLiteral("ada@x.io"), QStringLiteral("Ada"),
                       QStringLiteral("g1")};
  EXPECT_EQ(ConnectionEntity::fromRow(row), a);
}

TEST(EntityTypes, NamesAndTextForms) {
  EXPECT_EQ(mailEntityTypeName(MailEntityType::microsoft), QStringLiteral("microsoft"));
  EXPECT_EQ(mailEntityTypeFromName(QStringLiteral("google")), MailEntityType::google);
  // Look-up by name is case-sensitive, and a miss gives an empty optional, not a default provider.
  EXPECT_EQ(mailEntityTypeFromName(QStringLiteral("Google")), std::nullopt);
  EXPECT_EQ(toString(MailEntityType::google), QStringLiteral("MailEntityType.google"));
  EXPECT_EQ(toString(MessageEntityType::slack), QStringLiteral("MessageEntityType.slack"));
}
