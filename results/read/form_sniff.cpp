/*
 * Guesses form and kind from one line and turns a conflict with what was asked for into advice.
 * The look function tries the jsonl and csv marks first and falls back to text, leaving the kind
 * open when nothing settles it. formMismatch then compares that guess with the request, the form
 * before the kind, and an open kind raises no complaint about rules or itemsets.
 */
#include "results/read/form_sniff.h"

#include <optional>

#include "results/read/blanks.h"

namespace apriori::results {

namespace {

struct Look {
  OutputFormat format;
  std::optional<bool> rules;  // nothing when the line does not tell
};

// The line's last non-blank bytes are "(digits)".
bool endsWithACount(std::string_view line) {
  while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
  if (line.empty() || line.back() != ')') return false;
  line.remove_suffix(1);
  std::size_t digits = 0;
  while (!line.empty() && line.back() >= '0' && line.back() <= '9') {
    line.remove_suffix(1);
    ++digits;
  }
  return digits > 0 && !line.empty() && line.back() == '(';
}

Look look(std::string_view line) {
  const std::size_t start = skipBlanks(line, 0);
  const std::string_view rest = line.substr(start);
  if (rest.starts_with("{\"")) {
    // The antecedent key is sought first, so a line holding both keys counts as a rule.
    if (rest.find("\"antecedent\"") != std::string_view::npos) return {OutputFormat::jsonl, true};
    if (rest.find("\"items\"") != std::string_view::npos) return {OutputFormat::jsonl, false};
    return {OutputFormat::jsonl, std::nullopt};
  }
  // A csv header must start at the very first byte, unlike jsonl, where leading blanks are
  // skipped.
  if (line.starts_with("items,size,support")) return {OutputFormat::csv, false};
  if (line.starts_with("antecedent,consequent,support")) return {OutputFormat::csv, true};
  if (line.find("->") != std::string_view::npos && line.find("(support ") != std::string_view::npos)
    return {OutputFormat::text, true};
  if (endsWithACount(line)) return {OutputFormat::text, false};
  return {OutputFormat::text, std::nullopt};
}

}  // namespace

std::string formMismatch(std::string_view firstLine, OutputFormat given, bool rules) {
  // With csv given, "1 3 5 (2480)" leads to the advice to use text, while "hello" leaves the kind
  // open and passes here.
  const Look seen = look(firstLine);
  // Anything may be a text line of another tool's; only csv and jsonl show themselves.
  if (seen.format != given && (seen.format != OutputFormat::text || seen.rules)) {
    const std::string name(outputFormatName(seen.format));
    return "this looks like a " + name + " file; give --output-format " + name +
           (seen.format == OutputFormat::text ? " (the default)" : "");
  }
  if (seen.format == given && seen.rules && *seen.rules != rules) {
    return *seen.rules ? "this looks like a rule file; give --rules to check rules"
                       : "this looks like an itemset file; leave out --rules to check itemsets";
  }
  return {};
}

}  // namespace apriori::results
