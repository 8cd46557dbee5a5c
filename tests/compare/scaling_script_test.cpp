// scripts/scaling.sh (make scaling) for real, in its quick form: small data
// sets under the names it mines, two thread counts, a small generated set.
// Its table and CSV must hold the medians, spreads and speed-ups of the runs
// it made, in interleaved order; bad settings and a failed run stop it with
// one message.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compare/gnuplot.h"
#include "tests/support/test_support.h"

using namespace apriori::compare;

namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::RunResult;
using test_support::TempDir;
using test_support::writeFile;

const std::string kScript = std::string(APRIORI_SOURCE_DIR) + "/scripts/scaling.sh";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> list;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) list.push_back(line);
  return list;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> list;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    list.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return list;
    start = comma + 1;
  }
}

// Stand-ins for chess and mushroom whose itemsets at the script's supports
// are known: every subset of {0 1 2} (7) and of {0 1} (3).
void writeData(const fs::path& folder) {
  fs::create_directories(folder);
  std::string chess;
  for (int row = 0; row < 1300; ++row) chess += "0 1 2\n";
  std::string mushroom;
  for (int row = 0; row < 300; ++row) mushroom += row % 3 == 0 ? "3\n" : "0 1\n";
  writeFile(folder / "chess.dat", chess);
  writeFile(folder / "mushroom.dat", mushroom);
}

