/*
 * Turns one csv or jsonl line into an ItemsetRow, and checks a finished row against itself.
 * parse() picks the form; both forms hand the items to the same ItemListReader and convert numbers
 * with the same two helpers. An unknown item does not end the parsing: the rest of the line is
 * still checked, and a malformed part outweighs it. rowMismatch() is a separate step for rows
 * already filled, comparing the size with the items and the relative support with the support.
 */
#include "results/read/itemset_rows.h"

#include <charconv>

#include "results/read/csv_fields.h"
#include "results/read/json_line.h"

namespace apriori::results {

namespace {

// The token must be used up to its end: "2480x" and "2.0" stop early and are refused, as are "-1"
// and a number too large for 64 bits. `value` may be changed even on refusal.
bool wholeNumberOf(std::string_view token, std::int64_t& value) {
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  return error == std::errc() && end == token.data() + token.size() && value >= 0;
}

// from_chars also takes "inf" and "nan"; the isfinite test refuses them.
bool numberOf(std::string_view token, double& value) {
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  return error == std::errc() && end == token.data() + token.size() && std::isfinite(value);
}

// The order matters: json() uses the index here as the key's number, 0 for the items, 1 and 2 for
// whole numbers, 3 for the fraction.
constexpr std::string_view kKeys[] = {"items", "size", "support", "relativeSupport"};

}  // namespace

ItemsetRows::Outcome ItemsetRows::parse(std::string_view line, ItemsetRow& row,
                                        std::string& problem) {
  // The caller may reuse one row. Its numbers are not reset, so they hold for this line only when
  // the outcome is `row` or `unknown`.
  row.items.clear();
  // JsonLine keeps the first problem it finds, so text left from an earlier line would hide the
  // new one.
  problem.clear();
  return format_ == OutputFormat::jsonl ? json(line, row, problem) : csv(line, row, problem);
}

ItemsetRows::Outcome ItemsetRows::csv(std::string_view line, ItemsetRow& row,
                                      std::string& problem) {
  if (!splitCsv(line, fields_)) {
    problem = "a quoted field is not closed, or text follows its closing quote";
    return Outcome::malformed;
  }
  if (fields_.size() != 4) {
    problem = std::to_string(fields_.size()) + " fields; an itemset row has 4 (" +
              std::string(kCsvHeader) + ")";
    return Outcome::malformed;
  }
  // An unknown item leaves its reason in `problem`, which stays there unless a number below turns
  // out malformed.
  const ItemListReader::Result items = items_.cell(fields_[0], names_, row.items, problem);
  if (items == ItemListReader::Result::malformed) return Outcome::malformed;
  std::string numbers;  // a malformed number outweighs an unknown item
  // The chain stops at the first bad number, so one message names one field.
  if (!wholeNumberOf(fields_[1], row.size)) {
    numbers = "size " + quoteToken(fields_[1]) + " is not a whole number";
  } else if (!wholeNumberOf(fields_[2], row.support)) {
    numbers = "support " + quoteToken(fields_[2]) + " is not a whole number";
  } else if (!numberOf(fields_[3], row.relativeSupport)) {
    numbers = "relativeSupport " + quoteToken(fields_[3]) + " is not a number";
  }
  if (!numbers.empty()) {
    problem = std::move(numbers);
    return Outcome::malformed;
  }
  return items == ItemListReader::Result::ok ? Outcome::row : Outcome::unknown;
}

ItemsetRows::Outcome ItemsetRows::json(std::string_view line, ItemsetRow& row,
                                       std::string& problem) {
  JsonLine in(line, "itemset", problem);
  std::string key;
  std::string unknown;
  // One flag a key, by its index in kKeys: it catches a key given twice, and at the end a key left
  // out.
  bool seen[4] = {};
  const auto bad = [&](const std::string& why) {
    in.fail(why);
    return Outcome::malformed;
  };
  if (!in.expect('{', "at the start of the line")) return Outcome::malformed;
  // Told apart here because the loop below starts by demanding a key.
  if (in.at('}')) return bad("an empty object");
  do {
    if (!in.string(key)) return Outcome::malformed;
    std::size_t which = 0;
    while (which < 4 && kKeys[which] != key) ++which;
    if (which == 4) return bad("unknown key " + quoteToken(key));
    if (seen[which]) return bad("the key " + key + " twice");
    seen[which] = true;
    if (!in.expect(':', "after a key")) return Outcome::malformed;
    if (which == 0) {
      if (!in.expect('[', "(the items)")) return Outcome::malformed;
      if (!in.at(']')) {
        do {
          std::string_view token;
          // Whether the item stood in quotes is passed on, so that the string "12" and the number
          // 12 can be told apart.
          const bool named = in.at('"');
          if (named) {
            if (!in.string(scratch_)) return Outcome::malformed;
            // A view into scratch_, good only until the next string is read into it; the item is
            // added before that.
            token = scratch_;
          } else if (!in.number(token)) {
            return Outcome::malformed;
          }
          std::string why;
          const ItemListReader::Result item = items_.add(token, row.items, why, named);
          if (item == ItemListReader::Result::malformed) {
            problem = why;
            return Outcome::malformed;
          }
          // Only the first unknown item is kept, and reading goes on, since a malformed part later
          // in the line decides the outcome.
          if (item == ItemListReader::Result::unknown && unknown.empty()) unknown = why;
        } while (in.at(',') && in.expect(',', ""));
      }
      if (!in.expect(']', "after the items")) return Outcome::malformed;
      // In a do-while this jumps to the condition, so the comma before the next key is still
      // looked for.
      continue;
    }
    std::string_view token;
    if (!in.number(token)) return bad("the " + key + " is not a number");
    const bool parsed = which == 1   ? wholeNumberOf(token, row.size)
                        : which == 2 ? wholeNumberOf(token, row.support)
                                     : numberOf(token, row.relativeSupport);
    if (!parsed) {
      problem = key + " " + quoteToken(token) +
                (which == 3 ? " is not a number" : " is not a whole number");
      return Outcome::malformed;
    }
  } while (in.at(',') && in.expect(',', ""));
  if (!in.expect('}', "after the last value")) return Outcome::malformed;
  if (!in.atEnd()) {
    return bad("text after the object: " + quoteToken(in.rest()));
  }
  // With repeats refused above, passing this means each key came exactly once.
  for (std::size_t which = 0; which < 4; ++which) {
    if (!seen[which]) return bad("no key " + std::string(kKeys[which]));
  }
  if (unknown.empty()) return Outcome::row;
  problem = std::move(unknown);
  return Outcome::unknown;
}

std::string rowMismatch(const ItemsetRow& row, std::int64_t transactions,
                        const mining::ReportedItemsets& shown) {
  const auto size = static_cast<std::int64_t>(row.items.size());
  if (row.size != size) {
    return "wrong size: " + shown.show(row.items) + " has " + mining::showCount(size, "item") +
           ", the row says " + std::to_string(row.size);
  }
  // Without a transaction count there is nothing to divide by, and only the size is checked.
  if (transactions < 1) return {};
  const double exact = static_cast<double>(row.support) / static_cast<double>(transactions);
  const double written = row.relativeSupport;
  // The tolerance scales with the value: 2480 of 10000 gives 0.248, so a written value may differ
  // by about 2.5e-13. For support 0 it is zero, and only 0 passes.
  if (written == exact || std::fabs(written - exact) <= 1e-12 * exact) return {};
  std::string why = "wrong relative support: " + shown.show(row.items) + " with support " +
                    std::to_string(row.support) + " of " +
                    mining::showCount(transactions, "transaction") + " has ";
  appendDouble(why, exact);
  why += ", the row says ";
  appendDouble(why, written);
  return why;
}

}  // namespace apriori::results
