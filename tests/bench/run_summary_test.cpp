// The summary table printed after a pass on a terminal, byte for byte.
#include "bench/run_summary.h"

#include <gtest/gtest.h>

using namespace apriori::bench;

namespace {

TEST(RunSummary, OneLinePerRunWithTheFiguresOfItsRow) {
  PassFigures pass;
  pass.filename = "data.txt";
  pass.numTransactions = 1000;
  pass.numItems = 20;
  pass.minSupport = 100;
  pass.serialSeconds = 0.5;
  // The first row's ratios follow from its times: 0.5 / 0.3 = 5/3, and 5/3 over 2 threads = 5/6.
  // In the second, 0.5 / 12.25 would round to 0.041, so the expected 0.040 shows the stored
  // speed-up is printed, not recomputed.
  pass.rows = {{2, 0.3, 5.0f / 3.0f, 5.0f / 6.0f}, {12, 12.25, 0.04f, 0.00333f}};
  EXPECT_EQ(formatSummary(pass, "/home/me/stats.csv"),
            "apriori-bench: data.txt, 1000 transactions, 20 items, minimum support 100\n"
            "  threads     time (s)  speed-up  efficiency\n"
            "   serial     0.500000\n"
            "        2     0.300000     1.667       0.833\n"
            "       12    12.250000     0.040       0.003\n"
            "rows in /home/me/stats.csv\n");
}

TEST(RunSummary, APassWithoutParallelRunsSaysSo) {
  PassFigures pass;
  pass.filename = "small.txt";
  pass.serialSeconds = 0.001;
  const std::string text = formatSummary(pass, "stats.csv");
  // One search string spans both lines, so the note must directly follow the serial row.
  EXPECT_NE(text.find("   serial     0.001000\n  no parallel run (max Threads was 2 or less)\n"),
            std::string::npos)
      << text;
  // The last line has 8 + 9 + 1 = 18 characters, line end included.
  EXPECT_EQ(text.substr(text.size() - 18), "rows in stats.csv\n");
}

}  // namespace