RunResult script(const TempDir& dir, const std::vector<std::string>& settings) {
  std::vector<std::string> args = settings;
  args.push_back(kScript);
  args.push_back(APRIORI_BIN_DIR);
  return test_support::runProgram("/usr/bin/env", args, "", dir.path(), 600);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TEST(ScalingScript, QuickRunReportsTheMediansAndSpeedUpsOfItsOwnRuns) {
  TempDir dir;
  writeData(dir / "data");
  const std::vector<std::string> settings = {"REPEAT=3", "THREADS=2 1", "GEN_ROWS=3000",
                                             "DATA=data", "OUT=out"};
  const RunResult run = script(dir, settings);
  ASSERT_EQ(run.exitCode, 0) << run.stderrText;
  const fs::path out = dir / "out";

  // The heading: the core count and the date.
  // nproc counts the cores this process may run on (taskset, cgroups), as the script does.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const std::string cores = std::to_string(CPU_COUNT(&allowed));
  EXPECT_EQ(run.stdoutText.rfind("## apriori-mine scaling on " + cores + " cores (nproc), 20", 0),
            0u)
      << run.stdoutText;
  EXPECT_NE(run.stdoutText.find("| chess.dat at 1200 (7 itemsets, "), std::string::npos)
      << run.stdoutText;
  EXPECT_NE(run.stdoutText.find("| mushroom.dat at 200 (3 itemsets, "), std::string::npos);
  EXPECT_NE(run.stdoutText.find("| generated-3000.txt at 0.05% ("), std::string::npos);
  // One row per set, mode and thread count; a speed-up of runs below the
  // millisecond --times shows is "-", never 0 or inf.
  std::size_t tableRows = 0;
  for (const std::string& line : lines(run.stdoutText)) {
    if (line.find(" | 1 | ") != std::string::npos || line.find(" | 2 | ") != std::string::npos) {
      ++tableRows;
      EXPECT_EQ(line.find("inf"), std::string::npos) << line;
      EXPECT_EQ(line.find("nan"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(tableRows, 12u) << run.stdoutText;  // 3 sets x 2 modes x 2 thread counts

  // The generated set is made once, in the output folder, GEN_ROWS rows.
  EXPECT_EQ(lines(readFile(out / "generated-3000.txt")).size(), 3000u);

  // runs.csv: 12 configurations a round, three rounds one after the other.
  const std::vector<std::string> runs = lines(readFile(out / "runs.csv"));
  ASSERT_EQ(runs.size(), 1u + 36u);
  EXPECT_EQ(runs[0], "set,support,mode,threads,repetition,seconds");
  std::map<std::string, std::vector<double>> times;
  std::vector<std::string> order;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const std::vector<std::string> f = fields(runs[i]);
    ASSERT_EQ(f.size(), 6u) << runs[i];
    EXPECT_EQ(f[4], std::to_string((i - 1) / 12 + 1)) << "not interleaved: " << runs[i];
    const std::string key = f[0] + "," + f[1] + "," + f[2] + "," + f[3];
    if (times.find(key) == times.end()) order.push_back(key);
    times[key].push_back(std::stod(f[5]));
    // A process takes time; the mining of these sets less than the millisecond --times shows.
    if (f[2] == "end-to-end") {
      EXPECT_GT(std::stod(f[5]), 0) << runs[i];
    }
    EXPECT_GE(std::stod(f[5]), 0) << runs[i];
  }
  ASSERT_EQ(order.size(), 12u);
  EXPECT_EQ(order[0], "chess.dat,1200,end-to-end,1");  // thread counts sorted
  EXPECT_EQ(order[1], "chess.dat,1200,end-to-end,2");
  EXPECT_EQ(order[2], "chess.dat,1200,mining,1");

  // scaling.csv: per configuration the median, min and max of those runs,
  // the speed-up over the same set and mode on 1 thread, the efficiency.
  const std::vector<std::string> summary = lines(readFile(out / "scaling.csv"));
  ASSERT_EQ(summary.size(), 13u);
  for (const std::string& row : summary) EXPECT_EQ(std::count(row.begin(), row.end(), ','), 9);
  EXPECT_EQ(summary[0],
            "set,support,mode,threads,runs,medianSeconds,minSeconds,maxSeconds,speedUp,efficiency");
  std::map<std::string, double> oneThread;
  for (std::size_t i = 1; i < summary.size(); ++i) {
    SCOPED_TRACE(summary[i]);
    const std::vector<std::string> f = fields(summary[i]);
    ASSERT_EQ(f.size(), 10u);
    const std::string key = f[0] + "," + f[1] + "," + f[2] + "," + f[3];
    EXPECT_EQ(key, order[i - 1]);
    const std::vector<double>& values = times[key];
    EXPECT_EQ(f[4], "3");
    EXPECT_NEAR(std::stod(f[5]), median(values), 1e-6);
    EXPECT_NEAR(std::stod(f[6]), *std::min_element(values.begin(), values.end()), 1e-6);
    EXPECT_NEAR(std::stod(f[7]), *std::max_element(values.begin(), values.end()), 1e-6);
    const std::string line = f[0] + "," + f[2];
    if (f[3] == "1") oneThread[line] = median(values);
    if (oneThread.at(line) == 0 || median(values) == 0) {
      // No speed-up to show, rather than 0 or inf.
      EXPECT_EQ(f[8], "");
      EXPECT_EQ(f[9], "");
      continue;
    }
    const double speedUp = oneThread.at(line) / median(values);
    EXPECT_NEAR(std::stod(f[8]), speedUp, 2e-3);
    EXPECT_NEAR(std::stod(f[9]), speedUp / std::stoi(f[3]), 2e-3);
  }

  if (!findInPath("gnuplot").empty()) {
    EXPECT_EQ(readFile(out / "scaling.png").substr(0, 4), "\x89PNG");
    EXPECT_NE(readFile(out / "scaling.svg").find("chess.dat, mining alone"), std::string::npos);
  }
  // Nothing else is left in the output folder: no itemset file of 9 million lines.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {"generated-3000.txt", "runs.csv", "scaling.csv"};
  if (!findInPath("gnuplot").empty()) {
    expected = {"generated-3000.txt", "runs.csv", "scaling.csv", "scaling.png", "scaling.svg"};
  }
  EXPECT_EQ(names, expected);

  // A second run reuses the generated set.
  const RunResult again =
      script(dir, {"REPEAT=1", "THREADS=1", "GEN_ROWS=3000", "DATA=data", "OUT=out"});
  EXPECT_EQ(again.exitCode, 0) << again.stderrText;
  EXPECT_EQ(again.stderrText.find("generating"), std::string::npos) << again.stderrText;
}

TEST(ScalingScript, BadSettingsAreRefusedBeforeAnyRun) {
  struct Case {
    std::vector<std::string> settings;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"REPEAT=0"}, 2, "scaling: REPEAT=\"0\": a whole number from 1\n"},
      {{"REPEAT=many"}, 2, "scaling: REPEAT=\"many\": a whole number from 1\n"},
      {{"GEN_ROWS=-5"}, 2, "scaling: GEN_ROWS=\"-5\": a whole number from 1\n"},
      {{"THREADS=1 two"}, 2, "scaling: THREADS=\"1 two\": \"two\" is not a whole number from 1\n"},
      {{"THREADS=0"}, 2, "scaling: THREADS=\"0\": \"0\" is not a whole number from 1\n"},
      {{"THREADS= "}, 2, "scaling: THREADS=\" \": give thread counts, e.g. \"1 2 4\"\n"},
      {{"DATA=nowhere"},
       1,
       "scaling: nowhere/chess.dat is missing (DATA is the folder with chess.dat and "
       "mushroom.dat)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings[0]);
    TempDir dir;
    std::vector<std::string> settings = c.settings;
    settings.push_back("OUT=out");
    const RunResult run = script(dir, settings);
    EXPECT_EQ(run.exitCode, c.status);
    EXPECT_EQ(run.stderrText, c.message);
    EXPECT_EQ(run.stdoutText, "");
    EXPECT_FALSE(fs::exists(dir / "out")) << "the script went on";
  }
}

// A run apriori-mine refuses (here a support above the file's transactions)
// stops the script with apriori-mine's own message and no table.
TEST(ScalingScript, AFailedRunStopsItWithTheProgramsMessage) {
  TempDir dir;
  writeData(dir / "data");
  writeFile(dir / "data" / "chess.dat", "0 1\n1 2\n");
  const RunResult run =
      script(dir, {"REPEAT=1", "THREADS=1", "GEN_ROWS=100", "DATA=data", "OUT=out"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.stderrText.find("scaling: failed: apriori-mine "), std::string::npos)
      << run.stderrText;
  EXPECT_NE(run.stderrText.find("chess.dat --support 1200 --threads 1 --count --times: "
                                "apriori-mine: "),
            std::string::npos)
      << run.stderrText;
  EXPECT_EQ(run.stdoutText, "");
}

}  // namespace
