// The report: the shape of runs.csv and summary.csv (a fixed header, one row
// per run or configuration, empty fields for figures without a baseline),
// and the table with its failures and spread marks.
#include "compare/report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace apriori::mining;
using namespace apriori::compare;

namespace {

// The configurations below hold the addresses of these designs. They live at namespace scope
// because a SweepResult returned by a helper would otherwise point at locals that are gone.
const Design kSerial{"serial", "", false, false, nullptr};
const Design kOther{"per-level", "", false, false, nullptr};
const Design kStub{"vertical", "", false, false, nullptr};

// A final line end adds no empty entry, so the sizes checked below count real rows.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> list;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) list.push_back(line);
  return list;
}

// Keeps empty fields, which the baseline checks depend on: "2,,,0.25" gives four fields, two of
// them empty. Quoted commas are not handled.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> list;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    // For the last field comma is npos; the length is then larger than what is left, and substr
    // stops at the end of the line.
    list.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return list;
    start = comma + 1;
  }
}

// serial on 1 thread, per-level on 2 threads only (no own baseline), vertical failed.
SweepResult sample() {
  SweepResult result;
  result.configurations = {{&kSerial, 1}, {&kOther, 2}, {&kStub, 1}, {&kStub, 2}};
  // Parallel to the configurations: an empty text means that the configuration ran.
  result.failures = {"", "", "not built yet", "not built yet"};
  // Each run starts with the index of its configuration, then the repetition, layout seconds,
  // mining seconds and itemsets. The two configurations take turns, so run order differs from
  // configuration order.
  result.runs = {{0, 1, 0.001, 2.0, 12},  {1, 1, 0.002, 1.0, 12}, {0, 2, 0.001, 2.5, 12},
                 {1, 2, 0.002, 1.25, 12}, {0, 3, 0.001, 2.0, 12}, {1, 3, 0.002, 1.0, 12}};
  return result;
}

TEST(RunsCsv, OneRowPerTimedRunInRunOrder) {
  std::ostringstream out;
  writeRunsCsv(out, sample());
  const std::vector<std::string> rows = lines(out.str());
  // The header and six runs; the failed vertical configurations add no rows.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], "design,threads,repetition,layoutSeconds,miningSeconds,itemsets");
  EXPECT_EQ(rows[1], "serial,1,1,0.001000000,2.000000000,12");
  EXPECT_EQ(rows[4], "per-level,2,2,0.002000000,1.250000000,12");
  for (const std::string& row : rows) EXPECT_EQ(fields(row).size(), 6u) << row;
}

TEST(SummaryCsv, OneRowPerConfigurationWithEmptyFieldsWithoutBaseline) {
  const std::vector<SummaryRow> summary = summarize(sample());
  std::ostringstream out;
  writeSummaryCsv(out, summary);
  const std::vector<std::string> rows = lines(out.str());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], kSummaryHeader);
  for (const std::string& row : rows) EXPECT_EQ(fields(row).size(), 10u) << row;
  // Mining took 2, 2.5 and 2 s: median 2, minimum 2, maximum 2.5. The spread is the 0.5 s between
  // the extremes over 2, so 0.25.
  EXPECT_EQ(rows[1], "serial,1,2.000000000,2.000000000,2.500000000,0.001000000,1,1,1,0.25");
  // per-level has no 1-thread run: no own speed-up, no efficiency.
  EXPECT_EQ(rows[2], "per-level,2,1.000000000,1.000000000,1.250000000,0.002000000,2,,,0.25");
}

