/*
 * Turns --format, --separator and --header into the options the transaction readers take.
 * addInputFormatOptions binds the options to an InputFormatArguments, the parser fills it, and
 * readInputFormatOptions then checks the texts and converts them. The accepted names come from the
 * formats' registry, while their meanings are worded here.
 */
#include "tools/cli/format_options.h"

#include "tools/cli/number_text.h"

namespace apriori::tools::cli {
namespace {

// A format added to the registry needs a case here too, or the help shows its name with nothing in
// the brackets.
std::string_view formatMeaning(data::formats::Format format) {
  switch (format) {
    case data::formats::Format::numbers:
      return "blank-separated item numbers, the default";
    case data::formats::Format::names:
      return "any names";
    case data::formats::Format::onehot:
      return "a CSV header of names, then rows of 0/1";
    case data::formats::Format::tidItem:
      return "a transaction id and an item a line";
  }
  return "";
}

// One byte, said so: 'é' is two bytes in UTF-8 and the readers split bytes.
Refusal readSeparator(const InputFormatArguments& a, const CommandLine& line, char& separator) {
  // Without --separator the caller's separator stays as it was. The option is asked rather than
  // the text, because a separator typed as empty must be refused, not ignored.
  if (!given(a.separatorOption)) return {};
  const std::string spelling = line.spelling(*a.separatorOption);
  if (a.separator.empty()) {
    return {spelling + " needs one byte, such as , or ';' (blanks separate without it)"};
  }
  if (a.separator.size() > 1) {
    return {spelling + " " + shownText(a.separator) + ": give one byte (an ASCII character such " +
            "as , or ;), not " + std::to_string(a.separator.size()) + " bytes"};
  }
  separator = a.separator[0];
  return {};
}

}  // namespace

std::string formatChoices() {
  std::vector<std::string> parts;
  for (const std::string& name : listed(data::formats::formatNames())) {
    // The lookup is dereferenced unchecked: each name in formatNames() has to be one that
    // formatByName knows.
    parts.push_back(name + " (" + std::string(formatMeaning(*data::formats::formatByName(name))) +
                    ")");
  }
  return joined(parts, ", ");
}

// CLI11 writes into the fields of `a` while parsing, so `a` must stay in place until then.
void addInputFormatOptions(CLI::App& app, InputFormatArguments& a) {
  app.add_option("--format", a.format, "how the file gives its transactions: " + formatChoices())
      ->type_name("NAME");
  a.separatorOption =
      app.add_option("--separator", a.separator,
                     "one byte between the items (or cells, or columns) of a line instead of "
                     "blanks, e.g. , or ';' (blanks around a field are trimmed)")
          ->type_name("C");
  app.add_flag("--header", a.header,
               "tid-item only: the first line names the columns and is skipped");
}

// Fields are written as they are accepted, so after a refusal `options` may be half filled and
// should not be used.
Refusal readInputFormatOptions(const InputFormatArguments& a, const CommandLine& line,
                               data::formats::FormatOptions& options) {
  const auto format = data::formats::formatByName(a.format);
  if (!format) {
    return {"--format " + shownText(a.format) + ": unknown format; the formats are " +
            data::formats::formatNames()};
  }
  options.format = *format;
  options.header = a.header;
  if (Refusal refusal = readSeparator(a, line, options.separator)) return refusal;
  // Comes last because it judges the format, header and separator together, once all three are
  // set.
  if (const std::string refused = data::formats::checkOptions(options); !refused.empty()) {
    return {refused};
  }
  return {};
}

}  // namespace apriori::tools::cli
