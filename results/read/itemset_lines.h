// The itemset file's lines (results/read/itemset_file.h): bytes in any chunks
// are cut into lines (LF, CRLF or a lone CR, a CRLF may straddle two chunks),
// each line parsed in the form given (text here, csv and jsonl rows in
// results/read/itemset_rows.h) and its itemset filed in a ReportedItemsets. A
// line is held whole only up to the form's longest line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "mining/reported_itemsets.h"
#include "results/read/read_form.h"

namespace apriori::results {

class ItemsetLines {
 public:
  // `name` labels messages; both must outlive this object.
  ItemsetLines(const std::string& name, mining::ReportedItemsets& out, const ReadForm& form = {});
  ~ItemsetLines();
  ItemsetLines(const ItemsetLines&) = delete;
  ItemsetLines& operator=(const ItemsetLines&) = delete;

  // False once the input is refused; error() then says why, naming the
  // file and the line.
  bool feed(std::string_view bytes);
  // The last line, when the input does not end with a line end.
  bool finish();
  const std::string& error() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace apriori::results
