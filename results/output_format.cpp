/*
 * Maps each output form to its name and back; matching is exact and case-sensitive, so "CSV" or an
 * empty name yields nothing, and text is the fallback name.
 */
#include "results/output_format.h"

namespace apriori::results {

std::optional<OutputFormat> parseOutputFormat(std::string_view name) {
  if (name == "text") return OutputFormat::text;
  if (name == "csv") return OutputFormat::csv;
  if (name == "jsonl") return OutputFormat::jsonl;
  return std::nullopt;
}

std::string_view outputFormatName(OutputFormat format) {
  switch (format) {
    case OutputFormat::csv:
      return "csv";
    case OutputFormat::jsonl:
      return "jsonl";
    case OutputFormat::text:
      break;
  }
  return "text";
}

}  // namespace apriori::results
