/*
 * Builds the whole count report as one string: what comes before the sizes, an entry for each size
 * with a count above zero, and what comes after. The total is summed first because jsonl opens
 * with it, while text and csv end with it. With no counts the report is still complete: "total: 0"
 * in text and {"total":0,"bySize":{}} in jsonl.
 */
#include "results/count_report.h"

#include <numeric>

#include "results/formatting.h"

namespace apriori::results {

std::string formatCountReport(const std::vector<std::uint64_t>& countsBySize, OutputFormat format) {
  // The uint64 start value sets the type the sum is kept in; a plain 0 would add up in int.
  const std::uint64_t total =
      std::accumulate(countsBySize.begin(), countsBySize.end(), std::uint64_t{0});
  // Counts go through int64 text; no count of itemsets comes near 2^63.
  const auto number = [](std::string& out, std::uint64_t value) {
    appendInteger(out, static_cast<std::int64_t>(value));
  };
  std::string text;
  if (format == OutputFormat::jsonl) {
    text = "{\"total\":";
    number(text, total);
    text += ",\"bySize\":{";
  } else if (format == OutputFormat::csv) {
    text = "size,itemsets\n";
  }
  // Not the same as k == 0, since size 1 may be skipped: counts {0, 5} give "bySize":{"2":5} with
  // no comma in front.
  bool firstSize = true;
  for (std::size_t k = 0; k < countsBySize.size(); ++k) {
    if (countsBySize[k] == 0) continue;
    const auto size = static_cast<std::int64_t>(k + 1);
    switch (format) {
      case OutputFormat::text:
        text += "size ";
        appendInteger(text, size);
        text += ": ";
        number(text, countsBySize[k]);
        text += '\n';
        break;
      case OutputFormat::csv:
        appendInteger(text, size);
        text += ',';
        number(text, countsBySize[k]);
        text += '\n';
        break;
      case OutputFormat::jsonl:
        text += firstSize ? "\"" : ",\"";
        appendInteger(text, size);
        text += "\":";
        number(text, countsBySize[k]);
        break;
    }
    firstSize = false;
  }
  switch (format) {
    case OutputFormat::text:
      text += "total: ";
      number(text, total);
      text += '\n';
      break;
    case OutputFormat::csv:
      text += "total,";
      number(text, total);
      text += '\n';
      break;
    case OutputFormat::jsonl:
      text += "}}\n";
      break;
  }
  return text;
}

}  // namespace apriori::results
