// The pieces of apriori-mpi's agreements that need no MPI: the checksum the
// processes compare, the one read of the file that checksums every byte and
// parses a share from those bytes (the same shares as byte_range.h defines),
// a file that shrinks or grows after its size was taken, a file that says 0
// bytes but has content, the options as the processes compare them, and the
// item union and renumbering.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/item_labels.h"
#include "distributed/checksum.h"
#include "distributed/item_union.h"
#include "distributed/option_agreement.h"
#include "distributed/share_reader.h"
#include "mining/designs/design.h"
#include "tests/support/test_support.h"

using namespace apriori::data;
using namespace apriori::mining;

namespace {

using apriori::distributed::ByteRange;
using test_support::TempDir;
using test_support::writeFile;

// The reference value: one update with all the bytes. The tests below hold sums built from pieces,
// and the checksum readShare reports, against it.
std::uint64_t checksumOf(const std::string& bytes) {
  apriori::distributed::Checksum sum;
  sum.update(bytes);
  return sum.value();
}

TEST(Checksum, DependsOnTheBytesNotOnHowTheyArriveInPieces) {
  std::mt19937 random(3);
  // 31, 32 and 33 sit around the 32-byte block, so bytes left over from one piece must be joined
  // with the next. At length 0 the inner loop makes no update at all, and the value must still
  // equal that of one empty update.
  for (std::size_t length : {0, 1, 31, 32, 33, 64, 100, 1000}) {
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const std::uint64_t whole = checksumOf(bytes);
    for (int trial = 0; trial < 20; ++trial) {
      apriori::distributed::Checksum pieces;
      for (std::size_t at = 0; at < length;) {
        // A piece has 0 to 39 bytes, so empty updates occur too: they leave `at` where it is and
        // the loop draws again. The minimum stops the last piece at the end: 25 drawn with 4 bytes
        // left gives 4.
        const std::size_t n = std::min<std::size_t>(random() % 40, length - at);
        pieces.update(std::string_view(bytes).substr(at, n));
        at += n;
      }
      ASSERT_EQ(pieces.value(), whole) << length << " bytes";
    }
  }
}

TEST(Checksum, ChangesWithAnyOneByteTheLengthAndTheOrder) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += "1 2 3 4 5\n";
  const std::uint64_t original = checksumOf(bytes);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    // Flips the lowest bit alone, at each of the 2000 positions in turn.
    changed[at] ^= 1;
    ASSERT_NE(checksumOf(changed), original) << "byte " << at;
  }
  EXPECT_NE(checksumOf(bytes + "\n"), original);
  EXPECT_NE(checksumOf(bytes.substr(0, bytes.size() - 1)), original);
  // Two 32-byte blocks swapped: every word is still there, in another place.
  const std::string blocks = bytes.substr(32, 32) + bytes.substr(0, 32) + bytes.substr(64);
  // The text repeats every 10 bytes and 32 is no multiple of 10, so the two blocks begin
  // differently, with '1' and '2'. Were they equal, the swap would change nothing and the next
  // check would show nothing.
  ASSERT_NE(blocks, bytes);
  EXPECT_NE(checksumOf(blocks), original);
  // With zeros alone the inputs differ just in length, so the length itself has to enter the
  // value.
  EXPECT_NE(checksumOf(std::string(64, '\0')), checksumOf(std::string(65, '\0')));
}

// Appends whole pieces, so the result can run up to two characters past `length`: at 68 of 69, a
// three-character piece gives 71. Line ends of \n, \r\n and a lone \r are mixed with blanks and
// empty lines, where cutting into shares is delicate. A length of 0 gives an empty text.
std::string randomText(std::mt19937& random, std::size_t length) {
  static const std::vector<std::string> pieces = {"1 ", "23 ",  " ",   "4\n",   "\n",  "\r\n",
                                                  "\r", "\n\n", "7\r", "8\r\n", "\r\r"};
  std::string text;
  while (text.size() < length) text += pieces[random() % pieces.size()];
  return text;
}

// The share read in one pass over the whole file is the share byte_range.h
// defines, for every process count and read size, and its checksum is the
// whole file's, whichever share a process keeps.
TEST(SharePass, FindsTheDefinedSharesAndChecksumsTheWholeFile) {
  std::mt19937 random(11);
  const TempDir dir;
  for (int trial = 0; trial < 150; ++trial) {
    const std::string bytes = randomText(random, random() % 70);
    const std::string path = dir / "text.txt";
    writeFile(path, bytes);
    const std::uint64_t whole = checksumOf(bytes);
    for (int processes = 1; processes <= 6; ++processes) {
      // Reads of 1 to 7 bytes cut numbers and \r\n pairs in two; 1024 exceeds the longest text
      // here, 71 bytes, and covers the case without such cuts.
      for (std::size_t chunk : {1, 2, 3, 7, 1024}) {
        for (int r = 0; r < processes; ++r) {
          const apriori::distributed::ShareLoad share =
              apriori::distributed::readShare(path, r, processes, chunk);
          SCOPED_TRACE(testing::Message() << testing::PrintToString(bytes) << ", share " << r
                                          << " of " << processes << ", reads of " << chunk);
          ASSERT_FALSE(share.fileFault) << share.error;
          ASSERT_TRUE(share.list.has_value()) << share.error;
          // The range found while reading is held against the one computed from the whole text in
          // memory, where read sizes play no part.
          ASSERT_EQ(share.range, apriori::distributed::lineAlignedShare(bytes, r, processes));
          ASSERT_EQ(share.checksum, whole);
        }
      }
    }
  }
}

