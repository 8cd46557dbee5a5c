// The itemset file: the output form of the common frequent-itemset tools and
// of apriori-mine. One itemset a line, its items separated by blanks, then a
// blank and its support (a count of transactions) in parentheses:
//
//   1 3 5 (2480)
//
// The writer puts levels in increasing size, each in its stored order, items
// ascending. The reader takes files from any tool: items in any order within
// a line, a line holding only "(100)" for the empty itemset, blank lines, a
// UTF-8 byte order mark, and LF, CRLF or CR line ends. Anything else is an
// error naming the file and line.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mining/frequent_itemsets.h"

// One line of an itemset file, as written.
struct ReportedItemset {
  std::vector<int> items;  // in the order written; empty for the empty itemset
  std::int64_t support = 0;
  std::int64_t line = 0;  // 1-based line in the file; 0 when not read from a file
};

// Receives the text in chunks of about 64 KiB; returns false to stop (a failed write).
using ItemsetSink = std::function<bool(std::string_view chunk)>;

// Writes every itemset of `result`; false when the sink refused a chunk.
bool writeItemsets(const FrequentItemsets& result, const ItemsetSink& sink);
// The whole text at once, for small results.
std::string formatItemsets(const FrequentItemsets& result);

// Either every itemset of a file, in file order, or the one line that says why not.
struct ItemsetFileRead {
  std::optional<std::vector<ReportedItemset>> itemsets;
  std::string error;
};

// `name` labels the error ("NAME, line 4: ...").
ItemsetFileRead parseItemsets(std::string_view text, const std::string& name);
ItemsetFileRead readItemsetFile(std::istream& in, const std::string& name);
ItemsetFileRead loadItemsetFile(const std::string& path);
