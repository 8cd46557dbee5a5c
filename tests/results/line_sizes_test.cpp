// The counted length of lines against the bytes the writer really gives:
// random groups of itemsets (a prefix with every subset of its extensions,
// within size limits) over numbers and awkward names, in every format, csv
// with and without the spreadsheet guard of names such as =SUM(A1).
#include "results/line_sizes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/item_labels.h"
#include "results/byte_buffer.h"
#include "results/item_texts.h"
#include "results/line_formatter.h"

using namespace apriori::data;
using namespace apriori::mining;
using namespace apriori::results;

namespace {

constexpr OutputFormat kFormats[] = {OutputFormat::text, OutputFormat::csv, OutputFormat::jsonl};

// Names every format must quote or escape in its own way, and names a
// spreadsheet would take for a formula.
ItemLabels awkward() {
  // The tests use places in this list: 13 is =SUM(A1) and 1 is the name with a blank inside. The
  // last name starts with a single quote, but no formula byte follows, so it needs no guard.
  return ItemLabels::names({"milk",        "whole milk", "a,b",         "say \"hi\"", "tab\there",
                            "caf\xc3\xa9", "\xff\xfex",  "ctl\x01\x7f", "size(L)",    "",
                            "cr\rlf\n",    " lead",      "trail ",      "=SUM(A1)",   "+1",
                            "-2",          "@home",      "back\\slash", "x",          "'q"});
}

// Every line of the group as the formatter writes it, one after another.
std::string formatted(const ItemTexts& texts, OutputFormat format, std::int64_t transactions,
                      const std::vector<int>& prefix, const std::vector<int>& extensions,
                      std::int64_t support, std::size_t minSize, std::size_t maxSize) {
  LineFormatter lines(texts, format, transactions);
  ByteBuffer out;
  const std::size_t m = extensions.size();
  // Each bit of the mask chooses one extension: mask 5 takes extensions 0 and 2, mask 0 the prefix
  // alone. The work doubles with each extension, and the shift needs fewer than 64 of them; the
  // random test passes at most 9.
  for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << m); ++mask) {
    std::vector<int> items = prefix;
    for (std::size_t k = 0; k < m; ++k)
      if (mask >> k & 1) items.push_back(extensions[k]);
    // Both limits are inclusive and count the prefix as well. With minSize 0 and no prefix, the
    // empty itemset's line is kept.
    if (items.size() < minSize || items.size() > maxSize) continue;
    lines.append(items, support, out);
  }
  return std::string(out.view());
}

ItemsetGroup groupOf(const LineSizes& sizes, const std::vector<int>& prefix,
                     const std::vector<int>& extensions, std::int64_t support, std::size_t minSize,
                     std::size_t maxSize) {
  ItemsetGroup group;
  group.prefixItems = prefix.size();
  // The guard depends on the first item alone. Without a prefix that item differs from line to
  // line, so the flag stays false; the check for empty also keeps front() off an empty vector.
  group.firstGuarded = !prefix.empty() && sizes.itemGuarded(prefix.front());
  for (int item : prefix) {
    group.prefixBytes += sizes.itemBytes(item);
    group.prefixQuoted += sizes.itemQuoted(item) ? 1 : 0;
  }
  group.extensions = extensions.size();
  group.extensionItems = extensions;
  for (int item : extensions) {
    group.extensionBytes += sizes.itemBytes(item);
    group.extensionsQuoted += sizes.itemQuoted(item) ? 1 : 0;
  }
  group.support = support;
  group.minSize = minSize;
  group.maxSize = maxSize;
  return group;
}

