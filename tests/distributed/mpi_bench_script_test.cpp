// scripts/mpi-bench.sh and scripts/mpi-model.awk refuse a network
// parameter that is not a usable number (make mpi-bench BANDWIDTH=fast used
// to print inf for every predicted time): one message, status 2, and the
// script stops before its first run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

const std::string kScripts = std::string(APRIORI_SOURCE_DIR) + "/scripts";

std::string quoted(const std::string& word) { return "'" + word + "'"; }

test_support::RunResult bash(const std::string& command, const test_support::TempDir& dir) {
  return test_support::runProgram("/bin/bash", {"-c", command}, "", dir.path());
}

struct ParameterCase {
  const char* name;
  std::string assignment;  // NAME=VALUE
  std::string message;
};

void PrintTo(const ParameterCase& c, std::ostream* out) { *out << c.name; }

class NetworkParameter : public testing::TestWithParam<ParameterCase> {};

TEST_P(NetworkParameter, IsRefusedBeforeAnyRun) {
  const ParameterCase& c = GetParam();
  test_support::TempDir dir;
  const auto got = bash(c.assignment + " OUT=out " + quoted(kScripts + "/mpi-bench.sh") + " " +
                            quoted(APRIORI_BIN_DIR),
                        dir);
  EXPECT_EQ(got.exitCode, 2) << got.stderrText;
  EXPECT_EQ(got.stderrText, "mpi-bench: " + c.message + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "the script went on to run";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkParameter,
    testing::Values(
        ParameterCase{"Word", "BANDWIDTH=fast",
                      "BANDWIDTH=\"fast\": expected a number of bytes per second above 0 (such as "
                      "1e10)"},
        ParameterCase{"Zero", "BANDWIDTH=0",
                      "BANDWIDTH=\"0\": expected a number of bytes per second above 0 (such as "
                      "1e10)"},
        ParameterCase{"Negative", "BANDWIDTH=-5e9",
                      "BANDWIDTH=\"-5e9\": expected a number of bytes per second above 0 (such as "
                      "1e10)"},
        ParameterCase{"Overflowing", "BANDWIDTH=1e999",
                      "BANDWIDTH=\"1e999\": expected a number of bytes per second above 0 (such "
                      "as 1e10)"},
        ParameterCase{"LatencyWord", "LATENCY=low",
                      "LATENCY=\"low\": expected a number of seconds, 0 or more (such as 1e-6)"}),
    [](const testing::TestParamInfo<ParameterCase>& info) { return std::string(info.param.name); });

// The model alone, on measured runs of two designs: a bad parameter is
// refused; good ones give finite times, however they are written; the fit
// finds the part each process does whole, and the design that wins at each P.
TEST(MpiModel, RefusesABadNetworkAndFitsTheRuns) {
  test_support::TempDir dir;
  // eclat: 1 + 8 / P seconds exactly; vertical: 0.5 + 16 / P.
  test_support::writeFile(dir / "summary.csv",
                          "set,support,tool,design,processes,threads,wallMedian\n"
                          "t,1%,mine,auto,1,1,8.5\n"
                          "t,1%,mpi,eclat,1,1,9\n"
                          "t,1%,mpi,eclat,2,1,5\n"
                          "t,1%,mpi,eclat,4,1,3\n"
                          "t,1%,mpi,eclat,2,4,2\n"
                          "t,1%,mpi,vertical,1,1,16.5\n"
                          "t,1%,mpi,vertical,4,1,4.5\n");
  test_support::writeFile(dir / "levels-t.csv", "set,level,candidates\nt,1,100\nt,2,4950\n");
  const std::string model = quoted(kScripts + "/mpi-model.awk");
  const auto bad = bash("awk -v bandwidth=fast -f " + model + " summary.csv levels-t.csv", dir);
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.stdoutText, "");
  EXPECT_EQ(bad.stderrText,
            "mpi-model.awk: bandwidth=\"fast\": expected a number of bytes per second above 0 "
            "(such as 1e10)\n");
  for (const std::string bandwidth : {"1e10", "5000000000", ".5", "2."}) {
    const auto good = bash(
        "awk -v latency=0 -v bandwidth=" + bandwidth + " -f " + model + " summary.csv levels-t.csv",
        dir);
    EXPECT_EQ(good.exitCode, 0) << good.stderrText;
    EXPECT_NE(good.stdoutText.find("Cost model"), std::string::npos);
    EXPECT_EQ(good.stdoutText.find("inf"), std::string::npos) << good.stdoutText;
    EXPECT_EQ(good.stdoutText.find("nan"), std::string::npos) << good.stdoutText;
  }
  const auto fitted =
      bash("awk -v latency=0 -v bandwidth=1e10 -f " + model + " summary.csv levels-t.csv", dir);
  EXPECT_NE(fitted.stdoutText.find("eclat    s = 1.000 s (whole in every process), w = 8.000 s"),
            std::string::npos)
      << fitted.stdoutText;
  EXPECT_NE(fitted.stdoutText.find("vertical s = 0.500 s (whole in every process), w = 16.000 s"),
            std::string::npos)
      << fitted.stdoutText;
  // 1 + 8/P against 0.5 + 16/P: count distribution wins from P = 32 (1.25 against 1.0).
  EXPECT_NE(fitted.stdoutText.find("count distribution is faster from P = 32"), std::string::npos)
      << fitted.stdoutText;
  EXPECT_NE(fitted.stdoutText.find("speed-up bound, however many processes: 9.0"),
            std::string::npos)
      << fitted.stdoutText;
}

}  // namespace
