/*
 * Turns the text of the minimum support into a number of transactions in two steps. parseSupport
 * checks the form without knowing the data and leaves a scaled integer, so no floating point is
 * involved; resolveSupport combines that with the transaction count. A value too large for any
 * data is not a parse failure: it travels on as tooLarge, because its message names the
 * transaction count and the source, which only the second step has.
 */
#include "mining/support_rule.h"

#include <algorithm>
#include <climits>

namespace apriori::mining {

namespace {

bool allDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<SupportRequest> parseSupport(const std::string& text, std::string& error) {
  const std::string quoted = "--support \"" + text + "\"";
  const std::string usage = quoted +
                            ": expected a whole number of transactions (such as 25) or a "
                            "percentage of them (such as 2% or 0.5%)";
  SupportRequest request;
  request.text = text;
  std::string body = text;
  if (!body.empty() && body.back() == '%') {
    request.percent = true;
    body.pop_back();
  }
  // Needs a digit after the sign: "-5" gets this message, while "-" or "-x" falls through to the
  // usage text.
  if (body.size() > 1 && body.front() == '-' && body[1] >= '0' && body[1] <= '9') {
    error = quoted + ": the minimum support cannot be negative";
    return std::nullopt;
  }
  // A point counts only in a percentage. Otherwise npos makes substr take the whole body, so "2.5"
  // fails the digit check below.
  const std::size_t point = request.percent ? body.find('.') : std::string::npos;
  std::string integral = body.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : body.substr(point + 1);
  if ((integral.empty() && fraction.empty()) || !allDigits(integral) || !allDigits(fraction)) {
    error = usage;
    return std::nullopt;
  }
  // For "000" the search gives npos, and min turns that into erasing everything; the empty string
  // then reads as 0. Leading zeros must go before the length check, or "00000000025" would count
  // as too large.
  integral.erase(0, std::min(integral.find_first_not_of('0'), integral.size()));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // Trailing zeros are gone by now, so "2.50000000%" passes with one decimal.
  if (fraction.size() > static_cast<std::size_t>(kMaxSupportDecimals)) {
    error = quoted + ": a percentage may have at most " + std::to_string(kMaxSupportDecimals) +
            " decimal places";
    return std::nullopt;
  }
  // Anything longer than ten digits is beyond every possible transaction count.
  if (integral.size() > 10) {
    request.tooLarge = true;
    return request;
  }
  std::int64_t value = 0;
  for (char c : integral) value = value * 10 + (c - '0');
  if (request.percent) {
    if (value > 100) {
      request.tooLarge = true;
      return request;
    }
    // "2.5%" goes from value 2, scale 1 to value 25, scale 10.
    for (char c : fraction) {
      value = value * 10 + (c - '0');
      request.scale *= 10;
    }
    // The check above lets 100 through, so "100.5%" is caught here: 1005 > 1000.
    if (value > 100 * request.scale) request.tooLarge = true;
  } else if (value > INT_MAX) {
    request.tooLarge = true;
  }
  request.whole = value;
  return request;
}

std::optional<std::int64_t> resolveSupport(const SupportRequest& request,
                                           std::int64_t numTransactions, const std::string& source,
                                           std::string& error) {
  const std::string above = "--support \"" + request.text + "\": above the " +
                            std::to_string(numTransactions) + " transactions of " + source;
  if (request.tooLarge) {
    error = above;
    return std::nullopt;
  }
  std::int64_t support = request.whole;
  if (request.percent) {
    // Rounded up, so that "at least P% of the transactions" holds exactly.
    // Split as N = q x d + r so that no product leaves 64 bits for any N:
    // whole <= d gives whole x q <= N, and whole x r < d^2 <= 10^16.
    const std::int64_t denominator = 100 * request.scale;
    const std::int64_t q = numTransactions / denominator;
    const std::int64_t r = numTransactions % denominator;
    // 0.5% of 1001 has whole 5 and denominator 1000, so q = 1 and r = 1: 5 + (5 + 999) / 1000 = 6,
    // the round-up of 5.005.
    support = request.whole * q + (request.whole * r + denominator - 1) / denominator;
  }
  if (support > numTransactions) {
    error = above;
    return std::nullopt;
  }
  if (support < 1) {
    // A support of 0 would make every combination of items frequent.
    error = "--support \"" + request.text +
            "\" gives a minimum support of 0 transactions; it must be at least 1";
    return std::nullopt;
  }
  return support;
}

}  // namespace apriori::mining