TEST(LineSizes, GroupsOfRandomItemsetsHaveTheFormattedLength) {
  std::mt19937 rng(91);
  const ItemLabels labelSets[] = {awkward(), ItemLabels::identity(1200),
                                  ItemLabels::numbers({0, 7, 99, 100, 12345, 2000000000})};
  for (const ItemLabels& labels : labelSets) {
    for (OutputFormat format : kFormats) {
      for (CsvNames names : {CsvNames::guarded, CsvNames::raw}) {
        // The guard is a csv matter, so the other formats run once, under guarded.
        if (names == CsvNames::raw && format != OutputFormat::csv) continue;
        const ItemTexts texts(labels, format, names);
        // Zero transactions covers the relative support that has nothing to divide by.
        for (std::int64_t transactions : {std::int64_t{0}, std::int64_t{7}, std::int64_t{3196}}) {
          const LineSizes sizes(texts, format, transactions);
          for (int round = 0; round < 300; ++round) {
            // Distinct items: a prefix of 0 to 4, 0 to 9 extensions.
            std::vector<int> pool(static_cast<std::size_t>(labels.size()));
            for (std::size_t i = 0; i < pool.size(); ++i) pool[i] = static_cast<int>(i);
            std::shuffle(pool.begin(), pool.end(), rng);
            // The prefix is drawn first because it limits the extensions: of the 6 numeric labels
            // a prefix of 4 leaves at most 2. That label set is the smallest and still larger than
            // the longest prefix, so the subtraction cannot wrap.
            const std::size_t p = rng() % 5, m = std::min<std::size_t>(rng() % 10, pool.size() - p);
            const std::vector<int> prefix(pool.begin(), pool.begin() + p);
            const std::vector<int> extensions(pool.begin() + p, pool.begin() + p + m);
            const std::int64_t support = 1 + static_cast<std::int64_t>(rng() % 5000);
            const std::size_t minSize = rng() % 6;
            // One time in three there is no upper limit. Otherwise it may lie below minSize or the
            // prefix's size, as with a prefix of 4 and a limit of 2: no line qualifies, and the
            // counted length must be 0.
            const std::size_t maxSize =
                rng() % 3 == 0 ? std::numeric_limits<std::size_t>::max() : rng() % 12;
            const std::string lines = formatted(texts, format, transactions, prefix, extensions,
                                                support, minSize, maxSize);
            EXPECT_EQ(
                sizes.groupBytes(groupOf(sizes, prefix, extensions, support, minSize, maxSize)),
                lines.size())
                << "format " << static_cast<int>(format) << ", " << p << " + " << m
                << " items, sizes " << minSize << " to " << maxSize << ":\n"
                << lines;
          }
        }
      }
    }
  }
}

TEST(LineSizes, OneLineHasTheFormattedLength) {
  const ItemLabels labels = awkward();
  for (OutputFormat format : kFormats) {
    const ItemTexts texts(labels, format);
    const LineSizes sizes(texts, format, 25);
    for (int item = 0; item < labels.size(); ++item) {
      // The item alone, after another item, and before two others, so a name that needs the guard
      // is seen both at the start of the cell and inside it. Repeated items, as in {0, 0}, do not
      // matter: only lengths are compared.
      for (const std::vector<int>& items :
           {std::vector<int>{item}, std::vector<int>{0, item}, std::vector<int>{item, 1, 13}}) {
        LineFormatter lines(texts, format, 25);
        ByteBuffer out;
        lines.append(items, 12, out);
        EXPECT_EQ(sizes.lineBytes(items, 12), out.size()) << out.view();
      }
    }
  }
}

// 200 extensions give 2^200 itemsets: more bytes than any file holds. With
// at most two of them per itemset they are 20,101 lines, counted exactly.
TEST(LineSizes, HugeGroupsSaturateAndSizeLimitsKeepThemExact) {
  const ItemLabels labels = ItemLabels::identity(300);
  for (OutputFormat format : kFormats) {
    const ItemTexts texts(labels, format);
    const LineSizes sizes(texts, format, 1000);
    std::vector<int> extensions;
    for (int item = 100; item < 300; ++item) extensions.push_back(item);
    const std::vector<int> prefix{4, 50};
    // The sum must stop at the largest 64-bit value, not wrap round to a small one that looks like
    // a real length.
    EXPECT_EQ(sizes.groupBytes(groupOf(sizes, prefix, extensions, 999, 1,
                                       std::numeric_limits<std::size_t>::max())),
              std::numeric_limits<std::uint64_t>::max());
    LineFormatter lines(texts, format, 1000);
    ByteBuffer out;
    std::vector<int> items = prefix;
    lines.append(items, 999, out);
    // One line for the prefix, 200 with one extension and 200 * 199 / 2 = 19,900 with two make the
    // 20,101. `b` starts after `a`, so each pair comes once.
    for (std::size_t a = 0; a < extensions.size(); ++a) {
      items.push_back(extensions[a]);
      lines.append(items, 999, out);
      for (std::size_t b = a + 1; b < extensions.size(); ++b) {
        items.push_back(extensions[b]);
        lines.append(items, 999, out);
        items.pop_back();
      }
      items.pop_back();
    }
    // The limit of 4 is the 2 prefix items plus 2 extensions; the minimum of 1 removes nothing.
    EXPECT_EQ(sizes.groupBytes(groupOf(sizes, prefix, extensions, 999, 1, 4)), out.size());
    // The same lines but those of fewer than 3 items.
    std::uint64_t fewer = sizes.lineBytes(prefix, 999);
    // The prefix's line and these 200 lines of three items fall below a minimum of 4, which leaves
    // the 19,900 lines with two extensions.
    for (int item : extensions) {
      items.push_back(item);
      fewer += sizes.lineBytes(items, 999);
      items.pop_back();
    }
    EXPECT_EQ(sizes.groupBytes(groupOf(sizes, prefix, extensions, 999, 4, 4)), out.size() - fewer);
  }
}

}  // namespace
