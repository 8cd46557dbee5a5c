// Fuzzes the readers of the transaction formats (data/formats/): any bytes in
// any format must neither crash nor read outside the input (AddressSanitizer
// watches the word-at-a-time loads at the ends of blocks), and:
//   - bytes in memory and the same bytes trickled through a small buffer read
//     alike (the same error, or the same transactions and labels);
//   - a success holds rows ascending without repeats, ids below numItems and
//     distinct labels; a failure is one line that starts with the name;
//   - numbers read as numbers and the same numbers written as names give the
//     same transactions and the same itemsets, as names;
//   - names written back by their labels read to the same list again;
//   - the same bytes cut into blocks and read on 2 to 4 threads give the
//     serial result (rows, labels, places, and the first error, byte for
//     byte), whatever the cuts.
//
// Input layout: byte 0 picks the format (bits 0-1), the separator (bits 2-3:
// blanks, ',', ';' or a tab), the tid-item header (bit 4) and how many bytes
// each read serves (bits 5-7), which also sizes the blocks; the rest is the
// file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/formats/transaction_formats.h"
#include "tests/data/formats/formats_test_support.h"

namespace formats = apriori::data::formats;

namespace {

using formats::Format;
using formats::FormatOptions;
using formats::LoadedTransactions;

using Rows = std::vector<std::vector<std::string>>;

// Each transaction as its labels, sorted, so that the ids do not matter.
Rows byLabel(const LoadedTransactions& loaded) {
  Rows rows;
  for (int t = 0; t < loaded.list.numTransactions(); ++t) {
    std::vector<std::string>& row = rows.emplace_back();
    for (const int item : loaded.list.transaction(t)) row.emplace_back(loaded.labels.label(item));
    std::sort(row.begin(), row.end());
  }
  return rows;
}

void checkSound(const LoadedTransactions& loaded) {
  if (!loaded.ok()) {
    if (loaded.error.find('\n') != std::string::npos) std::abort();
    if (loaded.error.rfind("f:", 0) != 0 && loaded.error.rfind("--", 0) != 0) std::abort();
    return;
  }
  if (loaded.list.numItems != loaded.labels.size()) std::abort();
  for (int t = 0; t < loaded.list.numTransactions(); ++t) {
    const auto row = loaded.list.transaction(t);
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i] < 0 || row[i] >= loaded.list.numItems) std::abort();
      if (i > 0 && row[i - 1] >= row[i]) std::abort();
    }
  }
  for (int i = 0; i < loaded.labels.size(); ++i) {
    if (loaded.labels.find(loaded.labels.label(i)) != i) std::abort();
  }
}

void checkSame(const LoadedTransactions& a, const LoadedTransactions& b) {
  if (a.error != b.error || a.list.items != b.list.items || a.list.offsets != b.list.offsets ||
      a.list.numItems != b.list.numItems || a.labels.size() != b.labels.size()) {
    std::abort();
  }
  for (int i = 0; i < a.labels.size(); ++i) {
    if (a.labels.label(i) != b.labels.label(i)) std::abort();
  }
}

// The same bytes read another way name the same places too.
void checkSamePlaces(const LoadedTransactions& a, const LoadedTransactions& b) {
  checkSame(a, b);
  if (a.firstSeen.size() != b.firstSeen.size() || a.rowLines != b.rowLines ||
      a.rowLineItems != b.rowLineItems) {
    std::abort();
  }
  for (std::size_t i = 0; i < a.firstSeen.size(); ++i) {
    if (a.firstSeen[i].line != b.firstSeen[i].line ||
        a.firstSeen[i].column != b.firstSeen[i].column) {
      std::abort();
    }
  }
}

std::string asNames(const LoadedTransactions& loaded) {
  // A byte order mark first, so that a first name that starts with one keeps it.
  std::string text = "\xEF\xBB\xBF";
  for (int t = 0; t < loaded.list.numTransactions(); ++t) {
    for (const int item : loaded.list.transaction(t)) {
      text.append(loaded.labels.label(item));
      text += ' ';
    }
    text += '\n';
  }
  return text;
}

// The frequent itemsets of up to three items, as sorted labels with their
// supports, counted by listing every such subset of every transaction (the
// inputs are small; a design is not needed to know what must come out).
std::map<std::vector<std::string>, int> itemsetsByLabel(const LoadedTransactions& loaded) {
  std::map<std::vector<std::string>, int> counts;
  for (const std::vector<std::string>& row : byLabel(loaded)) {
    const std::size_t n = row.size();
    for (std::size_t a = 0; a < n; ++a) {
      ++counts[{row[a]}];
      for (std::size_t b = a + 1; b < n; ++b) {
        ++counts[{row[a], row[b]}];
        for (std::size_t c = b + 1; c < n; ++c) ++counts[{row[a], row[b], row[c]}];
      }
    }
  }
  const int minSupport = std::max(1, loaded.list.numTransactions() / 4);
  std::erase_if(counts, [minSupport](const auto& entry) { return entry.second < minSupport; });
  return counts;
}

constexpr char kSeparators[] = {'\0', ',', ';', '\t'};
constexpr Format kFormats[] = {Format::numbers, Format::names, Format::onehot, Format::tidItem};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const FormatOptions options{kFormats[data[0] & 3], kSeparators[(data[0] >> 2) & 3],
                              (data[0] & 16) != 0 && (data[0] & 3) == 3};
  const std::size_t step = 1 + (data[0] >> 5) * 3;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

  const LoadedTransactions parsed = formats::parseTransactions(file, "f", options);
  checkSound(parsed);
  formats_test::TrickleSource source(file, step);
  formats::LineBlocks blocks(source, step * 5);
  checkSamePlaces(parsed, formats::readTransactions(blocks, "f", options));
  // Blocks of 1 to 22 bytes on 2 to 4 threads.
  const formats::LoadThreads threads{2 + static_cast<int>(size % 3), step};
  checkSamePlaces(parsed, formats::parseTransactions(file, "f", options, threads));
  if (!parsed.ok()) return 0;

  if (options.format == Format::numbers) {
    const LoadedTransactions named =
        formats::parseTransactions(asNames(parsed), "f", {Format::names, 0, false});
    checkSound(named);
    if (!named.ok() || byLabel(named) != byLabel(parsed)) std::abort();
    if (parsed.list.items.size() <= 300 && itemsetsByLabel(named) != itemsetsByLabel(parsed)) {
      std::abort();
    }
  }
  if (options.format == Format::names && options.separator == 0) {
    checkSame(parsed, formats::parseTransactions(asNames(parsed), "f", options));
  }
  return 0;
}
