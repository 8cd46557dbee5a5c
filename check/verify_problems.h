// The problems a check finds: every one counted, the first ones kept as
// lines for the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace apriori::check {

// Counts every problem; keeps the first `limit` as lines.
class VerifyProblems {
 public:
  explicit VerifyProblems(int limit) : limit_(limit < 0 ? 0 : limit) {}
  // Prefixed with "line N: " when the itemset was read from a file (line > 0).
  void add(std::int64_t line, const std::string& text);
  void add(const std::string& text) { add(0, text); }
  // False once no more problems are shown: callers may then count a problem
  // with skip() instead of writing its text.
  bool showing() const { return count_ < limit_; }
  void skip() { ++count_; }
  // Problems already counted and shown elsewhere (the reader's rejections).
  void take(std::int64_t count, const std::vector<std::string>& shown);
  std::int64_t count() const { return count_; }
  std::vector<std::string>& shown() { return shown_; }

 private:
  std::int64_t limit_;
  std::int64_t count_ = 0;
  std::vector<std::string> shown_;
};

}  // namespace apriori::check
