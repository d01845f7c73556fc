// Expands the oracle table's rules with this library and with libical in the
// same run, and times reading rule texts. Prints a per-rule summary of the
// medians at the end.
#include "components/recurrence/recurrence.h"
#include "support/recurrence_rule_table.h"

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace zarizo;
using zarizo::test::kRecurrenceTable;

namespace {

constexpr int kOccurrences = 1000;

// Per row: how many occurrences both sides expand (the first 1000, or fewer
// where libical stops earlier: it ends its series near the year 2582), whether
// libical expands the rule at all, and whether both gave the same values.
struct RowPlan {
  int limit = kOccurrences;
  bool libicalExpands = true;
  bool sameValues = true;
};
std::vector<RowPlan> plans;

CivilDateTime compactStart(const char *text) {
  int y, mo, d, h, mi, s;
  std::sscanf(text, "%4d%2d%2dT%2d%2d%2d", &y, &mo, &d, &h, &mi, &s);
  return CivilDateTime{y, mo, d, h, mi, s, 0};
}

int expandOurs(const RecurrenceRule &rule, const CivilDateTime &start, int limit) {
  RecurrenceExpansion expansion(rule, start, {}, UntilWallClock::utc);
  CivilDateTime value;
  int n = 0;
  while (n < limit && expansion.next(value)) {
    benchmark::DoNotOptimize(value);
    ++n;
  }
  return n;
}

int expandLibical(const icalrecurrencetype &rule, const icaltimetype &start, int limit) {
  icalrecur_iterator *it = icalrecur_iterator_new(rule, start);
  if (!it)
    return 0;
  int n = 0;
  for (icaltimetype t = icalrecur_iterator_next(it); n < limit && !icaltime_is_null_time(t);
       t = icalrecur_iterator_next(it)) {
    benchmark::DoNotOptimize(t);
    ++n;
  }
  icalrecur_iterator_free(it);
  return n;
}

std::map<int, int> oursCount, libicalCount;

void BM_Zarizo(benchmark::State &state) {
  const auto &row = kRecurrenceTable[state.range(0)];
  const RecurrenceRule rule = RecurrenceRule::fromString(row.rule);
  const CivilDateTime start = compactStart(row.start);
  int n = 0;
  for (auto _ : state)
    n = expandOurs(rule, start, plans[state.range(0)].limit);
  oursCount[static_cast<int>(state.range(0))] = n;
  state.counters["occurrences"] = n;
}

void BM_Libical(benchmark::State &state) {
  const auto &row = kRecurrenceTable[state.range(0)];
  const icalrecurrencetype rule = icalrecurrencetype_from_string(row.rule + 6); // after "RRULE:"
  const icaltimetype start = icaltime_from_string(row.start);
  int n = 0;
  for (auto _ : state)
    n = expandLibical(rule, start, plans[state.range(0)].limit);
  libicalCount[static_cast<int>(state.range(0))] = n;
  state.counters["occurrences"] = n;
}

constexpr const char *kTypicalRule =
    "RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20241224T000000Z;WKST=SU;BYDAY=MO,WE,FR";

void BM_ParseTypical(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(RecurrenceRule::fromString(kTypicalRule));
}

void BM_ParseTypicalLibical(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(icalrecurrencetype_from_string(kTypicalRule + 6));
}

// Every text of the table, per text.
void BM_ParseTable(benchmark::State &state) {
  RuleTextReader reader;
  for (auto _ : state)
    for (const auto &row : kRecurrenceTable)
      benchmark::DoNotOptimize(reader.read(row.rule));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kRecurrenceTable)));
}

// Keeps the medians for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> medians; // ns

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs)
      if (run.aggregate_name == "median")
        medians[run.benchmark_name()] = run.GetAdjustedRealTime() * multiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }

private:
  static double multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kSecond:
      return 1e9;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kMicrosecond:
      return 1e3;
    default:
      return 1;
    }
  }
};

std::vector<std::string> oursValues(int row, int limit) {
  RecurrenceExpansion expansion(RecurrenceRule::fromString(kRecurrenceTable[row].rule),
                                compactStart(kRecurrenceTable[row].start), {}, UntilWallClock::utc);
  std::vector<std::string> out;
  CivilDateTime v;
  while (static_cast<int>(out.size()) < limit && expansion.next(v))
    out.push_back(v.toString());
  return out;
}

