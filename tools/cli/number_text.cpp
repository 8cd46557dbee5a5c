/*
 * Turns option text into numbers with std::from_chars and words the one-line refusals. The signed
 * readers share wholeValue, which checks the form with isWhole, converts, and reports whether the
 * value fits: wholeNumber refuses one that does not, while saturatedWholeNumber keeps the nearest
 * end. The unsigned and decimal readers call from_chars themselves and demand that it consume the
 * text to its end. The readers that take `error` write it only when they return nothing.
 */
#include "tools/cli/number_text.h"

#include <charconv>

#include "data/formats/messages.h"

namespace apriori::tools::cli {
namespace {

// Sign and digits: "12", "+12", "-12"; nothing else.
bool isWhole(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  // A sign alone, such as "+", leaves no digits and is refused here.
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The value of a whole number; beyond 64 bits the nearest end, with `exact` false.
std::optional<std::int64_t> wholeValue(std::string_view text, bool& exact) {
  if (!isWhole(text)) return std::nullopt;
  const bool negative = text[0] == '-';
  // from_chars takes no plus sign and, for an unsigned type, no minus, so the sign goes first.
  if (text[0] == '+' || negative) text.remove_prefix(1);
  std::uint64_t magnitude = 0;
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative side reaches one further: -9223372036854775808 has magnitude kMax + 1 and is
  // still exact.
  exact = code == std::errc() && magnitude <= kMax + (negative ? 1 : 0);
  if (!exact)
    return negative ? std::numeric_limits<std::int64_t>::min()
                    : std::numeric_limits<std::int64_t>::max();
  // Negated as unsigned, because the magnitude 2^63 has no positive std::int64_t to negate.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::string rangeWords(std::string_view spelling, std::string_view text, std::string least,
                       std::string most, bool unbounded) {
  return std::string(spelling) + " " + shownText(text) + ": give a whole number " +
         (unbounded ? "of at least " + least : "from " + least + " to " + most);
}

}  // namespace

std::string shownText(std::string_view text) {
  bool plain = !text.empty();
  // Bytes from 0x80 up fail one of these tests whether char is signed or not.
  for (const char c : text) plain = plain && c > ' ' && c < 0x7F && c != '\'' && c != '\\';
  return plain ? std::string(text) : data::formats::showToken(text);
}

std::optional<std::int64_t> saturatedWholeNumber(std::string_view text) {
  bool exact = true;
  return wholeValue(text, exact);
}

std::optional<std::int64_t> wholeNumber(std::string_view spelling, std::string_view text,
                                        std::int64_t least, std::string& error, std::int64_t most) {
  bool exact = true;
  const std::optional<std::int64_t> value = wholeValue(text, exact);
  // Without `exact`, a 20-digit number would come back as the largest std::int64_t and pass the
  // default `most`.
  if (value && exact && *value >= least && *value <= most) return value;
  error = rangeWords(spelling, text, std::to_string(least), std::to_string(most),
                     most == std::numeric_limits<std::int64_t>::max());
  return std::nullopt;
}

std::optional<std::uint64_t> unsignedNumber(std::string_view spelling, std::string_view text,
                                            std::uint64_t least, std::string& error,
                                            std::uint64_t most) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, code] = std::from_chars(digits.data(), end, value);
  // A second sign, as in "+-5", passes isWhole but makes from_chars fail.
  if (isWhole(digits) && code == std::errc() && stop == end && value >= least && value <= most) {
    return value;
  }
  // With `least` 0 there is no lower bound worth naming, so the message gives the full range,
  // "from 0 to 18446744073709551615".
  error = rangeWords(spelling, text, std::to_string(least), std::to_string(most),
                     least > 0 && most == std::numeric_limits<std::uint64_t>::max());
  return std::nullopt;
}

std::optional<double> decimalNumber(std::string_view spelling, std::string_view text,
                                    std::string& error) {
  double value = 0;
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  const char* end = digits.data() + digits.size();
  const auto [stop, code] = std::from_chars(digits.data(), end, value);
  if (!digits.empty() && code == std::errc() && stop == end) return value;
  // The range message needs the whole text to be a number: 1e400 gets it, 1e400x gets the general
  // one.
  error = std::string(spelling) + " " + shownText(text) +
          (code == std::errc::result_out_of_range && stop == end
               ? ": beyond the range of a number (about 1e-308 to 1e308)"
               : ": give a number, such as 0.5 or 10");
  return std::nullopt;
}

}  // namespace apriori::tools::cli
