// The transaction file formats apriori-mine reads besides its own, and the few
// options that go with them. Each format has one reader (see
// transaction_formats.h); all of them split lines with one tokenizer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace apriori::data::formats {

enum class Format {
  numbers,  // blank-separated decimal item numbers, one transaction a line
  names,    // any tokens as item names, one transaction a line
  onehot,   // a CSV table: a header of item names, then rows of 0/1
  tidItem,  // two columns a line: a transaction id and one of its items
};

struct FormatOptions {
  Format format = Format::numbers;
  // 0: spaces and tabs separate tokens (onehot then takes a comma). Any other
  // byte separates fields instead; spaces and tabs around a field are trimmed.
  char separator = 0;
  // tid-item only: the first line names the columns and is skipped.
  bool header = false;
};

// "numbers", "names", "onehot", "tid-item"; nothing for another name.
std::optional<Format> formatByName(std::string_view name);
std::string_view formatName(Format format);
// Every name, for messages and --help: "numbers, names, onehot, tid-item".
std::string formatNames();

// Empty when the options go together; otherwise one line that says why, in
// the words of the command line (--separator, --header).
std::string checkOptions(const FormatOptions& options);

}  // namespace apriori::data::formats
