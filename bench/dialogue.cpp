#include "bench/dialogue.h"

#include <cerrno>
#include <climits>
#include <cstdint>

#include "data/transaction_matrix.h"
#include "mining/thread_limit.h"

namespace apriori::bench {

namespace {

// Never reset to 0, so one failed prompt stays visible for the rest of the process.
int outputError = 0;

std::optional<std::string> ask(std::istream& in, std::ostream& out, const std::string& prompt) {
  // Cleared first, so that a stale value from an earlier call is not reported as the reason for
  // this write failing.
  errno = 0;
  out << prompt << std::flush;
  if (!out) {
    // A closed or full standard output is reported by the caller, which must
    // not take it for the end of the input.
    outputError = errno != 0 ? errno : EIO;
    return std::nullopt;
  }
  std::string answer;
  // A last line without a line feed still counts as an answer; the read fails only when nothing is
  // left.
  if (!std::getline(in, answer)) return std::nullopt;
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return answer;
}

// The text after the number that toInt32 reads: blanks, a sign, digits.
std::string textAfterNumber(const std::string& answer) {
  std::size_t at = answer.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string::npos) return {};
  if (answer[at] == '+' || answer[at] == '-') ++at;
  while (at < answer.size() && answer[at] >= '0' && answer[at] <= '9') ++at;
  // "12abc" leaves "abc", and "12 " leaves a blank, which is reported as ignored text too.
  return answer.substr(at);
}

// "%" and digits only: a percentage in the form the dialogue takes.
bool isPercentage(const std::string& answer) {
  return answer.size() > 1 && answer[0] == '%' &&
         answer.find_first_not_of("0123456789", 1) == std::string::npos;
}

}  // namespace

int lastOutputError() { return outputError; }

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
    // Checked after every digit: n is at most INT_MAX before the next step, so n * 10 + 9 fits 64
    // bits however long the answer is.
    if (n > INT_MAX) return std::nullopt;
  }
  // One percent is rounded down first: with 150 transactions %50 is 50, not 75.
  const std::int64_t value = percentage ? n * (numTransactions / 100) : n;
  // With 60 transactions the rounded percent is 0, so %50 gives 0; with 250, %10 gives 20 and %130
  // gives 260, which is refused.
  if (value < 0 || value > numTransactions) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<int> askMinSupport(std::istream& in, std::ostream& out, std::ostream& err,
                                 int numTransactions) {
  out << "Enter the desired transactions for minimum support.\n"
      << "This can either be an exact number of transactions, \n"
      << "or a percentage of all transactions if you begin with\n"
      << "a % sign.\n";
  for (;;) {
    const std::optional<std::string> answer = ask(in, out, "Enter minimum support: ");
    if (!answer) return std::nullopt;
    if (const std::optional<int> value = parseMinSupport(*answer, numTransactions)) return value;
    if (isPercentage(*answer)) {
      // Digits after %, refused: more than all the transactions.
      err << "apriori-bench: " << *answer << " is more than all the transactions: a percentage "
          << "is at most %100 (or answer with a whole number of transactions from 0 to "
          << numTransactions << ")\n";
      continue;
    }
    err << "apriori-bench: please answer with a whole number of transactions from 0 to "
        << numTransactions << ", or with % and a whole percentage of them, such as %10\n";
  }
}

bool askContinue(std::istream& in, std::ostream& out, std::ostream& err) {
  for (;;) {
    const std::optional<std::string> answer = ask(in, out, "Continue? (Y/N): ");
    // An unwritable prompt ends the dialogue here as well; lastOutputError() tells the two apart.
    if (!answer) return false;
    if (answer->size() == 1) {
      const char c = (*answer)[0];
      if (c == 'y' || c == 'Y') return true;
      if (c == 'n' || c == 'N') return false;
    }
    err << "apriori-bench: please answer y to mine another file or n to stop\n";
  }
}

std::optional<std::string> askCount(std::istream& in, std::ostream& out, std::ostream& err,
                                    const std::string& prompt, CountRule rule) {
  // The sweep runs up to one below the answer, so the answer may be one above the cap.
  const long long most = rule == CountRule::kMaxThreads ? mining::maxThreads() + 1LL : INT_MAX;
  for (;;) {
    std::optional<std::string> answer = ask(in, out, prompt);
    if (!answer) return std::nullopt;
    const std::optional<int> value = data::toInt32(*answer);
    if (!value && rule == CountRule::kMaxThreads) {
      // Any number up to the cap is taken, down to the smallest int: the
      // range worth naming is that of the thread counts.
      err << "apriori-bench: max Threads: please answer with a whole number of threads, at most "
          << most << "; the parallel runs use 2 threads up to one below it\n";
      continue;
    }
    if (!value || (rule == CountRule::kNotNegative && *value < 0)) {
      err << "apriori-bench: please answer with a whole number from "
          << (rule == CountRule::kNotNegative ? 0 : INT_MIN) << " to " << INT_MAX << '\n';
      continue;
    }
    if (*value > most) {
      err << "apriori-bench: max Threads: at most " << most << " here; the sweep runs up to one "
          << "thread below the answer, and this system lets one process start " << most - 1
          << " threads at most\n";
      continue;
    }
    if (const std::string rest = textAfterNumber(*answer); !rest.empty()) {
      err << "apriori-bench: took " << *value << " from the answer \"" << *answer
          << "\"; the text after the number is ignored\n";
    }
    return answer;
  }
}

}  // namespace apriori::bench
