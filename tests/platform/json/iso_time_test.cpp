#include "platform/json/json.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// The quick reader must agree with Qt's reading wherever it answers, and
// leave every other form to it.
TEST(UtcIsoMsecsTest, AgreesWithTheFullReaderOrDeclines) {
  struct Case {
    const char *text;
    bool read;
  };
  const Case cases[] = {
      {"2025-09-01T08:00:00Z", true},
      {"2025-09-01T08:00:00", true},
      {"2025-09-01T08:00:00.5Z", true},
      {"2025-09-01T08:00:00.123Z", true},
      {"2025-09-01T23:59:59.999", true},
      {"2025-09-01T08:00:00.0000000", true}, // Graph's seven digits
      {"2024-02-29T12:00:00Z", true},
      {"1969-12-31T23:59:59Z", true},         // before the epoch
      {"2025-09-01T08:00:00.1234567", false}, // finer than a millisecond
      {"2025-09-01T08:00:00+02:00", false},
      {"2025-09-01 08:00:00Z", false},
      {"2025-09-01T08:00Z", false},
      {"2025-02-29T08:00:00Z", false},
      {"2025-13-01T08:00:00Z", false},
      {"2025-09-01T24:00:00Z", false},
      {"2025-09-01T08:00:00.Z", false},
      {"2025-09-01T08:00:00Zx", false},
      {"2025-09-01", false},
      {"", false},
  };
  for (const Case &c : cases) {
    const std::optional<qint64> quick = json::utcIsoMsecs(c.text);
    ASSERT_EQ(quick.has_value(), c.read) << c.text;
    if (!quick)
      continue;
    QString full = QString::fromLatin1(c.text);
    if (!full.endsWith(u'Z'))
      full += u'Z';
    EXPECT_EQ(*quick, json::dateTimeFromIso(full).toMSecsSinceEpoch()) << c.text;
  }
}

} // namespace
} // namespace zarizo::test
