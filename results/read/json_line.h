// A small reader of the one JSON object a jsonl line of a results file holds
// (itemsets and rules): strings (every escape, \u with surrogate pairs,
// decoded to UTF-8), numbers as their text, null, and the punctuation in
// between. The callers walk the keys they expect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace apriori::results {

class JsonLine {
 public:
  // `what` names the object in messages ("rule", "itemset"); the first
  // problem met goes into `problem`.
  JsonLine(std::string_view text, const char* what, std::string& problem)
      : text_(text), what_(what), problem_(problem) {}

  void space();
  // The next byte, past blanks, is `c`.
  bool at(char c);
  // Takes `c`, or fails saying where it was expected.
  bool expect(char c, std::string_view where);
  bool atEnd();
  // Always false, with "not a JSON <what> object: why" as the problem
  // unless one was found before.
  bool fail(const std::string& why);

  // A string, decoded into `out`.
  bool string(std::string& out);
  // The text of a number (JSON's syntax: no "inf", no leading "+").
  bool number(std::string_view& out);
  // Takes "null" when it comes next.
  bool null();
  // What comes next, for a message.
  std::string_view rest() const { return text_.substr(pos_); }

 private:
  bool hex4(std::uint32_t& code);

  std::string_view text_;
  const char* what_;
  std::size_t pos_ = 0;
  std::string& problem_;
};

}  // namespace apriori::results
