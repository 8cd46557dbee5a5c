/*
 * Cuts a line into fields in one pass from left to right, refilling the caller's vector; an empty
 * line gives one empty field and "a," gives two.
 */
#include "results/read/csv_fields.h"

namespace apriori::results {

bool splitCsv(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t pos = 0;
  for (;;) {
    std::string& field = fields.emplace_back();
    if (pos < line.size() && line[pos] == '"') {
      for (++pos;; ++pos) {
        if (pos >= line.size()) return false;
        if (line[pos] != '"') {
          field += line[pos];
        } else if (pos + 1 < line.size() && line[pos + 1] == '"') {
          // A doubled quote stands for one, so "a""b" in the line gives a"b; the extra step passes
          // the second quote.
          field += '"';
          ++pos;
        } else {
          ++pos;
          break;
        }
      }
      if (pos < line.size() && line[pos] != ',') return false;
    } else {
      const std::size_t comma = line.find(',', pos);
      field.assign(
          line.substr(pos, comma == std::string_view::npos ? line.size() - pos : comma - pos));
      pos = comma == std::string_view::npos ? line.size() : comma;
    }
    if (pos >= line.size()) return true;
    ++pos;  // the comma
  }
}

}  // namespace apriori::results
