/*
 * Formats mined rules as text, csv or jsonl lines and writes them through a buffer. add() computes
 * the measures and builds a line from items() and measure(), which hold what differs between the
 * formats. Lines gather in buffer_ until flush() passes them to the file, and finish() has to come
 * last, as it writes the rest and commits. A failed write is remembered in failed_ and makes later
 * calls of add() return at once.
 */
#include "results/rule_writer.h"

#include <charconv>
#include <cmath>

#include "data/output_file.h"
#include "results/formatting.h"
#include "results/rule_columns.h"

namespace apriori::results {

namespace {

// 64 KiB. It is tested after a whole line was added, so the buffer can grow past it by part of a
// line.
constexpr std::size_t kFlushBytes = std::size_t{64} << 10;

// Six significant digits, the shortest form of that: what a reader of the
// text format needs, and what its checker compares at that precision.
void appendReadable(std::string& out, double value) {
  if (!std::isfinite(value)) {
    appendDouble(out, value);
    return;
  }
  char text[kDoubleChars];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  if (error != std::errc()) {
    appendDouble(out, value);
    return;
  }
  out.append(text, end);
}

}  // namespace

RuleWriter::RuleWriter(const data::ItemLabels& labels, OutputFormat format,
                       std::int64_t transactions, data::OutputFile& file, CsvNames names,
                       bool allMeasures)
    : labels_(labels),
      format_(format),
      names_(names),
      allMeasures_(allMeasures || format != OutputFormat::text),
      transactions_(transactions),
      file_(file) {
  if (format_ == OutputFormat::csv) {
    buffer_ += kRuleCsvHeader;
    buffer_ += '\n';
  }
}

void RuleWriter::items(std::span<const int> list) {
  switch (format_) {
    case OutputFormat::text:
      appendRuleSide(buffer_, list, labels_);
      break;
    case OutputFormat::csv:
      appendCsvItemCell(buffer_, list, labels_, names_);
      break;
    case OutputFormat::jsonl:
      buffer_ += '[';
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) buffer_ += ',';
        const std::string_view label = labels_.label(list[i]);
        // Numeric labels go out as bare JSON numbers, others as quoted and escaped strings.
        if (labels_.numeric()) {
          buffer_ += label;
        } else {
          appendJsonString(buffer_, label);
        }
      }
      buffer_ += ']';
      break;
  }
}

// Starts with its own separator, so it can only follow the support. The csv case leaves the name
// out, which means that the order of the calls in add() is what ties a value to its column.
void RuleWriter::measure(const char* name, double value) {
  switch (format_) {
    case OutputFormat::text:
      buffer_ += ", ";
      buffer_ += name;
      buffer_ += ' ';
      appendReadable(buffer_, value);
      break;
    case OutputFormat::csv:
      buffer_ += ',';
      appendDouble(buffer_, value);
      break;
    case OutputFormat::jsonl:
      buffer_ += ",\"";
      buffer_ += name;
      buffer_ += "\":";
      appendJsonNumber(buffer_, value);
      break;
  }
}

bool RuleWriter::add(const mining::Rule& rule) {
  if (failed_) return false;
  const mining::RuleMeasures m = mining::measuresOf(rule, transactions_);
  // What stands before each side and before the support in each format.
  struct Punctuation {
    const char* start;
    const char* arrow;
    const char* support;
  };
  static constexpr Punctuation kText{"", " -> ", " (support "};
  static constexpr Punctuation kCsv{"", ",", ","};
  static constexpr Punctuation kJsonl{"{\"antecedent\":", ",\"consequent\":", ",\"support\":"};
  const bool text = format_ == OutputFormat::text;
  const Punctuation& p = text ? kText : format_ == OutputFormat::csv ? kCsv : kJsonl;
  buffer_ += p.start;
  items(rule.antecedent);
  buffer_ += p.arrow;
  items(rule.consequent);
  buffer_ += p.support;
  appendInteger(buffer_, rule.support);
  // The text form leaves this measure out even when all are asked for. The calls from here on keep
  // the column order of kRuleCsvHeader, and moving one would shift csv values under the wrong
  // name.
  if (!text) measure("relativeSupport", m.relativeSupport);
  measure("confidence", m.confidence);
  measure("lift", m.lift);
  measure("leverage", m.leverage);
  measure("conviction", m.conviction);
  measure("zhang", m.zhang);
  if (allMeasures_) {
    measure("antecedentSupport", m.antecedentSupport);
    measure("consequentSupport", m.consequentSupport);
    measure("representativity", m.representativity);
    measure("jaccard", m.jaccard);
    measure("certainty", m.certainty);
    measure("kulczynski", m.kulczynski);
  }
  buffer_ += format_ == OutputFormat::text ? ")\n" : format_ == OutputFormat::jsonl ? "}\n" : "\n";
  ++rules_;
  if (buffer_.size() >= kFlushBytes) return flush();
  return true;
}

bool RuleWriter::flush() {
  if (!failed_ && !buffer_.empty() && !file_.write(buffer_)) failed_ = true;
  // Emptied after a failure too, so the memory does not grow with data that cannot be written.
  buffer_.clear();
  return !failed_;
}

bool RuleWriter::finish(std::string& error) {
  // Also brings out the csv header when no rule was added, as the constructor only put it in the
  // buffer.
  flush();
  if (file_.commit(error)) return true;
  if (error.empty()) error = "cannot write the rules";
  return false;
}

}  // namespace apriori::results
