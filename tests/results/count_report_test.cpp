// The --count report in each format, from the counts a CountingReceiver keeps.
#include "results/count_report.h"

#include <gtest/gtest.h>

#include <vector>

#include "mining/collect.h"

using namespace apriori::mining;
using namespace apriori::results;

namespace {

TEST(CountReport, EachFormatListsTheSizesWithItemsetsAndTheTotal) {
  CountingReceiver counts;
  ItemsetReceiver::Part& part = counts.first();
  for (int i = 0; i < 75; ++i) part.add(std::vector<int>{i}, 10);
  for (int i = 0; i < 12; ++i) part.add(std::vector<int>{i, i + 1}, 10);
  part.add(std::vector<int>{1, 2, 3, 4}, 10);  // no itemset of size 3
  // The part is closed before the counts are read from the receiver.
  counts.close(part);
  const std::vector<std::uint64_t> bySize = counts.countsBySize();
  // The total is 75 + 12 + 1 = 88. Size 3 has no itemsets and gets no line, so size 4 follows size
  // 2 directly.
  EXPECT_EQ(formatCountReport(bySize, OutputFormat::text),
            "size 1: 75\nsize 2: 12\nsize 4: 1\ntotal: 88\n");
  EXPECT_EQ(formatCountReport(bySize, OutputFormat::csv),
            "size,itemsets\n1,75\n2,12\n4,1\ntotal,88\n");
  EXPECT_EQ(formatCountReport(bySize, OutputFormat::jsonl),
            "{\"total\":88,\"bySize\":{\"1\":75,\"2\":12,\"4\":1}}\n");
}

TEST(CountReport, NoItemsetsIsATotalOfZero) {
  EXPECT_EQ(formatCountReport({}, OutputFormat::text), "total: 0\n");
  // The header and the total row stay even when there is no size to list.
  EXPECT_EQ(formatCountReport({}, OutputFormat::csv), "size,itemsets\ntotal,0\n");
  EXPECT_EQ(formatCountReport({}, OutputFormat::jsonl), "{\"total\":0,\"bySize\":{}}\n");
}

TEST(CountReport, FormatNamesParseAndPrint) {
  for (OutputFormat format : {OutputFormat::text, OutputFormat::csv, OutputFormat::jsonl}) {
    // The parser gives an optional, and an empty one never equals a format, so a name it does not
    // know fails here as well.
    EXPECT_EQ(parseOutputFormat(outputFormatName(format)), format);
  }
  // Names must match exactly: the JSON Lines format does not answer to json, and upper case is
  // refused.
  EXPECT_FALSE(parseOutputFormat("json").has_value());
  EXPECT_FALSE(parseOutputFormat("CSV").has_value());
  EXPECT_FALSE(parseOutputFormat("").has_value());
}

}  // namespace
