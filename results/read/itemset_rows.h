// The csv and jsonl forms of an itemset file (results/output_format.h), one
// row parsed at a time for results/read/itemset_lines.h:
//
//   csv    items,size,support,relativeSupport         the header, on line 1
//          "'=cmd milk",2,2480,0.248                  a row an itemset
//   jsonl  {"items":["=cmd","milk"],"size":2,"support":2480,"relativeSupport":0.248}
//
// The items cell is an item list (results/formatting.h), its spreadsheet
// guard dropped unless the file is read raw; the jsonl keys are exactly
// these four, in any order, items numbers or strings.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mining/reported_itemsets.h"
#include "results/read/item_list.h"
#include "results/read/read_form.h"

namespace apriori::results {

// One row as written, before it is judged against itself.
struct ItemsetRow {
  std::vector<int> items;
  std::int64_t support = 0;
  std::int64_t size = 0;
  double relativeSupport = 0;
};

class ItemsetRows {
 public:
  enum class Outcome {
    row,      // `row` filled
    unknown,  // a well-formed row with an item of no transaction (the reason in `problem`)
    malformed
  };

  ItemsetRows(const ReadForm& form, const data::ItemLabels* labels)
      : format_(form.format), names_(form.names), items_(labels) {}

  // A line that is not blank, not the csv header.
  Outcome parse(std::string_view line, ItemsetRow& row, std::string& problem);

  static constexpr std::string_view kCsvHeader = "items,size,support,relativeSupport";

 private:
  Outcome csv(std::string_view line, ItemsetRow& row, std::string& problem);
  Outcome json(std::string_view line, ItemsetRow& row, std::string& problem);

  OutputFormat format_;
  CsvNames names_;
  ItemListReader items_;
  std::vector<std::string> fields_;
  std::string scratch_;
};

// "" when the row agrees with itself: its size is the number of its items
// and its relative support is support / `transactions` (to a relative
// 1e-12, not compared when `transactions` is below 1); else the problem,
// naming the itemset as `shown` shows it.
std::string rowMismatch(const ItemsetRow& row, std::int64_t transactions,
                        const mining::ReportedItemsets& shown);

}  // namespace apriori::results
