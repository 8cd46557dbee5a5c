// The lists on apriori-compare's command line: designs and thread counts.
#include "compare/options.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "mining/thread_limit.h"

using namespace apriori::mining;
using namespace apriori::compare;

namespace {

// An empty list is a valid request, unlike an empty name between commas. The size is compared with
// allDesigns() so that the registry can grow without touching this test; only its first entry is
// pinned by name.
TEST(DesignList, EmptyMeansEveryDesignInRegistryOrder) {
  std::string error;
  const auto designs = parseDesignList("", error);
  ASSERT_TRUE(designs);
  ASSERT_EQ(designs->size(), allDesigns().size());
  EXPECT_EQ((*designs)[0]->name, "serial");
}

// The first occurrence fixes a design's place: the second "vertical" neither adds an entry nor
// moves the first one behind "serial".
TEST(DesignList, NamesKeptInOrderRepeatsDropped) {
  std::string error;
  const auto designs = parseDesignList("vertical,serial,vertical", error);
  ASSERT_TRUE(designs) << error;
  ASSERT_EQ(designs->size(), 2u);
  EXPECT_EQ((*designs)[0]->name, "vertical");
  EXPECT_EQ((*designs)[1]->name, "serial");
}

// One bad name refuses the whole list, even after a good one. A trailing comma counts as an empty
// name, and "Serial" shows that case matters.
TEST(DesignList, UnknownOrEmptyNameRefusedWithTheList) {
  for (const char* text : {"serial,fast", "serial,", ",", "Serial"}) {
    std::string error;
    EXPECT_FALSE(parseDesignList(text, error)) << text;
    EXPECT_NE(error.find("--design \""), std::string::npos) << error;
    // No input contains this name, so finding it proves that the message lists the known designs
    // and does not just echo the text.
    EXPECT_NE(error.find("per-candidate"), std::string::npos) << error;
  }
}

TEST(ThreadList, SortedWithoutRepeats) {
  std::string error;
  const auto threads = parseThreadList("4,1,2,2", error);
  ASSERT_TRUE(threads) << error;
  EXPECT_EQ(*threads, (std::vector<int>{1, 2, 4}));
}

TEST(ThreadList, RefusesWhatIsNotACountWithinTheCap) {
  // Built from maxThreads() so that the case stays one above the cap whatever the cap is. The
  // 23-digit number below must also be reported as out of range, not as something that is no
  // number.
  const std::string beyond = std::to_string(maxThreads() + 1);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "is not a whole number"},
      {"1,,2", "is not a whole number"},
      {"two", "is not a whole number"},
      {"2.5", "is not a whole number"},
      {"0", "from 1 to"},
      {"-3", "from 1 to"},
      {beyond, "from 1 to"},
      {"99999999999999999999999", "from 1 to"},
  };
  for (const auto& [text, expected] : cases) {
    std::string error;
    EXPECT_FALSE(parseThreadList(text, error)) << text;
    EXPECT_NE(error.find(expected), std::string::npos) << text << ": " << error;
  }
}

TEST(ThreadList, DefaultIsPowersOfTwoAndTheCores) {
  const std::vector<std::pair<int, std::vector<int>>> cases = {
      {1, {1}},
      {2, {1, 2}},
      {3, {1, 2, 3}},
      {4, {1, 2, 4}},
      {15, {1, 2, 4, 8, 15}},
      {16, {1, 2, 4, 8, 16}},
      {17, {1, 2, 4, 8, 16, 17}},
      {0, {1}},
  };
  for (const auto& [cores, expected] : cases) {
    // The expected lists assume a cap that does not cut them short, so larger core counts are
    // skipped where the cap is lower.
    if (cores > maxThreads()) continue;
    EXPECT_EQ(defaultThreadList(cores), expected) << cores << " cores";
  }
  // Never beyond the cap: the cap itself is the last count.
  const std::vector<int> many = defaultThreadList(1 << 30);
  EXPECT_EQ(many.back(), maxThreads());
  EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
  // Together with the sort check this means strictly ascending: a cap that is itself a power of
  // two must not be listed twice, just as 16 cores end in a single 16.
  EXPECT_EQ(std::adjacent_find(many.begin(), many.end()), many.end());
}

TEST(Repeat, AWholeNumberFromOneToTheMost) {
  for (const auto& [text, value] :
       {std::pair{"1", 1}, std::pair{"5", 5}, std::pair{"1000", 1000}}) {
    std::string error;
    EXPECT_EQ(parseRepeat(text, error), value) << text << ": " << error;
  }
  // The empty text used to become 0 repetitions.
  for (const char* text : {"", "0", "-1", "1001", "2.5", " 3", "3 ", "3x", "99999999999"}) {
    std::string error;
    EXPECT_FALSE(parseRepeat(text, error)) << text;
    // The whole message is compared, so the text must be quoted back unchanged, with its spaces.
    EXPECT_EQ(error, "--repeat \"" + std::string(text) +
                         "\": the repetitions must be a whole number from 1 to 1000");
  }
}

}  // namespace
