// The itemset file's text form (readers: results/read/itemset_file.h)
// written level by level from a result held whole: for building the files
// the tests and benchmarks read. apriori-mine itself streams its itemsets
// through results/itemset_writer.h.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "mining/frequent_itemsets.h"

namespace test_support {

// Receives the text in chunks of about 64 KiB; returns false to stop (a failed write).
using ItemsetSink = std::function<bool(std::string_view chunk)>;

// Writes every itemset of `result`, "1 3 5 (2480)" a line; false when the
// sink refused a chunk.
inline bool writeItemsets(const apriori::mining::FrequentItemsets& result,
                          const ItemsetSink& sink) {
  constexpr std::size_t kChunk = std::size_t{64} << 10;
  // Numbers go straight into the chunk; a line needs at most 11 characters
  // an item and 24 for the support and its parentheses.
  std::string buffer(kChunk + 4096, '\0');
  std::size_t used = 0;
  for (const apriori::mining::FrequentLevel& level : result.levels) {
    if (level.size <= 0) continue;
    const auto size = static_cast<std::size_t>(level.size);
    // Never reads beyond the items a level holds, whatever its supports say.
    const std::size_t count = std::min(level.count(), level.items.size() / size);
    const std::size_t need = size * 12 + 24;
    const int* items = level.items.data();
    for (std::size_t i = 0; i < count; ++i) {
      if (used + need > buffer.size()) {
        if (used > 0 && !sink(std::string_view(buffer.data(), used))) return false;
        used = 0;
        if (need > buffer.size()) buffer.resize(need);
      }
      char* out = buffer.data() + used;
      for (std::size_t j = 0; j < size; ++j) {
        out = std::to_chars(out, out + 12, items[i * size + j]).ptr;
        *out++ = ' ';
      }
      *out++ = '(';
      out = std::to_chars(out, out + 21, level.supports[i]).ptr;
      *out++ = ')';
      *out++ = '\n';
      used = static_cast<std::size_t>(out - buffer.data());
      if (used >= kChunk) {
        if (!sink(std::string_view(buffer.data(), used))) return false;
        used = 0;
      }
    }
  }
  return used == 0 || sink(std::string_view(buffer.data(), used));
}

// The whole text at once, for small results.
inline std::string formatItemsets(const apriori::mining::FrequentItemsets& result) {
  std::string text;
  writeItemsets(result, [&text](std::string_view chunk) {
    text.append(chunk);
    return true;
  });
  return text;
}

}  // namespace test_support
