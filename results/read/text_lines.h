// Bytes that arrive in chunks, cut into lines: LF, CRLF or a lone CR ends a
// line (a CRLF may straddle two chunks), and a UTF-8 byte order mark before
// the first line, as some Windows tools write, is dropped. A line is held
// whole only up to a limit, so that memory stays bounded by it whatever the
// input. The readers of itemset and rule files share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace apriori::results {

class TextLines {
 public:
  // Gets each line without its end, with its 1-based number; false stops.
  using Take = std::function<bool(std::string_view line, std::int64_t number)>;

  TextLines(std::size_t maxLine, Take take) : maxLine_(maxLine), take_(std::move(take)) {}

  // False once `take` refused a line or a line is longer than the limit
  // (tooLong() then tells which).
  bool feed(std::string_view bytes);
  // The last line, when the input does not end with a line end.
  bool finish();
  bool tooLong() const { return tooLong_; }
  // Lines handed over so far; the line too long is the next one.
  std::int64_t lines() const { return lines_; }

 private:
  bool keep(std::string_view piece);
  bool take(std::string_view piece);
  bool line(std::string_view text);

  std::size_t maxLine_;
  Take take_;
  std::string carry_;  // a line's start whose end has not come yet
  bool afterCr_ = false;
  bool tooLong_ = false;
  std::int64_t lines_ = 0;
};

}  // namespace apriori::results
