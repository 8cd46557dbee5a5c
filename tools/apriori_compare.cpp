// apriori-compare: mines one transaction file with several parallel designs
// at several thread counts, repeated and verified, and reports the times,
// speed-ups and spreads as a table, two CSV files and a chart.
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "compare/chart.h"
#include "compare/options.h"
#include "compare/output_folder.h"
#include "compare/report.h"
#include "compare/statistics.h"
#include "compare/sweep.h"
#include "console/progress_display.h"
#include "mining/support_rule.h"
#include "pipeline/input.h"
#include "tools/cli/format_options.h"
#include "tools/cli/run_options.h"

namespace apriori::tools {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "apriori-compare";

// Its own older spellings, besides the shared renames: -t for the threads
// (-t is gen-transactions' --transactions) and --designs.
constexpr cli::Alias kOlderSpellings[] = {{"-t", "-j"}, {"--designs", "--design"}};

void tellUser(const std::string& text) { std::cerr << kProgram << ": " << text << '\n'; }

// The progress line on standard error, shown only on a terminal. Every
// message of the program goes through std::cerr, which is kept off the line
// while this is alive.
class ProgressOnStandardError {
 public:
  // rdbuf(new) installs the buffer that guard returns and hands back the one it replaces, so this
  // one expression both redirects std::cerr and saves what the destructor has to put back.
  ProgressOnStandardError()
      : display_(kProgram, STDERR_FILENO, console::ProgressDisplay::isTerminal(STDERR_FILENO)),
        original_(std::cerr.rdbuf(display_.guard(std::cerr.rdbuf()))) {}
  // A destructor's body runs before the members are destroyed, so std::cerr is back on its own
  // buffer while display_ still exists. Without the restore, later messages would go through a
  // display that is gone.
  ~ProgressOnStandardError() {
    display_.hide();
    std::cerr.rdbuf(original_);
  }
  // A copy would restore the saved buffer a second time, possibly while another object still
  // guards std::cerr.
  ProgressOnStandardError(const ProgressOnStandardError&) = delete;
  ProgressOnStandardError& operator=(const ProgressOnStandardError&) = delete;

  console::ProgressDisplay& display() { return display_; }

 private:
  // Must stay declared before original_: members are initialised in declaration order, and
  // original_'s initialiser already calls display_.guard.
  console::ProgressDisplay display_;
  // The buffer std::cerr had at construction; borrowed, never deleted here.
  std::streambuf* original_;
};

// Writes one CSV file; false (with a message) when it cannot be written.
template <typename Write>
bool writeCsv(const fs::path& path, Write write) {
  // The whole text is built in memory first, so the file is touched only once the content is
  // complete.
  std::ostringstream text;
  write(text);
  std::string error;
  if (compare::writeOwnFile(path, text.str(), error)) return true;
  tellUser(error);
  return false;
}

// How libgomp's idle threads wait, which decides much of a busy machine's figures.
std::string waitPolicy() {
  // A variable that is set but empty counts as unset, so the heading never shows a blank policy.
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  if (policy == nullptr || *policy == '\0') return "spin, then sleep (the OpenMP default)";
  return std::string("wait as OMP_WAIT_POLICY=") + policy + " says";
}

}  // namespace

