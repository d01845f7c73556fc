// The expansion of a table of rules against python-dateutil, run at test time,
// so that expected dates are written down by hand only where dateutil departs
// from RFC 5545 (and the table says why).
#include "components/recurrence/recurrence.h"
#include "scoped_time_zone.h"
#include "support/recurrence_rule_table.h"
#include "support/test_env.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

using namespace zarizo;
using zarizo::test::kOracleOccurrences;
using zarizo::test::kRecurrenceTable;

namespace {

CivilDateTime parseCompact(const std::string &text) {
  const auto field = [&](int at, int width) { return std::stoi(text.substr(at, width)); };
  return CivilDateTime{field(0, 4), field(4, 2), field(6, 2), field(9, 2), field(11, 2), field(13, 2), 0};
}

// One dateutil answer per table row: occurrences, or an error text.
nlohmann::json oracleAnswers() {
  const nlohmann::json answers = [] {
    nlohmann::json request = nlohmann::json::array();
    for (const auto &row : kRecurrenceTable)
      request.push_back({{"rule", row.oracleRule ? row.oracleRule : row.rule},
                         {"start", row.start},
                         {"limit", kOracleOccurrences}});
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {test::sourcePath(QStringLiteral("tests/components/recurrence/dateutil_oracle.py"))});
    if (!python.waitForStarted(10000))
      return nlohmann::json();
    python.write(QByteArray::fromStdString(request.dump()));
    python.closeWriteChannel();
    python.waitForFinished(60000);
    const QByteArray out = python.readAllStandardOutput();
    if (python.exitCode() != 0 || out.isEmpty()) {
      ADD_FAILURE() << "dateutil oracle failed: " << python.readAllStandardError().toStdString();
      return nlohmann::json();
    }
    return nlohmann::json::parse(out.toStdString());
  }();
  return answers;
}

// The hand-checked occurrences of a row: all of a counted series, else the
// first ones, which is as far as the comparison goes.
nlohmann::json handChecked(const zarizo::test::RecurrenceTableRow &row) {
  nlohmann::json out = nlohmann::json::array();
  std::istringstream in(row.expected);
  for (std::string text; in >> text;)
    out.push_back(text);
  return out;
}

void checkRow(const zarizo::test::RecurrenceTableRow &row, const nlohmann::json &oracle) {
  SCOPED_TRACE(std::string(row.rule) + " from " + row.start + (row.why ? std::string(" -- ") + row.why : ""));
  const nlohmann::json expected = row.expected ? handChecked(row) : oracle;
  ASSERT_TRUE(expected.is_array()) << expected.dump();

  const RecurrenceRule rule = RecurrenceRule::fromString(row.rule);
  const std::size_t limit =
      row.expected && !rule.count ? expected.size() : static_cast<std::size_t>(kOracleOccurrences);
  const CivilDateTime start = parseCompact(row.start);

  // The expansion itself, with UNTIL read as the same wall-clock fields the
  // oracle got.
  RecurrenceExpansion expansion(rule, start, {}, UntilWallClock::utc);
  std::vector<std::string> ours;
  CivilDateTime value;
  while (ours.size() < limit && expansion.next(value))
    ours.push_back(value.toString());
  EXPECT_EQ(ours, expected.get<std::vector<std::string>>());

  // The public API in a zone without offset changes: the same wall clock,
  // given to the minute (seconds are dropped on output).
  test::ScopedTimeZone utc("UTC");
  RecurrenceInstanceQuery query;
  query.start = start.toLocalDateTime();
  RecurrenceInstances instances = rule.getInstances(query);
  std::vector<std::string> minutes;
  while (minutes.size() < limit) {
    const std::optional<QDateTime> next = instances.next();
    if (!next)
      break;
    minutes.push_back(next->toString(QStringLiteral("yyyy-MM-ddTHH:mm")).toStdString());
  }
  std::vector<std::string> expectedMinutes;
  for (const auto &text : expected)
    expectedMinutes.push_back(text.get<std::string>().substr(0, 16));
  EXPECT_EQ(minutes, expectedMinutes);
}

// One test over the whole table, so that python starts once.
TEST(DateutilOracle, FirstOccurrencesMatchDateutil) {
  const nlohmann::json answers = oracleAnswers();
  ASSERT_TRUE(answers.is_array() && answers.size() == std::size(kRecurrenceTable))
      << "python3 with dateutil is needed (scripts/install-deps)";
  for (std::size_t i = 0; i < std::size(kRecurrenceTable); ++i)
    checkRow(kRecurrenceTable[i], answers[i]);
}

} // namespace
