// The minimum support as the tools take it: "N" transactions, or "P%" of the
// transactions rounded up, so that "in at least P% of the transactions" holds
// exactly. The text is checked first; its value needs the transaction count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace apriori::mining {

struct SupportRequest {
  std::string text;        // as given, for messages
  bool percent = false;    // "P%" rather than "N"
  std::int64_t whole = 0;  // N, or P scaled by `scale`
  std::int64_t scale = 1;  // 10^(decimals of P)
  bool tooLarge = false;   // above 100%, or an N beyond 32 bits: above any count
};

// A percentage may have this many decimal places; keeps P x transactions within 64 bits.
constexpr int kMaxSupportDecimals = 6;

// Checks the form of `text`. Empty, with one line in `error` (naming
// --support and the text), when it is neither a whole number nor a percentage
// or is negative.
std::optional<SupportRequest> parseSupport(const std::string& text, std::string& error);

// The support in transactions, from 1 to `numTransactions`. Empty, with one
// line in `error`, when it is above the transactions of `source` or comes to 0.
std::optional<std::int64_t> resolveSupport(const SupportRequest& request,
                                           std::int64_t numTransactions, const std::string& source,
                                           std::string& error);

}  // namespace apriori::mining