// A function try block: the locals are destroyed before the handler runs. An exception during the
// sweep therefore finds std::cerr already restored by the progress object's destructor when the
// handler prints its message.
int runCompare(int argc, char** argv) try {
  std::string file;
  std::string supportText;
  std::string designText;
  std::string threadText;
  // The default is text too, so it passes through the same parseRepeat as a typed value. It must
  // be set before the option is added, because capture_default_str copies the current value into
  // the help.
  std::string repeatText = "5";
  std::string outName;

  CLI::App app{
      "Mines FILE with each design at each thread count, R timed runs of each in interleaved "
      "order after one warm-up, every result checked against the first. Writes a table on "
      "standard output, runs.csv, summary.csv and compare.png/.svg in the output folder."
      "\nEvery run mines into a receiver that only counts the itemsets of each size and sums "
      "an order-free fingerprint of them (the check against the first run), the same work per "
      "itemset on any thread count: the times are of the mining, as apriori-mine --count "
      "--times gives them, plus that fingerprint.",
      kProgram};
  app.footer(cli::designList({}) +
             "\nExit status: 0 done; 1 FAIL (results differ), a design that failed, or a file or "
             "folder problem; 2 arguments of the wrong form (a support out of range among them).");
  cli::addVersion(app);
  app.add_option("file", file, "transaction file, one transaction a line (see --format)")
      ->type_name("FILE")
      ->required();
  cli::addSupport(app, supportText);
  cli::addDesign(app, designText, "comma-separated designs (default: all)", "NAME,...");
  cli::addThreads(app, threadText,
                  "comma-separated thread counts (default: 1, 2, 4, ... and the cores)", "N,...");
  app.add_option("-r,--repeat", repeatText, "timed runs of each configuration (1 to 1000)")
      ->type_name("R")
      ->capture_default_str();
  // The option is kept because outName alone is empty both when the option is absent and when an
  // empty name was given; only the second is to be refused.
  CLI::Option* outOption =
      cli::addOutput(app, outName, "folder for the CSV files and the chart (default: here)", "DIR");
  // The input formats, read as apriori-mine reads them.
  cli::InputFormatArguments inputFormat;
  cli::addInputFormatOptions(app, inputFormat);
  const cli::CommandLine line(argc, argv, kOlderSpellings);
  // A value here means the program ends now with that status; no value means carry on.
  if (const std::optional<int> stop = line.parse(app, std::cout, std::cerr)) return *stop;
  if (const cli::Refusal refused = cli::refuseEmptyOutput(*outOption, outName, line, "folder",
                                                          "leave it out for the current folder")) {
    tellUser(refused.message);
    return refused.status;
  }

  std::string error;
  const auto designs = compare::parseDesignList(designText, error);
  const auto threads = threadText.empty()
                           ? std::optional(compare::defaultThreadList(omp_get_num_procs()))
                           : compare::parseThreadList(threadText, error);
  const auto support = mining::parseSupport(supportText, error);
  // The repeat count is parsed only when the three values before it are good, so an empty
  // parsedRepeat stands for a failure of any of the four and one test covers them. With a bad
  // design list and --repeat 3, it stays empty and the 3 is never looked at.
  const auto parsedRepeat = designs && threads && support ? compare::parseRepeat(repeatText, error)
                                                          : std::optional<int>();
  if (!parsedRepeat) {
    tellUser(error);
    return console::kExitBadArguments;
  }
  pipeline::RunRequest request;
  if (const cli::Refusal refused = cli::readInputFormatOptions(inputFormat, line, request.format)) {
    tellUser(refused.message);
    return refused.status;
  }
  const int repeat = *parsedRepeat;
  // The folder is checked before the input is loaded, so an unusable one ends the program at once
  // and not after a long sweep. The || below dereferences folder only when it has a value.
  const std::optional<fs::path> folder = compare::prepareOutputFolder(outName, error);
  if (!folder || !compare::ownFilesWritable(*folder, error)) {
    tellUser(error);
    return console::kExitFailure;
  }

  request.input = file;
  // The file is read once, untimed, by as many threads as the sweep uses at most.
  request.threads = *std::max_element(threads->begin(), threads->end());
  const pipeline::LoadedInput load = pipeline::loadInput(request);
  if (!load.ok()) {
    tellUser(load.error);
    return console::kExitFailure;
  }
  // A reference into load, as is the label pointer in the plan below, so load has to outlive the
  // sweep.
  const data::TransactionList& data = load.list;
  // Support is resolved only now because it needs the number of transactions, which is known after
  // loading.
  const auto minSupport = mining::resolveSupport(*support, data.numTransactions(), file, error);
  if (!minSupport) {
    tellUser(error);
    return console::kExitBadSupport;  // as apriori-mine: a support out of range is a bad
                                      // argument
  }

  const compare::SweepPlan plan{*designs, *threads, repeat, &load.labels};
  const std::string heading = std::string(kProgram) + ": " + file + ", " +
                              std::to_string(data.numTransactions()) + " transactions x " +
                              std::to_string(data.numItems) + " items, minimum support " +
                              std::to_string(*minSupport) + " (" + supportText + ")";
  const std::size_t count = compare::configurations(plan).size();
  // Flushed so that the heading is out before the sweep starts, even when standard output is a
  // buffered pipe or file.
  std::cout << heading << "\n"
            << count << (count == 1 ? " configuration, " : " configurations, ") << repeat
            << (repeat == 1 ? " timed run" : " timed runs")
            << " each in interleaved order after one warm-up; mining time is wall "
               "clock, the layout is built apart, the itemsets only counted and "
               "fingerprinted; idle threads "
            << waitPolicy() << "\n"
            << std::flush;

  ProgressOnStandardError progress;
  compare::SweepHooks hooks;
  // The count of finished runs comes in, hence the + 1: done 0 of 12 at repetition 0 shows "run
  // 1/12: ..., warm-up". The hooks capture by reference and are valid only while progress lives.
  hooks.progress = [&](std::size_t done, std::size_t total,
                       const compare::Configuration& configuration, int repetition) {
    progress.display().show(
        "run " + std::to_string(done + 1) + "/" + std::to_string(total) + ": " +
        compare::describe(configuration) +
        (repetition == 0 ? ", warm-up" : ", repetition " + std::to_string(repetition)));
  };
  hooks.failure = [&](const compare::Configuration& configuration, const std::string& why) {
    tellUser(compare::describe(configuration) + " failed: " + why +
             "; the comparison goes on without it");
  };
  const compare::SweepResult result = compare::runSweep(data, *minSupport, plan, hooks);
  // The table goes to standard output, which is not guarded, so the progress line has to be taken
  // off the terminal first.
  progress.display().hide();
  // Returns before anything is summarised, so no times are reported for runs whose results
  // disagree.
  if (!result.mismatch.empty()) {
    tellUser("FAIL: " + result.mismatch);
    return console::kExitFailure;
  }

  const std::vector<compare::SummaryRow> rows = compare::summarize(result);
  if (rows.empty()) {
    // Nothing was measured: no table, no files, and the older ones stay.
    tellUser(std::string("every configuration failed (see above), so there is nothing to ") +
             "compare and no file was written");
    return console::kExitFailure;
  }
  std::cout << result.itemsets << " frequent itemsets in every run\n\n"
            << compare::formatTable(rows, result) << std::flush;
  // Warnings only: neither of these changes the exit status.
  if (const std::string warning = compare::spreadWarning(rows); !warning.empty()) tellUser(warning);
  if (const std::string warning = compare::superlinearWarning(rows); !warning.empty())
    tellUser(warning);

  const fs::path runsPath = *folder / "runs.csv";
  const fs::path summaryPath = *folder / "summary.csv";
  // The summary is attempted only if the runs file was written, and a failure of either skips the
  // chart, which is given summary.csv by path and so needs it in place.
  if (!writeCsv(runsPath, [&](std::ostream& out) { compare::writeRunsCsv(out, result); }) ||
      !writeCsv(summaryPath, [&](std::ostream& out) { compare::writeSummaryCsv(out, rows); })) {
    return console::kExitFailure;
  }
  std::cout << "\nruns: " << runsPath.string() << "\nsummary: " << summaryPath.string() << '\n';

  compare::ChartRequest chart;
  chart.summaryCsv = summaryPath;
  chart.png = *folder / "compare.png";
  chart.svg = *folder / "compare.svg";
  // Designs are kept once each, in order of first appearance: rows A/1, A/4, B/1 give A, B and
  // raise maxThreads to at least 4. A single row without a speed-up over serial turns overSerial
  // off for the whole chart.
  for (const compare::SummaryRow& row : rows) {
    if (std::find(chart.designs.begin(), chart.designs.end(), row.design) == chart.designs.end()) {
      chart.designs.push_back(row.design);
    }
    chart.maxThreads = std::max(chart.maxThreads, row.threads);
    chart.overSerial = chart.overSerial && row.speedUpOverSerial.has_value();
  }
  // Cuts the program name and the ": " after it, 15 + 2 characters, so the title starts at the
  // file name. The heading must keep that prefix.
  chart.title = heading.substr(std::strlen(kProgram) + 2);
  const compare::ChartResult drawn = compare::drawChart(chart);
  if (drawn.drawn) {
    std::cout << "chart: " << chart.png.string() << " (and " << chart.svg.filename().string()
              << " beside it)\n";
  } else {
    tellUser(drawn.problem + "; the CSV files are written");
  }
  // A write error may show only when the buffer is emptied, for instance on a full disk. The
  // stream's error state persists, so this one check after the flush covers all the output above.
  std::cout << std::flush;
  if (!std::cout) {
    tellUser("cannot write to standard output");
    return console::kExitFailure;
  }
  // An entry in failures is empty when there is nothing to report, so the strings are tested and
  // not the size of the list.
  const bool failed = std::any_of(result.failures.begin(), result.failures.end(),
                                  [](const std::string& why) { return !why.empty(); });
  // No gnuplot is no failure (the CSV files are the results); a chart that
  // could not be drawn or put in place is.
  const bool chartFailed = !drawn.drawn && !drawn.gnuplotMissing;
  // Reads as (failed || chartFailed) ? ... : .... One failed configuration gives status 1 even
  // though the table and CSV files for the others were written.
  return failed || chartFailed ? console::kExitFailure : console::kExitOk;
} catch (const std::exception& e) {
  tellUser(std::string("unexpected error: ") + e.what());
  return console::kExitFailure;
}

}  // namespace apriori::tools

int main(int argc, char** argv) { return apriori::tools::runCompare(argc, argv); }
