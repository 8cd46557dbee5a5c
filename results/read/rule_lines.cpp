#include "results/read/rule_lines.h"

#include <charconv>
#include <limits>

#include "results/read/blanks.h"
#include "results/read/csv_fields.h"
#include "results/read/json_line.h"

namespace apriori::results {

namespace {

bool blank(std::string_view line) { return skipBlanks(line, 0) == line.size(); }

constexpr const char* kTextForm =
    " (expected a line such as \"1 3 -> 5 (support 120, confidence 0.8, lift 1.9, leverage "
    "0.0123, conviction 2.5, zhang 0.71)\")";

// The keys of a jsonl rule: the measures, then the sides and the support.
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

// The number must use up the whole token: "120" passes, while "120x", "1.5", "+5" and an empty
// token fail. "-5" parses and is then refused by its sign, so `support` may have been overwritten
// even when the result is false.
bool parseRuleSupport(std::string_view token, std::int64_t& support) {
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), support);
  return error == std::errc() && end == token.data() + token.size() && support >= 0;
}

// As with the support, nothing may follow the number. from_chars ignores the locale, takes "inf"
// and "nan", and reports a value outside the range of a double, such as "1e400", as an error.
bool parseRuleValue(std::string_view token, double& value) {
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  return error == std::errc() && end == token.data() + token.size();
}

bool RuleLines::parse(std::string_view line, std::int64_t number, ReadRule& rule,
                      std::string& problem) {
  // The caller may pass the same rule and string for line after line, so what the last line left
  // is wiped first. Clearing `problem` also matters to the result: empty with false means there
  // was nothing to read.
  problem.clear();
  rule.antecedent.clear();
  rule.consequent.clear();
  rule.support = 0;
  rule.values.fill(0);
  rule.present = 0;
  rule.line = number;
  // This stands before the blank test, so a csv file whose first line is blank is told that the
  // header is missing. The match is exact, with no blanks or reordered columns allowed.
  if (format_ == OutputFormat::csv && number == 1) {
    if (line == kRuleCsvHeader || line == kRuleCsvHeaderClassic) {
      // Rows after the full header need twelve measures, those after the classic one six.
      csvValues_ = line == kRuleCsvHeader ? kRuleValues : kClassicRuleValues;
      return false;
    }
    problem = "expected the header " + std::string(kRuleCsvHeader);
    return false;
  }
  if (blank(line)) return false;
  switch (format_) {
    case OutputFormat::text:
      if (!text(line, rule, problem)) return false;
      break;
    case OutputFormat::csv:
      if (!csv(line, rule, problem)) return false;
      break;
    case OutputFormat::jsonl:
      if (!json(line, rule, problem)) return false;
      break;
  }
  return sides(rule, problem);
}

bool RuleLines::sides(const ReadRule& rule, std::string& problem) {
  // Depends on `problem` being empty on entry, as parse() and a form parser that succeeded leave
  // it. If both sides are empty, the message about the consequent is the one that stays.
  if (rule.antecedent.empty()) problem = "no antecedent: a rule has items on both sides";
  if (rule.consequent.empty()) problem = "no consequent: a rule has items on both sides";
  return problem.empty();
}

bool RuleLines::text(std::string_view line, ReadRule& rule, std::string& problem) {
  std::size_t pos = 0;
  using Result = ItemListReader::Result;
  // The flag lets the list end at a bare "->", and `pos` is left where the reading stopped. For "1
  // 3 -> 5 (support 120, ...)" the first call gives 1 and 3, the second 5.
  if (items_.read(line, pos, true, rule.antecedent, problem) != Result::ok) return false;
  if (!line.substr(pos).starts_with("->")) {
    problem = std::string("no \"->\" between the antecedent and the consequent") + kTextForm;
    return false;
  }
  pos += 2;
  if (items_.read(line, pos, true, rule.consequent, problem) != Result::ok) return false;
  if (line.substr(pos).starts_with("->")) {
    problem = "a second \"->\" (an item named -> is written in quotes, \"->\", in the text form)";
    return false;
  }
  if (pos == line.size()) {
    problem = std::string("no measures in parentheses after the consequent") + kTextForm;
    return false;
  }
  // "(support 120, confidence 0.8, ...)" and nothing after it.
  const std::size_t close = line.find(')', pos);
  if (close == std::string_view::npos || skipBlanks(line, close + 1) != line.size()) {
    problem =
        std::string("the measures are not closed by \")\" at the end of the line") + kTextForm;
    return false;
  }
  std::string_view inside = line.substr(pos + 1, close - pos - 1);
  // Support has no slot in rule.values, so it borrows the index kRuleValues, one past the last
  // measure, here and in the tests below.
  bool seen[kRuleValues + 1] = {};  // the last: support
  while (true) {
    const std::size_t comma = inside.find(',');
    // Without a comma the count is npos and substr() takes all that is left, which makes this the
    // last pair. For " confidence 0.8" the name runs from 1 to 11 and the value from 12 to 15. A
    // name without a value gives an empty token, which the number parsers refuse; an empty pair,
    // as after a trailing comma, ends as an unknown measure.
    std::string_view pair = inside.substr(0, comma);
    const std::size_t start = skipBlanks(pair, 0);
    std::size_t middle = start;
    while (middle < pair.size() && !isBlank(pair[middle])) ++middle;
    const std::string_view name = pair.substr(start, middle - start);
    std::size_t valueEnd = pair.size();
    while (valueEnd > middle && isBlank(pair[valueEnd - 1])) --valueEnd;
    const std::size_t valueStart = skipBlanks(pair, middle);
    const std::string_view value = pair.substr(valueStart, valueEnd - valueStart);
    std::size_t which = kRuleValues;
    if (name != "support") {
      which = 0;
      while (which < kRuleValues && kRuleValueNames[which] != name) ++which;
      if (which == kRuleValues) {
        problem = "unknown measure " + quoteToken(name) + kTextForm;
        return false;
      }
    }
    // A repeated name is refused, since the second value would silently replace the first.
    if (seen[which]) {
      problem =
          std::string(which == kRuleValues ? "support" : kRuleValueNames[which]) + " given twice";
      return false;
    }
    seen[which] = true;
    const bool parsed = which == kRuleValues ? parseRuleSupport(value, rule.support)
                                             : parseRuleValue(value, rule.values[which]);
    if (!parsed) {
      problem = std::string(name) + " " + quoteToken(value) +
                (which == kRuleValues ? " is not a whole number" : " is not a number");
      return false;
    }
    if (comma == std::string_view::npos) break;
    inside.remove_prefix(comma + 1);
  }
  for (std::size_t which = 0; which < kRuleValues; ++which) {
    // Support has no bit: the loop stops before its index, and a line without it is refused below.
    if (seen[which]) rule.present |= 1u << which;
  }
  // The measures every text line has; relativeSupport and the later six only when asked.
  for (std::size_t which = 0; which <= kRuleValues; ++which) {
    // What remains required is confidence, lift, leverage, conviction, zhang and support. The last
    // test is needed because the index of support also lies above kClassicRuleValues and would be
    // skipped with the newer measures.
    if ((which == kRelativeSupport || which >= kClassicRuleValues) && which != kRuleValues)
      continue;
    if (seen[which]) continue;
    problem = "no " + std::string(which == kRuleValues ? "support" : kRuleValueNames[which]) +
              " among the measures" + kTextForm;
    return false;
  }
  return true;
}

