// The rule file (results/rule_writer.h writes it) read back, for the
// checker: one rule a line in the output format it was written in.
//
//   text   X -> Y (support S, confidence C, lift L, leverage V, conviction W, zhang Z)
//          the items of X and of Y as in an itemset line (by number or by name,
//          a name in double quotes when it holds a blank, a quote or a
//          parenthesis or is "->", with the escapes of results/formatting.h); the
//          measures as "name value" pairs in any order, each once, support a
//          whole number (relativeSupport and the later six of RuleValue may
//          be there too, as --measures all writes them); "inf" for an
//          infinite conviction.
//   csv    the header antecedent,consequent,support,relativeSupport,
//          confidence,lift,leverage,conviction,zhang,antecedentSupport,
//          consequentSupport,representativity,jaccard,certainty,kulczynski
//          on line 1 (or the first nine alone, as older files have it), then
//          a row a rule: X and Y as item lists (fields quoted as RFC 4180
//          says, a cell's spreadsheet guard dropped), the support a whole
//          number, the measures numbers.
//   jsonl  one object a line with the keys antecedent, consequent (arrays of
//          items: numbers, or strings for names), support, relativeSupport,
//          confidence, lift, leverage, conviction (null for infinity) and
//          zhang, and those of the later six (all in newer files), in any
//          order.
//
// Blank lines are skipped in every form; LF, CRLF or CR end a line, and a
// UTF-8 byte order mark may start the file. A line that is no rule (a
// malformed one, an unknown item) is handed to the receiver as a problem
// naming it, and reading goes on: the checker's verdict names every such
// line. Only what keeps the file from being read at all is an error: it
// cannot be opened or read, is a device, has a line beyond the form's
// maxLine, or looks like a file of another form or an itemset file
// (results/read/form_sniff.h).
// Memory: one line at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/item_labels.h"
#include "results/output_format.h"
#include "results/read/read_form.h"
#include "results/rule_columns.h"

namespace apriori::results {

// One rule as read; valid during the call that hands it over.
struct ReadRule {
  std::vector<int> antecedent;  // item ids in the order written
  std::vector<int> consequent;
  std::int64_t support = 0;
  std::array<double, kRuleValues> values{};
  std::uint32_t present = 0;  // bit v: values[v] was on the line
  std::int64_t line = 0;      // 1-based

  bool has(RuleValue v) const { return (present >> v & 1u) != 0; }
};

class RuleReceiver {
 public:
  virtual ~RuleReceiver() = default;
  virtual void rule(const ReadRule& rule) = 0;
  // A line that holds no rule: `text` says why, e.g. "unknown item: \"x\" is
  // not an item of the transactions" (without the line, given apart).
  virtual void problem(std::int64_t line, const std::string& text) = 0;
};

// How reading went: ok, or the one line that says why the file could not be
// read, naming it.
struct RuleFileRead {
  bool ok = true;
  std::string error;
};

// The longest line read by default: memory stays bounded by it whatever the input.
inline constexpr std::size_t kMaxRuleLine = kMaxResultLine;

// Items are numbers (no labels), or labels looked up as the itemset reader
// does (results/read/item_tokens.h). `name` labels messages.
RuleFileRead parseRules(std::string_view text, const std::string& name, const ReadForm& form,
                        const data::ItemLabels* labels, RuleReceiver& out);
// A regular file or a FIFO (or - for standard input); a folder, a device
// and a socket are refused before anything is read.
RuleFileRead readRuleFile(const std::string& path, const ReadForm& form,
                          const data::ItemLabels* labels, RuleReceiver& out);
// The same in `format` with guarded csv cells and the default line limit.
inline RuleFileRead parseRules(std::string_view text, const std::string& name, OutputFormat format,
                               const data::ItemLabels* labels, RuleReceiver& out) {
  return parseRules(text, name, ReadForm{format}, labels, out);
}
inline RuleFileRead readRuleFile(const std::string& path, OutputFormat format,
                                 const data::ItemLabels* labels, RuleReceiver& out) {
  return readRuleFile(path, ReadForm{format}, labels, out);
}

}  // namespace apriori::results