// The file changes between the moment its size is taken (open) and the read.
TEST(SharePass, AFileThatShrankOrGrewAfterItsSizeWasTakenIsAFault) {
  const TempDir dir;
  const std::string path = dir / "data.txt";
  std::string text;
  for (int i = 0; i < 40; ++i) text += "1 2 3 4 5\n";
  for (int processes : {1, 2, 3}) {
    // Written again in each round, because the round before left the file cut to 250 bytes; open
    // must see all 400.
    writeFile(path, text);
    apriori::distributed::ShareFile file;
    std::string error;
    ASSERT_TRUE(file.open(path, error)) << error;
    // Must come after open, which took the size of 400: cut earlier, 250 would simply be the
    // agreed size and no fault would arise.
    ASSERT_EQ(truncate(path.c_str(), 250), 0);
    for (int r = 0; r < processes; ++r) {
      // Each rank has to notice, even rank 0 of 3, whose third of the file ends well before byte
      // 250: the checksum makes every process read the whole file.
      const apriori::distributed::ShareLoad share = file.read(r, processes);
      EXPECT_TRUE(share.fileFault);
      EXPECT_FALSE(share.list.has_value());
      EXPECT_EQ(share.error, path +
                                 ": the file ended after 250 of the 400 bytes the processes "
                                 "agreed on: it changed during the run; give a file that stays "
                                 "as it is until the run ends");
    }
  }
  writeFile(path, text);
  apriori::distributed::ShareFile file;
  std::string error;
  ASSERT_TRUE(file.open(path, error)) << error;
  // The temporary stream is closed at the end of this statement, so the four added bytes are in
  // the file before read runs: 400 + 4 = 404, as in the message.
  std::ofstream(path, std::ios::app) << "6 7\n";
  const apriori::distributed::ShareLoad share = file.read(0, 2);
  EXPECT_TRUE(share.fileFault);
  EXPECT_NE(share.error.find("the file changed during the run (400 bytes when the processes "
                             "agreed on its size, 404 bytes after they read it)"),
            std::string::npos)
      << share.error;
}

TEST(ShareFile, RefusesAFileThatSaysZeroBytesButHasContent) {
  apriori::distributed::ShareFile file;
  std::string error;
  // Linux produces the files under /proc when they are read and reports their size as 0, so this
  // test depends on that file system.
  EXPECT_FALSE(file.open("/proc/self/status", error));
  // rfind from position 0 can match just at the start, so this checks a prefix and leaves the rest
  // of the message free.
  EXPECT_EQ(error.rfind("/proc/self/status: the system reports a size of 0 bytes for a file that "
                        "has content",
                        0),
            0u)
      << error;
  // A file that is really empty is fine: no transactions.
  const TempDir dir;
  writeFile(dir / "empty.txt", "");
  apriori::distributed::ShareFile empty;
  EXPECT_TRUE(empty.open(dir / "empty.txt", error)) << error;
  // Success without data is a list of 0 transactions, distinct from the missing list that comes
  // with a fault.
  const apriori::distributed::ShareLoad share = empty.read(0, 2);
  ASSERT_TRUE(share.list.has_value()) << share.error;
  EXPECT_EQ(share.list->numTransactions(), 0);
}

// The base the option tests alter. The result of parseSupport is dereferenced without a look at
// `error`, so `support` must be valid text such as "2" or "1.5%".
apriori::distributed::MpiRunOptions optionsWith(const std::string& support) {
  apriori::distributed::MpiRunOptions options;
  std::string error;
  options.support = *parseSupport(support, error);
  options.design = findDesign("vertical");
  options.output = "out.txt";
  return options;
}

TEST(OptionFields, SurviveTheirEncodingAndCompareByValue) {
  apriori::distributed::MpiRunOptions options = optionsWith("1.50%");
  // The literal has nine characters, so the count of 10 takes in its terminating zero: the value
  // holds a newline, a colon and a null byte, which would break an encoding that relied on
  // separators or C strings.
  options.output = std::string("odd\n:name", 10);
  options.verify = true;
  const auto fields = apriori::distributed::optionFields(options);
  EXPECT_EQ(apriori::distributed::decodeFields(apriori::distributed::encodeFields(fields)), fields);
  EXPECT_EQ(fields[0].value, "1.5%");
  // The same support written two ways is one value; the file is not compared.
  apriori::distributed::MpiRunOptions same = optionsWith("1.5%");
  same.output = options.output;
  same.verify = true;
  same.input = "elsewhere.txt";
  EXPECT_EQ(
      apriori::distributed::describeDifference(fields, apriori::distributed::optionFields(same), 1),
      "");
  // Five characters follow the colon, not 7: a text cut short throws instead of giving a partial
  // list.
  EXPECT_THROW(apriori::distributed::decodeFields("7:--sup"), std::invalid_argument);
}