bool RuleLines::csv(std::string_view line, ReadRule& rule, std::string& problem) {
  if (!splitCsv(line, fields_)) {
    problem = "a quoted field is not closed, or text follows its closing quote";
    return false;
  }
  // Three columns, the two sides and the support, come before the measures, so a row has 15 fields
  // under the full header and 9 under the classic one. Once this holds, the fixed indexes below
  // stay in range.
  if (fields_.size() != 3 + csvValues_) {
    const std::string_view header =
        csvValues_ == kRuleValues ? kRuleCsvHeader : kRuleCsvHeaderClassic;
    problem = std::to_string(fields_.size()) + " fields; a rule row has " +
              std::to_string(3 + csvValues_) + " (" + std::string(header) + ")";
    return false;
  }
  using Result = ItemListReader::Result;
  if (items_.cell(fields_[0], names_, rule.antecedent, problem) != Result::ok) return false;
  if (items_.cell(fields_[1], names_, rule.consequent, problem) != Result::ok) return false;
  if (!parseRuleSupport(fields_[2], rule.support)) {
    problem = "support " + quoteToken(fields_[2]) + " is not a whole number";
    return false;
  }
  for (std::size_t which = 0; which < csvValues_; ++which) {
    // The columns stand in RuleValue order, so field 3 is relativeSupport and field 8 zhang. Under
    // the classic header the last six values keep the 0 set by parse() and their bits stay clear.
    if (!parseRuleValue(fields_[3 + which], rule.values[which])) {
      problem = std::string(kRuleValueNames[which]) + " " + quoteToken(fields_[3 + which]) +
                " is not a number";
      return false;
    }
    rule.present |= 1u << which;
  }
  return true;
}

// The jsonl form: one JSON object a line with exactly the keys the writer
// gives, in any order (results/read/json_line.h reads its pieces).
bool RuleLines::json(std::string_view line, ReadRule& rule, std::string& problem) {
  JsonLine in(line, "rule", problem);
  std::string key;
  bool seen[kKeys] = {};
  if (!in.expect('{', "at the start of the line")) return false;
  if (in.at('}')) return in.fail("an empty object");
  do {
    if (!in.string(key)) return false;
    std::size_t which = 0;
    while (which < kKeys && keyName(which) != key) ++which;
    if (which == kKeys) return in.fail("unknown key " + quoteToken(key));
    // Tested before the value is read, so a second list cannot append its items to the first.
    if (seen[which]) return in.fail("the key " + key + " twice");
    seen[which] = true;
    if (!in.expect(':', "after a key")) return false;
    if (which == kAntecedent || which == kConsequent) {
      std::vector<int>& out = which == kAntecedent ? rule.antecedent : rule.consequent;
      if (!in.expect('[', "(the items of the " + key + ")")) return false;
      if (!in.at(']')) {
        do {
          std::string_view token;
          // Whether the token was quoted is passed on to add(), because the text alone no longer
          // shows it once the string is read.
          const bool named = in.at('"');
          if (named) {
            if (!in.string(scratch_)) return false;
            token = scratch_;
          } else if (!in.number(token)) {
            return false;
          }
          // add() has put its reason in `problem` by itself, so the failure is passed up
          // unchanged.
          if (items_.add(token, out, problem, named) != ItemListReader::Result::ok) return false;
        } while (in.at(',') && in.expect(',', ""));
      }
      if (!in.expect(']', "after the items of the " + key)) return false;
    } else if (which == kConviction && in.null()) {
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
    // Done for the whole object at the end, as the keys may come in any order. Keys from
    // kRuleValues on have no bit but are still required by the test below.
    if (which < kRuleValues && seen[which]) rule.present |= 1u << which;
    // The later six measures are in newer files only.
    if (which >= kClassicRuleValues && which < kRuleValues) continue;
    if (!seen[which]) return in.fail("no key " + std::string(keyName(which)));
  }
  return true;
}

}  // namespace apriori::results
