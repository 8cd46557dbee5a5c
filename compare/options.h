// The lists apriori-compare takes on its command line: designs and thread
// counts, comma-separated. Each parser returns the list, or empty with one
// line in `error`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mining/designs/design.h"

namespace apriori::compare {

// Every name must be a registered design; repeats are dropped, order kept.
// An empty text means every design.
std::optional<std::vector<const mining::Design*>> parseDesignList(const std::string& text,
                                                                  std::string& error);

// Whole numbers accepted by checkThreadCount, sorted, repeats dropped.
std::optional<std::vector<int>> parseThreadList(const std::string& text, std::string& error);

// 1, 2, 4, ... below the cores, then the cores themselves (15: 1, 2, 4, 8,
// 15), within the thread cap.
std::vector<int> defaultThreadList(int cores);

// The most repetitions accepted: enough for any study, and a typing slip
// such as 50000 is refused instead of running for days.
inline constexpr int kMaxRepeat = 1000;

// A whole number from 1 to kMaxRepeat; anything else (the empty text among
// them, which must not become 0) is refused with one line in `error`.
std::optional<int> parseRepeat(const std::string& text, std::string& error);

}  // namespace apriori::compare
