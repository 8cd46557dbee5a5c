// Reading rule files (results/read/rule_file.h): one pass over the bytes in
// chunks, each complete line parsed as it comes and handed over.
#include <algorithm>
#include <new>

#include "results/read/file_feed.h"
#include "results/read/form_sniff.h"
#include "results/read/result_lines.h"
#include "results/read/rule_file.h"
#include "results/read/rule_lines.h"
#include "results/read/text_lines.h"

namespace apriori::results {

namespace {

bool blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Shared by the two entry points, which differ in where the bytes come from. `feedAll` pushes
// chunks into the function it is given and returns an error text, empty when the source could be
// read.
template <class FeedAll>
RuleFileRead readWith(const std::string& name, const ReadForm& form, const data::ItemLabels* labels,
                      RuleReceiver& out, FeedAll&& feedAll) {
  RuleLines parser(form, labels);
  ReadRule rule;
  std::string problem;
  bool sniffed = false;  // the first line that is not blank was looked at
  std::string mismatch;  // what it showed: a file of another form or kind
  TextLines lines(form.maxLine, [&](std::string_view line, std::int64_t number) {
    // The form is judged once, on the first line that is not blank and before it is parsed. A
    // mismatch stops the reading, so the receiver does not get a complaint for line after line of
    // a wrong file.
    if (!sniffed && !blank(line)) {
      sniffed = true;
      mismatch = formMismatch(line, form.format, true);
      if (!mismatch.empty()) return false;
    }
    if (parser.parse(line, number, rule, problem)) {
      out.rule(rule);
    } else if (!problem.empty()) {
      // A bad line is reported with its number and the reading goes on, so one pass can report
      // several.
      out.problem(number, problem);
    }
    return true;
  });
  const auto tooLong = [&] {
    return RuleFileRead{false, name + ", line " + std::to_string(lines.lines() + 1) +
                                   ": longer than " + describeLineLimit(form.maxLine) +
                                   "; not a rule file (one rule a line)"};
  };
  try {
    std::string error = feedAll([&](std::string_view chunk) { return lines.feed(chunk); });
    if (!error.empty()) return {false, error};
    // After an overlong line the carry may still hold its beginning, which finish() would hand
    // over as if it were a whole line.
    if (mismatch.empty() && !lines.tooLong()) lines.finish();
    // Looked at after finish(), since a file of one line without a line end is sniffed only there.
    if (!mismatch.empty()) return {false, name + ": " + mismatch};
    if (lines.tooLong()) return tooLong();
  } catch (const std::bad_alloc&) {
    return {false, name + ": not enough memory to check its rules (" +
                       std::to_string(lines.lines()) + " lines read)"};
  }
  return {};
}

}  // namespace

RuleFileRead parseRules(std::string_view text, const std::string& name, const ReadForm& form,
                        const data::ItemLabels* labels, RuleReceiver& out) {
  return readWith(name, form, labels, out, [&](const auto& feed) {
    // The result of feed() can be dropped, as readWith() asks for a mismatch or an overlong line
    // itself.
    feed(text);
    return std::string();
  });
}

RuleFileRead readRuleFile(const std::string& path, const ReadForm& form,
                          const data::ItemLabels* labels, RuleReceiver& out) {
  return readWith(feedName(path), form, labels, out, [&](const auto& feed) {
    return feedFile(path, "a rule file", [&](std::string_view chunk) {
      // The counter is optional. A chunk is counted before it is parsed, so the total includes one
      // whose lines stop the reading.
      if (form.bytesRead != nullptr) {
        form.bytesRead->fetch_add(chunk.size(), std::memory_order_relaxed);
      }
      return feed(chunk);
    });
  });
}

}  // namespace apriori::results
