// Reading rule files (results/rule_file.h): one pass over the bytes in
// chunks, each complete line parsed as it comes and handed over.
#include <new>

#include "results/file_feed.h"
#include "results/rule_file.h"
#include "results/rule_lines.h"
#include "results/text_lines.h"

namespace {

// Both entry points run through here and supply only the source of the bytes. The parser, the rule
// and the problem text live for the whole file and are reused from line to line.
template <class FeedAll>
RuleFileRead readWith(const std::string& name, const ReadForm& form, const ItemLabels* labels,
                      RuleReceiver& out, FeedAll&& feedAll) {
  RuleLines parser(form, labels);
  ReadRule rule;
  std::string problem;
  TextLines lines(form.maxLine, [&](std::string_view line, std::int64_t number) {
    if (parser.parse(line, number, rule, problem)) {
      out.rule(rule);
    } else if (!problem.empty()) {
      out.problem(number, problem);
    }
    // Returned for bad lines as well, so they are reported without ending the pass, and an
    // overlong line is what makes feed() return false.
    return true;
  });
  const auto tooLong = [&] {
    return RuleFileRead{false, name + ", line " + std::to_string(lines.lines() + 1) +
                                   ": longer than " + std::to_string(kMaxRuleLine >> 20) +
                                   " MiB; not a rule file (one rule a line)"};
  };
  try {
    std::string error = feedAll([&](std::string_view chunk) { return lines.feed(chunk); });
    if (!error.empty()) return {false, error};
    // The order matters: finish() is not reached after an overlong line, whose kept beginning it
    // could pass on as a complete one.
    if (lines.tooLong() || !lines.finish()) return tooLong();
  } catch (const std::bad_alloc&) {
    return {false, name + ": not enough memory to check its rules (" +
                       std::to_string(lines.lines()) + " lines read)"};
  }
  return {};
}

}  // namespace

RuleFileRead parseRules(std::string_view text, const std::string& name, const ReadForm& form,
                        const ItemLabels* labels, RuleReceiver& out) {
  // The text goes in as a single chunk and there is no source that could fail, hence the empty
  // error.
  return readWith(name, form, labels, out, [&](const auto& feed) {
    feed(text);
    return std::string();
  });
}

RuleFileRead readRuleFile(const std::string& path, const ReadForm& form, const ItemLabels* labels,
                          RuleReceiver& out) {
  return readWith(path, form, labels, out,
                  [&](const auto& feed) { return feedFile(path, "a rule file", feed); });
}
