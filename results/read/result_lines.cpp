/*
 * Works out how long a line a reader must accept, from the transaction whose items could take the
 * most bytes when written, and words that limit for messages.
 */
#include "results/read/result_lines.h"

#include <algorithm>

namespace apriori::results {

std::size_t longestResultLine(const data::TransactionList& data, const data::ItemLabels& labels) {
  std::size_t longest = 0;
  for (int t = 0; t < data.numTransactions(); ++t) {
    std::size_t bytes = kResultLineTail;
    for (int item : data.transaction(t)) {
      // An item beyond the labels is written as its number.
      const std::size_t label = item >= 0 && item < labels.size() ? labels.label(item).size() : 11;
      // Labels of 4 and 10 bytes add 32 and 68 to the tail's 4096.
      bytes += 6 * label + 8;
    }
    longest = std::max(longest, bytes);
  }
  return std::max(longest, kMaxResultLine);
}

std::string describeLineLimit(std::size_t maxLine) {
  // 16777216 gives "16 MiB", 16777217 its count in bytes.
  if (maxLine % (std::size_t{1} << 20) == 0) return std::to_string(maxLine >> 20) + " MiB";
  return std::to_string(maxLine) + " bytes";
}

}  // namespace apriori::results