TEST(Table, RowsAlignedFailuresListedAndWideSpreadsMarked) {
  const SweepResult result = sample();
  const std::string table = formatTable(summarize(result), result);
  const std::vector<std::string> rows = lines(table);
  // The header, two measured configurations and a single line for both vertical failures, which
  // share one message.
  ASSERT_EQ(rows.size(), 4u) << table;
  EXPECT_EQ(rows[0].rfind("design", 0), 0u);
  EXPECT_EQ(rows[1].rfind("serial ", 0), 0u);
  EXPECT_NE(rows[1].find("2 s"), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find("25.0% !"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("2x"), std::string::npos) << rows[2];
  // The figures are right-aligned: every row of the table ends in the same column.
  EXPECT_EQ(rows[0].size(), rows[1].size());
  EXPECT_EQ(rows[0].size(), rows[2].size());
  EXPECT_EQ(rows[3], "vertical: failed at 1, 2 thread(s): not built yet");
}

TEST(Table, SpreadWarningNamesOnlyTheWideRows) {
  std::vector<SummaryRow> rows = summarize(sample());
  EXPECT_NE(spreadWarning(rows).find("serial on 1, per-level on 2 thread(s)"), std::string::npos)
      << spreadWarning(rows);
  // Taken by reference, so the rows handed to spreadWarning really change.
  for (SummaryRow& row : rows) row.mining.spread = 0.1;  // exactly at the limit: no warning
  EXPECT_EQ(spreadWarning(rows), "");
}

// per-level on 1 thread at 2 s; on 2 threads at `seconds`.
SweepResult scaling(double seconds) {
  SweepResult result;
  result.configurations = {{&kOther, 1}, {&kOther, 2}};
  result.failures = {"", ""};
  // With one run per configuration the fastest and slowest are the same and the spread is zero, so
  // a "!" in these tables can only come from the efficiency.
  result.runs = {{0, 1, 0, 2.0, 12}, {1, 1, 0, seconds, 12}};
  return result;
}

// There is no serial design in this sweep: the efficiency rests on per-level's own one-thread run.
// For 0.72 s the speed-up is 2 / 0.72 = 2.78, and over 2 threads that is 1.39.
TEST(Table, SuperlinearEfficiencyIsMarkedAndWarnedOf) {
  struct Case {
    double twoThreads;
    bool warned;
  };
  // Efficiency 2 / t / 2: 1.39 (the collecting receiver's figure), 1.11, 1.099, 0.9.
  for (const Case& c : {Case{0.72, true}, Case{0.9, true}, Case{0.91, false}, Case{1.11, false}}) {
    SCOPED_TRACE(c.twoThreads);
    const SweepResult result = scaling(c.twoThreads);
    const std::vector<SummaryRow> rows = summarize(result);
    ASSERT_EQ(rows.size(), 2u);
    // The row's flag, the warning and the mark in the table must agree on the same limit, so each
    // case checks all three.
    EXPECT_EQ(rows[1].superlinear(), c.warned);
    const std::string warning = superlinearWarning(rows);
    const std::vector<std::string> table = lines(formatTable(rows, result));
    ASSERT_EQ(table.size(), 3u);
    if (c.warned) {
      EXPECT_EQ(warning.rfind("warning: superlinear: check the measurement: the efficiency of "
                              "per-level on 2 thread(s) is above 1.1 (marked ! in the table)",
                              0),
                0u)
          << warning;
      EXPECT_NE(table[2].find(" ! "), std::string::npos) << table[2];
    } else {
      EXPECT_EQ(warning, "");
      EXPECT_EQ(table[2].find('!'), std::string::npos) << table[2];
    }
    // The one-thread row is its own baseline, never marked.
    EXPECT_EQ(table[1].find('!'), std::string::npos) << table[1];
  }
}

TEST(Table, LargeSpeedUpsWithoutAnExponent) {
  SweepResult result = sample();
  for (RunRecord& run : result.runs) {
    // All three per-level runs shrink alike, so the median drops from 1 s to 1/1234 s and the
    // speed-up over serial's 2 s is 2468.
    if (run.configuration == 1) run.miningSeconds /= 1234;  // per-level 2468x the serial design
  }
  const std::string table = formatTable(summarize(result), result);
  // The leading space ensures that the figure starts there and is not the tail of a longer number.
  EXPECT_NE(table.find(" 2468x"), std::string::npos) << table;
}

TEST(Table, SecondsInReadableUnits) {
  // The same digits at three scales: 0.0123456 s is 12.3456 ms, rounded to 12.35, so only the unit
  // may differ.
  EXPECT_EQ(formatSeconds(12.34567), "12.35 s");
  EXPECT_EQ(formatSeconds(0.0123456), "12.35 ms");
  EXPECT_EQ(formatSeconds(0.0000123456), "12.35 us");
}

}  // namespace
