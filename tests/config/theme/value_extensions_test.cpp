#include "config/theme/value_extensions.h"

#include <QList>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

TEST(ColorX, HexTextsAndAlpha) {
  const struct {
    const char *text;
    std::optional<QRgb> argb;
  } cases[] = {
      {"4dc1f7", 0xFF4DC1F7u},    {"#4dc1f7", 0xFF4DC1F7u},  {"ff4dc1f7", 0xFF4DC1F7u},
      {"#ff4dc1f7", 0xFF4DC1F7u}, {"804dc1f7", 0x804DC1F7u}, {"#abc", 0x00000ABCu},
      {"4D#C1F7", 0xFF4DC1F7u},   {"zzzzzz", std::nullopt},  {"", std::nullopt},
      {"#", std::nullopt},
  };
  for (const auto &c : cases) {
    const std::optional<QColor> color = ColorX::fromHex(QString::fromLatin1(c.text));
    ASSERT_EQ(color.has_value(), c.argb.has_value()) << c.text;
    if (c.argb) {
      EXPECT_EQ(color->rgba(), *c.argb) << c.text;
    }
  }
}

TEST(ColorX, ToHexDropsAlphaAndRoundTripsOpaque) {
  EXPECT_EQ(ColorX::toHex(QColor::fromRgb(0x4DC1F7)), QStringLiteral("#4dc1f7"));
  EXPECT_EQ(ColorX::toHex(QColor::fromRgba(0x804DC1F7)), QStringLiteral("#4dc1f7"));
  const QColor halfTransparent = QColor::fromRgba(0x80112233);
  EXPECT_EQ(ColorX::fromHex(ColorX::toHex(halfTransparent))->rgba(), 0xFF112233u);
}

TEST(DateTimeX, TimeString) {
  const struct {
    int h, m;
    const char *expected;
  } cases[] = {
      {15, 0, "3 PM"}, {15, 5, "3:05 PM"}, {0, 30, "12:30 AM"}, {12, 0, "12 PM"}, {9, 45, "9:45 AM"}};
  for (const auto &c : cases)
    EXPECT_EQ(DateTimeX::timeString(QDateTime(QDate(2024, 3, 14), QTime(c.h, c.m))),
              QString::fromLatin1(c.expected));
}

TEST(DateTimeX, RoundUpMovesToTheNextStep) {
  const qint64 quarter = 15 * 60 * 1000;
  const QDate day(2024, 3, 14);
  EXPECT_EQ(DateTimeX::roundUp(QDateTime(day, QTime(10, 7, 30)), quarter), QDateTime(day, QTime(10, 15)));
  EXPECT_EQ(DateTimeX::roundUp(QDateTime(day, QTime(10, 15)), quarter), QDateTime(day, QTime(10, 30)));
  EXPECT_EQ(DateTimeX::roundUp(QDateTime(day, QTime(10, 14, 59, 999)), quarter),
            QDateTime(day, QTime(10, 15)));
}

TEST(StringX, Capitalize) {
  EXPECT_EQ(StringX::capitalize(QStringLiteral("gOOGLE")), QStringLiteral("Google"));
  EXPECT_EQ(StringX::capitalize(QStringLiteral("slack")), QStringLiteral("Slack"));
}

struct Item {
  int id;
  QString label;
};

TEST(ListX, UniqueKeepsFirstByKeyInPlace) {
  std::vector<Item> items{{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {1, QStringLiteral("c")}};
  std::vector<Item> &same = ListX::unique(items, [](const Item &i) { return i.id; });
  EXPECT_EQ(&same, &items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].label, QStringLiteral("a"));
  EXPECT_EQ(items[1].label, QStringLiteral("b"));
  QList<int> numbers{3, 1, 3, 2, 1};
  ListX::unique(numbers);
  EXPECT_EQ(numbers, (QList<int>{3, 1, 2}));
}

} // namespace
