// The questions of one pass and the checks of their answers. Every prompt is
// flushed before the answer is read; a refused answer brings the prompt back
// after one line on `err` saying what is expected. An empty optional means
// standard input has ended, or the prompt could not be written (then
// lastOutputError() says why). One trailing CR is taken off every answer, so
// answers typed with Windows line ends read as their text.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace apriori::bench {

// "Enter the name of the transaction file: "; every answer is accepted as typed.
std::optional<std::string> askFileName(std::istream& in, std::ostream& out);

// The four explanation lines once, then "Enter minimum support: " until the
// answer is digits only (optionally after one leading %) and the value lies
// in 0..numTransactions. A percentage is taken of numTransactions / 100,
// rounded down before multiplying.
std::optional<int> askMinSupport(std::istream& in, std::ostream& out, std::ostream& err,
                                 int numTransactions);

// "Continue? (Y/N): " until the answer is exactly y, Y, n or N. The end of
// input counts as N.
bool askContinue(std::istream& in, std::ostream& out, std::ostream& err);

// The checks of the three number questions: kAnyInteger accepts every signed
// 32-bit number; kMaxThreads is kAnyInteger held to one above the thread cap
// (the sweep stops one below the answer), so a count the system cannot start
// is refused before anything is mined.
enum class CountRule { kNotNegative, kAnyInteger, kMaxThreads };

// Prints `prompt` until the answer starts with a whole number (after leading
// blanks) in the signed 32-bit range that the rule accepts; each refusal
// prints one line on `err` saying what is expected. Text after the number is
// ignored, with one line on `err` naming the number taken. Returns the answer
// as typed (without a trailing CR).
std::optional<std::string> askCount(std::istream& in, std::ostream& out, std::ostream& err,
                                    const std::string& prompt, CountRule rule);

// The value of an absolute or percentage minimum-support answer, or nothing
// when the answer is refused.
std::optional<int> parseMinSupport(const std::string& answer, int numTransactions);

// The errno of the last prompt that could not be written to standard output,
// or 0 when every prompt was written.
int lastOutputError();

}  // namespace apriori::bench