std::vector<std::string> libicalValues(int row, int limit) {
  icalrecur_iterator *it =
      icalrecur_iterator_new(icalrecurrencetype_from_string(kRecurrenceTable[row].rule + 6),
                             icaltime_from_string(kRecurrenceTable[row].start));
  std::vector<std::string> out;
  for (icaltimetype t = icalrecur_iterator_next(it);
       static_cast<int>(out.size()) < limit && !icaltime_is_null_time(t); t = icalrecur_iterator_next(it))
    out.push_back(CivilDateTime{t.year, t.month, t.day, t.hour, t.minute, t.second, 0}.toString());
  icalrecur_iterator_free(it);
  return out;
}

} // namespace

int main(int argc, char **argv) {
  const auto rows = static_cast<int>(std::size(kRecurrenceTable));
  for (int i = 0; i < rows; ++i) {
    RowPlan plan;
    const std::vector<std::string> theirs = libicalValues(i, kOccurrences);
    const std::vector<std::string> ours = oursValues(i, kOccurrences);
    plan.libicalExpands = !theirs.empty() || ours.empty();
    if (plan.libicalExpands && theirs.size() < ours.size())
      plan.limit = static_cast<int>(theirs.size());
    plan.sameValues = oursValues(i, plan.limit) == libicalValues(i, plan.limit);
    plans.push_back(plan);
  }
  for (int i = 0; i < rows; ++i) {
    benchmark::RegisterBenchmark("zarizo", BM_Zarizo)->Arg(i)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("libical", BM_Libical)->Arg(i)->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("parse/typical", BM_ParseTypical);
  benchmark::RegisterBenchmark("parse/typical_libical", BM_ParseTypicalLibical);
  benchmark::RegisterBenchmark("parse/table", BM_ParseTable);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Summary: per rule, the medians of both and the ratio.
  double sumOurs = 0, sumLibical = 0, logRatios = 0;
  int compared = 0, slower = 0;
  std::printf("\n%-4s %12s %12s %8s %6s %6s  %s\n", "row", "zarizo_us", "libical_us", "ratio", "n", "n_ical",
              "rule");
  for (int i = 0; i < rows; ++i) {
    const auto ours = reporter.medians.find("zarizo/" + std::to_string(i) + "_median");
    const auto theirs = reporter.medians.find("libical/" + std::to_string(i) + "_median");
    if (ours == reporter.medians.end() || theirs == reporter.medians.end())
      continue;
    if (!plans[i].libicalExpands) {
      std::printf("%-4d %12.2f %12s %8s %6d %6d  %s  (libical gives no occurrences: not compared)\n", i,
                  ours->second / 1e3, "-", "-", oursCount[i], libicalCount[i], kRecurrenceTable[i].rule);
      continue;
    }
    const double ratio = theirs->second / ours->second;
    sumOurs += ours->second;
    sumLibical += theirs->second;
    logRatios += std::log(ratio);
    ++compared;
    slower += ratio < 1.0;
    std::printf("%-4d %12.2f %12.2f %7.1fx %6d %6d  %s%s%s\n", i, ours->second / 1e3, theirs->second / 1e3,
                ratio, oursCount[i], libicalCount[i], kRecurrenceTable[i].rule,
                ratio < 1.0 ? "  <-- slower" : "", plans[i].sameValues ? "" : "  (values differ)");
  }
  if (compared > 0)
    std::printf("\noverall: %d rules, total time ratio %.1fx, geometric mean ratio %.1fx, slower on %d\n",
                compared, sumLibical / sumOurs, std::exp(logRatios / compared), slower);
  for (const char *name : {"parse/typical_median", "parse/typical_libical_median", "parse/table_median"}) {
    const auto it = reporter.medians.find(name);
    if (it != reporter.medians.end())
      std::printf("%s: %.0f ns%s\n", name,
                  name == std::string("parse/table_median") ? it->second / rows : it->second,
                  name == std::string("parse/table_median") ? " per rule text" : "");
  }
  benchmark::Shutdown();
  return 0;
}
