/*
 * Counts each problem but stores its text only up to limit_; take merges an outside count that may
 * exceed the lines that come with it.
 */
#include "check/verify_problems.h"

namespace apriori::check {

void VerifyProblems::add(std::int64_t line, const std::string& text) {
  if (count_++ < limit_) {
    shown_.push_back(line > 0 ? "line " + std::to_string(line) + ": " + text : text);
  }
}

void VerifyProblems::take(std::int64_t count, const std::vector<std::string>& shown) {
  for (const std::string& line : shown) {
    if (static_cast<std::int64_t>(shown_.size()) >= limit_) break;
    shown_.push_back(line);
  }
  count_ += count;
}

}  // namespace apriori::check
