// `make plot STATS=...` runs nothing that the path names: not a line of its
// own (make used to cut the recipe at a line end in STATS, and `make -i` ran
// the next line as a command), not a $(shell ...) or a backtick.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunResult;
using test_support::TempDir;

TEST(MakePlot, AStatsPathIsOnlyEverAPath) {
  if (!fs::exists("/usr/bin/make")) GTEST_SKIP() << "make is not installed";
  TempDir dir;
  const std::string marker = (dir / "ran").string();
  for (const std::string& stats :
       {"/no/such/stats.csv\ntouch " + marker + "\n", "/no/such/a$(shell touch " + marker + ")b",
        "/no/such/a`touch " + marker + "`b$$(touch " + marker + ")"}) {
    SCOPED_TRACE(stats);
    // -i: go on after a failed line, as the hostile run did.
    const RunResult result = test_support::runProgram(
        "/usr/bin/make", {"-s", "-i", "-C", APRIORI_SOURCE_DIR, "plot", "STATS=" + stats}, "",
        dir.path(), 120);
    EXPECT_FALSE(fs::exists(marker)) << result.stderrText;
    // The whole value reached the script as one path, and was refused as one.
    EXPECT_NE(result.stderrText.find("plot: no statistics file '" + stats + "'"), std::string::npos)
        << result.stderrText;
  }
}

}  // namespace
