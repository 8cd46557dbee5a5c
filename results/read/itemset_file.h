// The itemset file: the output form of the common frequent-itemset tools and
// of apriori-mine. One itemset a line, its items separated by blanks, then a
// blank and its support (a count of transactions) in parentheses:
//
//   1 3 5 (2480)
//
// The readers here take files from any tool: items in any order within
// a line, a line holding only "(100)" for the empty itemset, blank lines, a
// UTF-8 byte order mark, and LF, CRLF or CR line ends; items by number or,
// for data whose items have names, by name (the support is then the last
// parenthesised number of the line). Anything else is an error naming the
// file and line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "mining/reported_itemsets.h"
#include "results/read/read_form.h"

namespace apriori::results {

// One itemset as a program reported it, held by value: for results built by
// hand (tests). Files are read straight into ReportedItemsets.
struct ReportedItemset {
  std::vector<int> items;  // in the order written; empty for the empty itemset
  std::int64_t support = 0;
  std::int64_t line = 0;  // 1-based line in the file; 0 when not read from a file
};

// How reading went: ok, or the one line that says why the file was refused,
// naming it: "NAME, line 4: no support in parentheses ...", "NAME: cannot
// read the file: Input/output error", "NAME: is a character device, ...".
struct ItemsetFileRead {
  bool ok = true;
  std::string error;
};

// The longest line read by default: no itemset file of ordinary names has
// longer ones, a binary file or a device may, and memory stays bounded by it
// whatever the input (ReadForm::maxLine may allow more).
inline constexpr std::size_t kMaxItemsetLine = kMaxResultLine;

// Reads the itemsets into `out` line by line, streaming: memory grows with
// the itemsets read (packed), never with the size of a line or of garbage.
// Items are numbers, or with labels (out.labels()) labels: a token that is
// no item's label is a rejection in `out` (the checker reports it), not an
// error. `name` labels messages. On an error `out` holds what came before.
// `form`: text (the form above, by default), or the csv and jsonl rows of
// results/read/itemset_rows.h, whose size and relativeSupport that disagree with
// their itemset are rejections too. A file that looks like another form or
// like a rule file is refused at its first line (results/read/form_sniff.h).
ItemsetFileRead parseItemsets(std::string_view text, const std::string& name,
                              mining::ReportedItemsets& out, const ReadForm& form = {});
// `chunk`: bytes read at a time.
ItemsetFileRead readItemsets(std::istream& in, const std::string& name,
                             mining::ReportedItemsets& out,
                             std::size_t chunk = std::size_t{1} << 20, const ReadForm& form = {});
// A regular file or a FIFO (or - for standard input); a folder, a device
// and a socket are refused before anything is read.
ItemsetFileRead readItemsetFile(const std::string& path, mining::ReportedItemsets& out,
                                const ReadForm& form = {});

}  // namespace apriori::results
