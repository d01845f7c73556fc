// Expands the oracle table's rules with this library and with libical in the
// same run, and times reading rule texts. Prints a per-rule summary at the
// end: of the medians with --benchmark_repetitions, else of the one run.
#include "components/recurrence/recurrence.h"
#include "support/recurrence_rule_table.h"

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace zarizo;
using zarizo::test::kRecurrenceTable;

namespace {

// Checks both libraries against each other first and times them afterwards. For each table row,
// main expands the rule with both sides, stores a RowPlan with the common limit, and registers one
// benchmark per side with the row number as argument. The benchmarks read their limit from plans
// and leave their counts in two maps, while MedianReporter collects the times. The summary joins
// plans, counts and times by row number, so plans must be filled in table order before the
// benchmarks run.
constexpr int kOccurrences = 1000;

// Per row: how many occurrences both sides expand (the first 1000, or fewer
// where libical stops earlier: it ends its series near the year 2582), whether
// libical expands the rule at all, and whether both gave the same values.
struct RowPlan {
  int limit = kOccurrences;
  bool libicalExpands = true;
  bool sameValues = true;
};
// Indexed by table row, the same number a benchmark gets as state.range(0).
std::vector<RowPlan> plans;

// Reads fixed-width fields, so 19970902T090000 becomes 1997, 9, 2, 9, 0, 0. The text must hold all
// six numbers.
CivilDateTime compactStart(const char *text) {
  int y, mo, d, h, mi, s;
  std::sscanf(text, "%4d%2d%2dT%2d%2d%2d", &y, &mo, &d, &h, &mi, &s);
  return CivilDateTime{y, mo, d, h, mi, s, 0};
}

// Setting up the expansion is part of the timed work, as creating the iterator is on the libical
// side. The limit is tested before next, so no value beyond it is computed. A series that ends
// early returns a smaller count.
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
  // No iterator means libical cannot expand the rule, which counts as zero occurrences.
  if (!it)
    return 0;
  int n = 0;
  // libical marks the end of a series with a null time.
  for (icaltimetype t = icalrecur_iterator_next(it); n < limit && !icaltime_is_null_time(t);
       t = icalrecur_iterator_next(it)) {
    benchmark::DoNotOptimize(t);
    ++n;
  }
  icalrecur_iterator_free(it);
  return n;
}

// Occurrences per row from the latest run, printed in the summary as n and n_ical.
std::map<int, int> oursCount, libicalCount;

void BM_Zarizo(benchmark::State &state) {
  const auto &row = kRecurrenceTable[state.range(0)];
  // The rule and start are read before the loop, so the timing covers expansion without parsing.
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
  // One reader serves all texts and iterations, so its construction is not timed. An iteration
  // reads the whole table, which is why the summary divides this time by the number of rows.
  RuleTextReader reader;
  for (auto _ : state)
    for (const auto &row : kRecurrenceTable)
      benchmark::DoNotOptimize(reader.read(row.rule));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kRecurrenceTable)));
}

