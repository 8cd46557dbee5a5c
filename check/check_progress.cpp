/*
 * Turns the counters that a working thread stores into one line of text, chosen by the current
 * stage.
 */
#include "check/check_progress.h"

#include <cstdio>

namespace apriori::check {

namespace {

// "323,586".
std::string grouped(std::uint64_t n) {
  // Filled from the end, lowest digit first; the largest 64-bit value takes 20 digits and 6
  // commas, which fits.
  char text[32];
  char* at = text + sizeof text;
  int digits = 0;
  // The body runs once even for zero, giving "0".
  do {
    if (digits > 0 && digits % 3 == 0) *--at = ',';
    *--at = static_cast<char>('0' + n % 10);
    n /= 10;
    ++digits;
  } while (n > 0);
  return std::string(at, text + sizeof text);
}

}  // namespace

std::string CheckProgress::detail() const {
  const auto stage = static_cast<Stage>(stage_.load(std::memory_order_relaxed));
  const std::uint64_t done = done_.load(std::memory_order_relaxed);
  const std::uint64_t of = of_.load(std::memory_order_relaxed);
  char text[96];
  switch (stage) {
    case Stage::reading:
      std::snprintf(text, sizeof text, "reading: %.1f MB",
                    static_cast<double>(bytes_.load(std::memory_order_relaxed)) / 1e6);
      return text;
    case Stage::preparing:
      return "preparing";
    case Stage::counting:
      return "counting the items and pairs";
    case Stage::walking:
      // No total has been stored yet, and the percentage below would divide by zero.
      if (of == 0) return "walking the itemsets";
      std::snprintf(text, sizeof text, "walking: %s of %s items (%d%%)", grouped(done).c_str(),
                    grouped(of).c_str(), static_cast<int>(done * 100 / of));
      return text;
    case Stage::searching:
      return "searching for what is missing";
  }
  // Reached only when the stored number matches no stage.
  return {};
}

}  // namespace apriori::check
