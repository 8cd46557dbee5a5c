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
// takes the part each process does whole from the one-process run's
// phases, the cost of each further process from the others, and names the
// design that wins at each P.
TEST(MpiModel, RefusesABadNetworkAndFitsTheRuns) {
  test_support::TempDir dir;
  // eclat: whole 1 s, shared 8 s, 0.1 s a further process. vertical: whole
  // 0.5 s (its load and layout are shared), shared 16 s, nothing more.
  test_support::writeFile(
      dir / "summary.csv",
      "set,support,tool,design,processes,threads,wallMedian,wallMin,wallMax,toMpi1,toMine1,load,"
      "layout,mining,write\n"
      "t,1%,mine,auto,1,1,8.5,8.5,8.5,0.9,1,0.2,0.3,7.9,0\n"
      "t,1%,mpi,eclat,1,1,9,9,9,1,1.06,0.2,0.3,8,0\n"
      "t,1%,mpi,eclat,2,1,5.1,5,5.2,0.57,0.6,0.2,0.3,4,0\n"
      "t,1%,mpi,eclat,4,1,3.3,3.3,3.3,0.37,0.39,0.2,0.3,2,0\n"
      "t,1%,mpi,eclat,2,4,2,2,2,0.22,0.24,0.2,0.3,1,0\n"
      "t,1%,mpi,vertical,1,1,16.5,16.5,16.5,1.8,1.9,0.5,0.5,15,0\n"
      "t,1%,mpi,vertical,4,1,4.5,4.5,4.5,0.5,0.53,0.1,0.1,3.8,0\n");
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
  const std::string& text = fitted.stdoutText;
  EXPECT_NE(text.find("eclat    whole 1.000 s, shared 8.000 s, c 0.1000 s a process"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("vertical whole 0.500 s, shared 16.000 s, c 0.0000 s a process"),
            std::string::npos)
      << text;
  // 1 + 8/P + 0.1 (P - 1) against 0.5 + 16/P: count distribution wins from P = 8.
  EXPECT_NE(text.find("count distribution is faster from P = 8"), std::string::npos) << text;
  // 1 + 8/P + 0.1 (P - 1) is least at P = 9.
  EXPECT_NE(text.find("eclat is fastest at P = 9 "), std::string::npos) << text;
  EXPECT_NE(text.find("speed-up bound, however many processes: 9.0"), std::string::npos) << text;
}

}  // namespace
