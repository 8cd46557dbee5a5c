/*
 * Turns a sweep and its summary rows into text: two CSV forms, an aligned table and two warnings.
 * The CSV forms keep times in plain seconds for other programs, while the table picks a unit for
 * each time and marks doubtful figures with "!". The marks and the warnings ask the same row
 * methods, spreadTooWide and superlinear, so they agree for the same rows. The statistics arrive
 * ready in the rows and are only formatted here; the sweep itself supplies the single runs and the
 * failures.
 */
#include "compare/report.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace apriori::compare {

namespace {

// `format` must take exactly one double. A result longer than 63 characters is cut short by
// snprintf, not written past the buffer.
std::string printf1(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Seconds to the nanosecond, the steady clock's resolution.
std::string csvSeconds(double seconds) { return printf1("%.9f", seconds); }

// An absent value still gives a field, so its comma stays and the later columns do not shift.
std::string csvRatio(const std::optional<double>& value) {
  return value ? printf1("%.6g", *value) : std::string();
}

// Three significant digits, without an exponent up to a million.
std::string tableRatio(const std::optional<double>& value, const char* unit) {
  if (!value) return "-";
  // With "%.3g" alone, 1234 would print as "1.23e+03"; the "%.0f" branch prints "1234". Below
  // 1000, 12.345 becomes "12.3". The unit is added only to a real value, never to the "-".
  return printf1(*value >= 1000 && *value < 1e6 ? "%.0f" : "%.3g", *value) + unit;
}

std::string percent(double share) { return printf1("%.1f%%", 100 * share); }

}  // namespace

// The unit is chosen from the unrounded value: 0.0123456 is below 1 and at least 0.001, so it
// prints as "12.35 ms". Zero falls through to "0 us".
std::string formatSeconds(double seconds) {
  if (seconds >= 1) return printf1("%.4g s", seconds);
  if (seconds >= 1e-3) return printf1("%.4g ms", seconds * 1e3);
  return printf1("%.4g us", seconds * 1e6);
}

void writeRunsCsv(std::ostream& out, const SweepResult& result) {
  out << kRunsHeader << '\n';
  for (const RunRecord& run : result.runs) {
    // run.configuration is an index, so the runs and the configurations must come from the same
    // sweep.
    const Configuration& configuration = result.configurations[run.configuration];
    out << configuration.design->name << ',' << configuration.threads << ',' << run.repetition
        << ',' << csvSeconds(run.layoutSeconds) << ',' << csvSeconds(run.miningSeconds) << ','
        << run.itemsets << '\n';
  }
}

void writeSummaryCsv(std::ostream& out, const std::vector<SummaryRow>& rows) {
  out << kSummaryHeader << '\n';
  for (const SummaryRow& row : rows) {
    // The order here is tied to kSummaryHeader by hand: a column moved or added in one must be
    // moved or added in the other.
    out << row.design << ',' << row.threads << ',' << csvSeconds(row.mining.median) << ','
        << csvSeconds(row.mining.min) << ',' << csvSeconds(row.mining.max) << ','
        << csvSeconds(row.layoutSeconds) << ',' << csvRatio(row.speedUpOverSerial) << ','
        << csvRatio(row.speedUpOverOneThread) << ',' << csvRatio(row.efficiency) << ','
        << printf1("%.6g", row.mining.spread) << '\n';
  }
}

// Collects all cells as text first, because a column's width is known only once its longest cell
// is. The failures follow from `result`, as a configuration without timed runs has no row to show
// them in.
std::string formatTable(const std::vector<SummaryRow>& rows, const SweepResult& result) {
  std::vector<std::vector<std::string>> cells = {{"design", "threads", "median", "min", "max",
                                                  "layout", "vs serial", "vs 1 thread",
                                                  "efficiency", "spread"}};
  for (const SummaryRow& row : rows) {
    // Each row needs as many cells as the header, since the widths are indexed by cell. The " !"
    // is part of its cell, so the width takes it into account.
    cells.push_back({row.design, std::to_string(row.threads), formatSeconds(row.mining.median),
                     formatSeconds(row.mining.min), formatSeconds(row.mining.max),
                     formatSeconds(row.layoutSeconds), tableRatio(row.speedUpOverSerial, "x"),
                     tableRatio(row.speedUpOverOneThread, "x"),
                     tableRatio(row.efficiency, "") + (row.superlinear() ? " !" : ""),
                     percent(row.mining.spread) + (row.spreadTooWide() ? " !" : "")});
  }
  std::vector<std::size_t> width(cells.front().size(), 0);
  for (const auto& line : cells) {
    for (std::size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], line[i].size());
  }
  std::string table;
  for (const auto& line : cells) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // The design name to the left, the figures to the right.
      const std::string pad(width[i] - line[i].size(), ' ');
      text += i == 0 ? line[i] + pad : "  " + pad + line[i];
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    table += text + '\n';
  }

  // Failed configurations, one line per design and reason.
  std::vector<std::pair<std::string, std::string>> order;
  // The map gathers the thread counts of each design and reason, but it sorts its keys; `order`
  // keeps them as they first appeared.
  std::map<std::pair<std::string, std::string>, std::string> threads;
  for (std::size_t c = 0; c < result.failures.size(); ++c) {
    if (result.failures[c].empty()) continue;
    const Configuration& configuration = result.configurations[c];
    const std::pair key{std::string(configuration.design->name), result.failures[c]};
    std::string& list = threads[key];
    // An empty list means that the key was just created by the lookup, so this test must come
    // before the count is appended. A design that fails on 2 and on 4 threads for the same reason
    // gets one line with "2, 4".
    if (list.empty()) order.push_back(key);
    list += (list.empty() ? "" : ", ") + std::to_string(configuration.threads);
  }
  for (const auto& key : order) {
    table += key.first + ": failed at " + threads[key] + " thread(s): " + key.second + '\n';
  }
  return table;
}

// Joins the doubtful rows into one phrase such as "X on 2, X on 4". The limit itself still passes:
// only a spread above kSpreadWarning is named. The text has no line end, which is left to the
// caller.
std::string spreadWarning(const std::vector<SummaryRow>& rows) {
  std::string wide;
  for (const SummaryRow& row : rows) {
    if (!row.spreadTooWide()) continue;
    wide += (wide.empty() ? "" : ", ") + row.design + " on " + std::to_string(row.threads);
  }
  if (wide.empty()) return wide;
  return "warning: the runs of " + wide + " thread(s) spread more than " + percent(kSpreadWarning) +
         " of their median (marked ! in the table): other work on the machine, or runs too short "
         "to time; compare those figures with care";
}

// Works like spreadWarning, on efficiency. A speed-up of 4.6 on 4 threads is an efficiency of
// 1.15, above the limit of 1.1, so it is named; a row without an efficiency is passed over.
std::string superlinearWarning(const std::vector<SummaryRow>& rows) {
  std::string rising;
  for (const SummaryRow& row : rows) {
    if (!row.superlinear()) continue;
    rising += (rising.empty() ? "" : ", ") + row.design + " on " + std::to_string(row.threads);
  }
  if (rising.empty()) return rising;
  return "warning: superlinear: check the measurement: the efficiency of " + rising +
         " thread(s) is above " + printf1("%.1f", kSuperlinearWarning) +
         " (marked ! in the table), more speed-up than threads; a busy machine during the "
         "one-thread runs, or runs too short to time, are likelier than a real gain";
}

}  // namespace apriori::compare
