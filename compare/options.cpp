/*
 * Turns option text into checked values. Both list parsers cut their text at commas with
 * splitCommas and test each piece, so the first bad piece ends the parse with nullopt and one line
 * in `error` that quotes the whole text. On success `error` is left as it was, so the returned
 * value tells the two cases apart. defaultThreadList parses nothing: it builds its list from a
 * core count.
 */
#include "compare/options.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "mining/thread_limit.h"

namespace apriori::compare {

namespace {

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
// The callers can so refuse a stray comma instead of passing over it.
std::vector<std::string> splitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // After the last comma, npos - start still reaches past the end of the text, so substr takes
    // the rest. A text that ends in a comma leaves start at its size, which substr accepts and
    // answers with "".
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::vector<const mining::Design*>> parseDesignList(const std::string& text,
                                                                  std::string& error) {
  std::vector<const mining::Design*> designs;
  if (text.empty()) {
    for (const mining::Design& design : mining::allDesigns()) designs.push_back(&design);
    return designs;
  }
  for (const std::string& name : splitCommas(text)) {
    const mining::Design* design = mining::findDesign(name);
    if (design == nullptr) {
      error = "--design \"" + text + "\": " +
              (name.empty() ? std::string("an empty name") : "no design \"" + name + "\"") +
              "; the designs are " + mining::designNames();
      return std::nullopt;
    }
    if (std::find(designs.begin(), designs.end(), design) == designs.end()) {
      designs.push_back(design);
    }
  }
  return designs;
}

std::optional<std::vector<int>> parseThreadList(const std::string& text, std::string& error) {
  std::vector<int> threads;
  for (const std::string& part : splitCommas(text)) {
    long long value = 0;
    const char* end = part.data() + part.size();
    auto [stop, code] = std::from_chars(part.data(), end, value);
    // from_chars leaves value untouched on overflow, so it would still be 0 here. The stop == end
    // test keeps "99999999999999999999x" an error of form, not of range.
    if (code == std::errc::result_out_of_range && stop == end) {
      // Beyond 64 bits: certainly beyond the cap, and said so below.
      value = part.front() == '-' ? -1 : LLONG_MAX;
      code = std::errc();
    }
    if (part.empty() || code != std::errc() || stop != end) {
      error = "--threads \"" + text + "\": \"" + part +
              "\" is not a whole number; expected a list such as 1,2,4";
      return std::nullopt;
    }
    const std::string refused = mining::checkThreadCount(value);
    if (!refused.empty()) {
      error = "--threads \"" + text + "\": " + part + ": " + refused;
      return std::nullopt;
    }
    threads.push_back(static_cast<int>(value));
  }
  std::sort(threads.begin(), threads.end());
  threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
  return threads;
}

std::optional<int> parseRepeat(const std::string& text, std::string& error) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, code] = std::from_chars(text.data(), end, value);
  if (text.empty() || code != std::errc() || stop != end || value < 1 || value > kMaxRepeat) {
    error = "--repeat \"" + text + "\": the repetitions must be a whole number from 1 to " +
            std::to_string(kMaxRepeat);
    return std::nullopt;
  }
  return value;
}

std::vector<int> defaultThreadList(int cores) {
  const int last = std::clamp(cores, 1, mining::maxThreads());
  std::vector<int> threads;
  // Stops strictly below `last`, so it is not listed twice: 8 cores give 1, 2, 4 and then 8; 1
  // core gives 1 alone.
  for (int t = 1; t < last; t *= 2) threads.push_back(t);
  threads.push_back(last);
  return threads;
}

}  // namespace apriori::compare
