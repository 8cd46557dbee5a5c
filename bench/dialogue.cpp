#include "bench/dialogue.h"

#include <climits>
#include <cstdint>

#include "data/transaction_matrix.h"

namespace {

std::optional<std::string> ask(std::istream& in, std::ostream& out, const std::string& prompt) {
  out << prompt << std::flush;
  std::string answer;
  if (!std::getline(in, answer)) return std::nullopt;
  return answer;
}

}  // namespace

std::optional<std::string> askFileName(std::istream& in, std::ostream& out) {
  return ask(in, out, "Enter the name of the transaction file: ");
}

std::optional<int> parseMinSupport(const std::string& answer, int numTransactions) {
  const bool percentage = !answer.empty() && answer[0] == '%';
  const std::string digits = percentage ? answer.substr(1) : answer;
  if (digits.empty()) return std::nullopt;
  std::int64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
    if (n > INT_MAX) return std::nullopt;
  }
  // One percent is rounded down first: with 150 transactions %50 is 50, not 75.
  const std::int64_t value = percentage ? n * (numTransactions / 100) : n;
  if (value < 0 || value > numTransactions) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<int> askMinSupport(std::istream& in, std::ostream& out, int numTransactions) {
  out << "Enter the desired transactions for minimum support.\n"
      << "This can either be an exact number of transactions, \n"
      << "or a percentage of all transactions if you begin with\n"
      << "a % sign.\n";
  for (;;) {
    const std::optional<std::string> answer = ask(in, out, "Enter minimum support: ");
    if (!answer) return std::nullopt;
    if (const std::optional<int> value = parseMinSupport(*answer, numTransactions)) return value;
  }
}

bool askContinue(std::istream& in, std::ostream& out) {
  for (;;) {
    const std::optional<std::string> answer = ask(in, out, "Continue? (Y/N): ");
    if (!answer) return false;
    if (answer->size() != 1) continue;
    const char c = (*answer)[0];
    if (c == 'y' || c == 'Y') return true;
    if (c == 'n' || c == 'N') return false;
  }
}

std::optional<std::string> askCount(std::istream& in, std::ostream& out, std::ostream& err,
                                    const std::string& prompt, CountRule rule) {
  for (;;) {
    std::optional<std::string> answer = ask(in, out, prompt);
    if (!answer) return std::nullopt;
    const std::optional<int> value = toInt32(*answer);
    if (value && (rule == CountRule::kAnyInteger || *value >= 0)) return answer;
    err << "apriori-bench: please answer with a whole number from "
        << (rule == CountRule::kAnyInteger ? INT_MIN : 0) << " to " << INT_MAX << '\n';
  }
}
