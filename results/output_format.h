// The forms in which itemsets (and the counts of --count) are written.
//
//   text   1 3 5 (2480)                                  one itemset a line
//   csv    items,size,support,relativeSupport            a header, then one row an itemset
//          1 3 5,3,2480,0.248
//   jsonl  {"items":[1,3,5],"size":3,"support":2480,"relativeSupport":0.248}
//
// How names are quoted in each is described in results/formatting.h.
#pragma once

#include <optional>
#include <string_view>

namespace apriori::results {

enum class OutputFormat { text, csv, jsonl };

// "text", "csv" or "jsonl"; nothing for any other name.
std::optional<OutputFormat> parseOutputFormat(std::string_view name);
std::string_view outputFormatName(OutputFormat format);
// For messages and help texts.
inline constexpr std::string_view kOutputFormatNames = "text, csv, jsonl";

}  // namespace apriori::results
