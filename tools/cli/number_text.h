// Numbers typed on the command line, read by the tools themselves rather
// than by CLI11, whose messages give the range up to the largest double and
// echo a clamped value instead of what was typed. Each reader returns the
// value, or nothing with one line in `error`: the option as spelled, the
// text as typed, then what it must be, e.g.
//   --top 0: give a whole number of at least 1
//   --min-size 1e3: give a whole number from 1 to 1073741824
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace apriori::tools::cli {

// The text as a message shows it: as it is when it is plain printable
// ASCII, else quoted with its unsafe bytes escaped ('', 'a b', '\x1b').
std::string shownText(std::string_view text);

// A whole number from `least` to `most`, digits only (a leading + or - is
// allowed and the value must still be in range).
std::optional<std::int64_t> wholeNumber(
    std::string_view spelling, std::string_view text, std::int64_t least, std::string& error,
    std::int64_t most = std::numeric_limits<std::int64_t>::max());
std::optional<std::uint64_t> unsignedNumber(
    std::string_view spelling, std::string_view text, std::uint64_t least, std::string& error,
    std::uint64_t most = std::numeric_limits<std::uint64_t>::max());

// A decimal number such as 0.5, 10, 1e-3, or nan or inf: the caller checks
// the range and says it in its own words. Refused: text that is no number,
// and one beyond the range of a double (1e400).
std::optional<double> decimalNumber(std::string_view spelling, std::string_view text,
                                    std::string& error);

// A whole number's value as far as its digits go, for a verdict of its own
// (thread counts): the nearest end of the 64-bit range when it lies beyond;
// nothing when the text is not a whole number at all.
std::optional<std::int64_t> saturatedWholeNumber(std::string_view text);

}  // namespace apriori::tools::cli
