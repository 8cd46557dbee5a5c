// The one rule of line ends and the search for a line start at an offset,
// against the definition position by position, with reads cut anywhere.
#include "data/line_ends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

using namespace apriori::data;

namespace {

ReadAt readFrom(const std::string& bytes) {
  return [&bytes](std::uint64_t offset, std::span<char> to) -> std::size_t {
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(to.size(), bytes.size() - offset);
    std::memcpy(to.data(), bytes.data() + offset, n);
    return n;
  };
}

// The definition: 0 and the end start lines, and p between them when the
// byte before ends a line that p does not continue as the LF of a CR LF.
std::uint64_t firstLineStart(const std::string& bytes, std::uint64_t from) {
  for (std::uint64_t p = from; p < bytes.size(); ++p) {
    if (p == 0) return 0;
    const char before = bytes[p - 1];
    if (before == '\n' || (before == '\r' && bytes[p] != '\n')) return p;
  }
  return bytes.size();
}

TEST(LineEnds, TheRuleOfEachPairOfBytes) {
  struct Case {
    char previous, byte;
    bool ends, starts;  // starts: a line starts at `byte` after `previous`
  };
  for (const Case& c :
       {Case{'a', '\n', true, false}, Case{'\r', '\n', false, false}, Case{'a', '\r', true, false},
        Case{'\r', '\r', true, true}, Case{'\n', 'a', false, true}, Case{'\r', 'a', false, true},
        Case{'\n', '\n', true, true}, Case{'a', 'b', false, false}}) {
    SCOPED_TRACE(testing::Message() << int{c.previous} << " " << int{c.byte});
    EXPECT_EQ(endsLine(c.previous, c.byte), c.ends);
    EXPECT_EQ(startsLine(c.previous, c.byte), c.starts);
  }
  EXPECT_TRUE(isLineEndByte('\n'));
  EXPECT_TRUE(isLineEndByte('\r'));
  EXPECT_FALSE(isLineEndByte(' '));
}

TEST(LineStart, CasesAtTheEdges) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t from;
    std::uint64_t expected;
  };
  const std::string longLine = "1" + std::string(20000, ' ') + "2\r\n3";
  for (const Case& c : {Case{"AtZero", "1\n2", 0, 0}, Case{"PastTheEnd", "1\n", 9, 2},
                        Case{"AtTheEnd", "1\n", 2, 2}, Case{"RightAfterLf", "1\n2", 2, 2},
                        Case{"InsideCrLf", "1\r\n2", 2, 3}, Case{"AfterLoneCr", "1\r2", 2, 2},
                        Case{"CrAsLastByte", "1 2\r", 3, 4}, Case{"NoLineEnd", "12 13 14", 2, 8},
                        Case{"EmptyLines", "\n\n\n", 1, 1},
                        Case{"LongLineAcrossGrowingReads", longLine, 3, longLine.size() - 1}}) {
    SCOPED_TRACE(c.name);
    for (std::size_t chunk : {1, 2, 3, 64, 4096}) {
      EXPECT_EQ(lineStartAtOrAfter(c.from, c.bytes.size(), readFrom(c.bytes), chunk), c.expected)
          << "reads of " << chunk;
    }
  }
}

TEST(LineStart, RandomTextsAgreeWithTheDefinition) {
  std::mt19937 random(5);
  const std::string pieces[] = {"1 ", "23", " ", "\n", "\r\n", "\r", "\r\r", "7\r", "8\n\n"};
  for (int trial = 0; trial < 400; ++trial) {
    std::string bytes;
    const std::size_t length = random() % 80;
    while (bytes.size() < length) bytes += pieces[random() % std::size(pieces)];
    for (std::uint64_t from = 0; from <= bytes.size() + 1; ++from) {
      for (std::size_t chunk : {2, 5, 4096}) {
        ASSERT_EQ(lineStartAtOrAfter(from, bytes.size(), readFrom(bytes), chunk),
                  firstLineStart(bytes, from))
            << testing::PrintToString(bytes) << " from " << from << ", reads of " << chunk;
      }
    }
  }
}

// An input that shrank after its size was taken ends the search where its
// reads end, without reading on.
TEST(LineStart, AnInputThatShrankEndsTheSearchWhereItEnds) {
  const std::string bytes = "1 2 3 4 5 6";
  EXPECT_EQ(lineStartAtOrAfter(3, 1000, readFrom(bytes), 4), bytes.size());
}

}  // namespace