// Keeps each benchmark's time for the summary: the median of its
// repetitions when it has several, else the time of its one run.
class MedianReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> times; // ns, by name and argument ("zarizo/3")
  bool medians = false;

  // Takes the times it needs and then hands the runs on, so the usual console table still appears.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      // A failed run leaves no time behind, and the summary then skips its row.
      if (run.error_occurred)
        continue;
      // Built from the function name and argument alone, without the suffixes for minimum time or
      // repetitions that a full benchmark name carries. Benchmarks without an argument keep the
      // bare name, such as "parse/table".
      const std::string key =
          run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      // The adjusted time is per iteration and in the run's own unit: 2.5 in microseconds becomes
      // 2500 ns.
      const double ns = run.GetAdjustedRealTime() * multiplier(run.time_unit);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") {
          times[key] = ns;
          medianOf_.insert(key);
          medians = true;
        }
      } else if (!medianOf_.count(key)) {
        // While repetitions are reported singly, the latest one stands here until a median
        // replaces it.
        times[key] = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

private:
  // Keys that already have a median, which a plain run must not overwrite.
  std::set<std::string> medianOf_;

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

// Does the same expansion as expandOurs but keeps the values as text, for the comparison made
// before anything is timed.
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
  // The fields go through CivilDateTime so that both sides are written by the same toString and
  // can be compared as strings.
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
    // False only when libical gives nothing and this library gives something. Two empty lists
    // count as agreement.
    plan.libicalExpands = !theirs.empty() || ours.empty();
    // With 580 values from libical and 1000 from here, both sides are timed over 580. A shorter
    // list on this library's side does not lower the limit, so it shows up as differing values.
    if (plan.libicalExpands && theirs.size() < ours.size())
      plan.limit = static_cast<int>(theirs.size());
    // Both lists start with the first `limit` values of their side.
    const auto head = [&plan](const std::vector<std::string> &values) {
      // The smaller of limit and size keeps the end iterator inside a list shorter than the limit.
      return std::vector<std::string>(values.begin(),
                                      values.begin() + std::min<std::ptrdiff_t>(plan.limit, values.size()));
    };
    plan.sameValues = head(ours) == head(theirs);
    plans.push_back(plan);
  }
  // Two hundred rules at the library's half second each, and libical's
  // slowest rules at seconds per expansion, would take minutes: unless the
  // command line sets its own, each row runs for a twentieth of a second.
  bool minTimeGiven = false;
  // rfind from position 0 tests for a prefix. This must happen before Initialize, which removes
  // the flags it recognises from argv.
  for (int a = 1; a < argc; ++a)
    minTimeGiven = minTimeGiven || std::string(argv[a]).rfind("--benchmark_min_time", 0) == 0;
  for (int i = 0; i < rows; ++i) {
    // Both sides of a row are registered one after the other, under the names the summary looks
    // up.
    for (auto *b : {benchmark::RegisterBenchmark("zarizo", BM_Zarizo),
                    benchmark::RegisterBenchmark("libical", BM_Libical)}) {
      b->Arg(i)->Unit(benchmark::kMicrosecond);
      if (!minTimeGiven)
        b->MinTime(0.05);
    }
  }
  benchmark::RegisterBenchmark("parse/typical", BM_ParseTypical);
  benchmark::RegisterBenchmark("parse/typical_libical", BM_ParseTypicalLibical);
  benchmark::RegisterBenchmark("parse/table", BM_ParseTable);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Summary: per rule, the times of both and the ratio.
  std::printf("\n%s\n", reporter.medians ? "medians of the repetitions" : "one run each");
  double sumOurs = 0, sumLibical = 0, logRatios = 0;
  int compared = 0, slower = 0;
  std::printf("\n%-4s %12s %12s %8s %6s %6s  %s\n", "row", "zarizo_us", "libical_us", "ratio", "n", "n_ical",
              "rule");
  for (int i = 0; i < rows; ++i) {
    const auto ours = reporter.times.find("zarizo/" + std::to_string(i));
    const auto theirs = reporter.times.find("libical/" + std::to_string(i));
    // A row without both times, for instance one left out by a benchmark filter, is not
    // summarised.
    if (ours == reporter.times.end() || theirs == reporter.times.end())
      continue;
    if (!plans[i].libicalExpands) {
      std::printf("%-4d %12.2f %12s %8s %6d %6d  %s  (libical gives no occurrences: not compared)\n", i,
                  ours->second / 1e3, "-", "-", oursCount[i], libicalCount[i], kRecurrenceTable[i].rule);
      continue;
    }
    // Above 1 means libical took longer: 25 us against 10 us gives 2.5x.
    const double ratio = theirs->second / ours->second;
    sumOurs += ours->second;
    sumLibical += theirs->second;
    // Summed logarithms give the geometric mean, where ratios of 4 and 0.25 cancel out to 1. The
    // ratio of total times, in contrast, is dominated by the slowest rules.
    logRatios += std::log(ratio);
    ++compared;
    slower += ratio < 1.0;
    std::printf("%-4d %12.2f %12.2f %7.1fx %6d %6d  %s%s%s\n", i, ours->second / 1e3, theirs->second / 1e3,
                ratio, oursCount[i], libicalCount[i], kRecurrenceTable[i].rule,
                ratio < 1.0 ? "  <-- slower" : "", plans[i].sameValues ? "" : "  (values differ)");
  }
  // Without a compared row both ratios would divide by zero.
  if (compared > 0)
    std::printf("\noverall: %d rules, total time ratio %.1fx, geometric mean ratio %.1fx, slower on %d\n",
                compared, sumLibical / sumOurs, std::exp(logRatios / compared), slower);
  for (const std::string name : {"parse/typical", "parse/typical_libical", "parse/table"}) {
    const auto it = reporter.times.find(name);
    if (it != reporter.times.end())
      std::printf("%s: %.0f ns%s\n", name.c_str(), name == "parse/table" ? it->second / rows : it->second,
                  name == "parse/table" ? " per rule text" : "");
  }
  benchmark::Shutdown();
  return 0;
}