TEST(OptionFields, TheFirstDifferenceIsNamedWithBothValues) {
  const auto first = apriori::distributed::optionFields(optionsWith("2"));
  struct Case {
    // A plain function pointer is enough because the lambdas below capture nothing; the conversion
    // deduces their auto& as MpiRunOptions&.
    void (*change)(apriori::distributed::MpiRunOptions&);
    std::string expected;
  };
  const std::vector<Case> cases = {
      {[](auto& o) { o.support = optionsWith("3").support; },
       "--support is \"2\" on rank 0 and \"3\" on rank 4"},
      {[](auto& o) { o.design = findDesign("count-distribution"); },
       "--design is vertical on rank 0 and count-distribution on rank 4"},
      {[](auto& o) { o.threads = 2; }, "--threads is 1 on rank 0 and 2 on rank 4"},
      {[](auto& o) { o.output = ""; },
       "--output is \"out.txt\" on rank 0 and standard output on rank 4"},
      {[](auto& o) { o.verify = true; }, "--verify is not given on rank 0 and given on rank 4"},
      {[](auto& o) {
         // Two options differ here, yet just the threads are reported: the order of the fields
         // decides, not the order of these assignments.
         o.times = true;
         o.threads = 3;
       },
       "--threads is 1 on rank 0 and 3 on rank 4"},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, or one case's change would show up in the next.
    apriori::distributed::MpiRunOptions other = optionsWith("2");
    c.change(other);
    EXPECT_EQ(apriori::distributed::describeDifference(
                  first, apriori::distributed::optionFields(other), 4),
              c.expected);
  }
}

TEST(ItemUnion, DistinctItemsAndTheirMerge) {
  // Dense (a presence bitmap) and far apart (a sort).
  const TransactionList dense = TransactionList::fromRows({{3, 1}, {1, 7}, {}});
  EXPECT_EQ(apriori::distributed::distinctItems(dense), (std::vector<int>{1, 3, 7}));
  const TransactionList sparse = TransactionList::fromRows({{2000000000, 5}, {5, 2147483646}});
  EXPECT_EQ(apriori::distributed::distinctItems(sparse),
            (std::vector<int>{5, 2000000000, 2147483646}));
  // Both inputs are ascending without duplicates; 5 is in both and comes out once.
  EXPECT_EQ(apriori::distributed::mergeItems({1, 5, 9}, {0, 5, 10}),
            (std::vector<int>{0, 1, 5, 9, 10}));
  EXPECT_EQ(apriori::distributed::mergeItems({}, {4}), (std::vector<int>{4}));
}

TEST(ItemUnion, RenumbersByRankInTheUnionAndWritesTheNumbersBack) {
  // The union holds items this share lacks (0 and 1234567890).
  const std::vector<int> all = {0, 5, 7, 1234567890, 2000000000, 2147483646};
  // An item's new number is its position in `all`: in the first share 5 becomes 1, 7 becomes 2,
  // 2000000000 becomes 4 and 2147483646 becomes 5.
  for (const TransactionList& original :
       {TransactionList::fromRows({{5, 2000000000}, {7, 2147483646, 5}}),
        TransactionList::fromRows({{5, 7}, {0, 7}})}) {
    TransactionList share = original;
    apriori::distributed::renumberItems(share, all);
    // The size of the union, not of the share, which holds four distinct items in the first case
    // and three in the second.
    EXPECT_EQ(share.numItems, 6);
    ASSERT_EQ(share.items.size(), original.items.size());
    for (std::size_t i = 0; i < share.items.size(); ++i) {
      EXPECT_EQ(all[static_cast<std::size_t>(share.items[i])], original.items[i]);
    }
  }
  const ItemLabels labels = apriori::distributed::unionLabels(all);
  ASSERT_EQ(labels.size(), 6);
  EXPECT_EQ(labels.label(4), "2000000000");
  EXPECT_EQ(labels.label(5), "2147483646");
}

TEST(ItemUnion, LeavesItemsThatAreAlreadyDenseAsTheyAre) {
  EXPECT_TRUE(apriori::distributed::isIdentity({}));
  EXPECT_TRUE(apriori::distributed::isIdentity({0, 1, 2}));
  EXPECT_FALSE(apriori::distributed::isIdentity({1, 2}));
  TransactionList share = TransactionList::fromRows({{0, 2}, {1}});
  const std::vector<int> items = share.items;
  // The items already equal their positions, but numItems must still become 4, since the union has
  // an item 3 that this share lacks.
  apriori::distributed::renumberItems(share, {0, 1, 2, 3});
  EXPECT_EQ(share.items, items);
  EXPECT_EQ(share.numItems, 4);
}

}  // namespace
