// The jsonl form of a rule file (results/read/rule_file.h): one JSON object a
// line with exactly the keys the writer gives, in any order
// (results/read/json_line.h reads its pieces).
#include <limits>

#include "results/read/json_line.h"
#include "results/read/rule_lines.h"

namespace {

// The numbering goes on from kRuleValues, so a key below that is also the index of its slot in
// rule.values. With twelve measures the antecedent is 12, the consequent 13, the support 14 and
// kKeys 15.
enum Key : std::size_t { kAntecedent = kRuleValues, kConsequent, kSupport, kKeys };

std::string_view keyName(std::size_t key) {
  switch (key) {
    case kAntecedent:
      return "antecedent";
    case kConsequent:
      return "consequent";
    case kSupport:
      return "support";
    default:
      return kRuleValueNames[key];
  }
}

}  // namespace

bool RuleLines::json(std::string_view line, ReadRule& rule, std::string& problem) {
  JsonLine in(line, "rule", problem);
  std::string key;
  bool seen[kKeys] = {};
  if (!in.expect('{', "at the start of the line")) return false;
  // The loop below reads a key before it tests for a comma, so an object without keys has to be
  // turned away here.
  if (in.at('}')) return in.fail("an empty object");
  do {
    if (!in.string(key)) return false;
    std::size_t which = 0;
    while (which < kKeys && keyName(which) != key) ++which;
    if (which == kKeys) return in.fail("unknown key " + quoteToken(key));
    if (seen[which]) return in.fail("the key " + key + " twice");
    seen[which] = true;
    if (!in.expect(':', "after a key")) return false;
    if (which == kAntecedent || which == kConsequent) {
      std::vector<int>& out = which == kAntecedent ? rule.antecedent : rule.consequent;
      if (!in.expect('[', "(the items of the " + key + ")")) return false;
      // at() looks without consuming, as expect() still has to read the bracket. An empty list
      // passes here and is refused by sides() once the line is parsed.
      if (!in.at(']')) {
        do {
          std::string_view token;
          const bool named = in.at('"');
          if (named) {
            if (!in.string(scratch_)) return false;
            token = scratch_;
          } else if (!in.number(token)) {
            return false;
          }
          if (items_.add(token, out, problem, named) != ItemListReader::Result::ok) return false;
        } while (in.at(',') && in.expect(',', ""));
      }
      if (!in.expect(']', "after the items of the " + key)) return false;
    } else if (which == kConviction && in.null()) {
      // JSON cannot write infinity as a number, so null stands for it, and conviction is the one
      // key tested for null.
      rule.values[kConviction] = std::numeric_limits<double>::infinity();
    } else {
      std::string_view token;
      if (!in.number(token)) return in.fail("the " + key + " is not a number");
      const bool parsed = which == kSupport ? parseRuleSupport(token, rule.support)
                                            : parseRuleValue(token, rule.values[which]);
      if (!parsed) {
        problem = key + " " + quoteToken(token) +
                  (which == kSupport ? " is not a whole number" : " is not a number");
        return false;
      }
    }
  } while (in.at(',') && in.expect(',', ""));
  if (!in.expect('}', "after the last value")) return false;
  if (!in.atEnd()) return in.fail("text after the object: " + quoteToken(in.rest()));
  for (std::size_t which = 0; which < kKeys; ++which) {
    // The bit is set ahead of the skip below, so a newer measure is recorded when given and not
    // missed when absent. A line with the classic six gives 0x3F, one with all twelve 0xFFF.
    if (which < kRuleValues && seen[which]) rule.present |= 1u << which;
    // The later six measures are in newer files only.
    if (which >= kClassicRuleValues && which < kRuleValues) continue;
    if (!seen[which]) return in.fail("no key " + std::string(keyName(which)));
  }
  return true;
}
