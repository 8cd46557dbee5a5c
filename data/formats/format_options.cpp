/*
 * Keeps the names of the formats in one table that serves lookup both ways and the list for
 * messages, and checks that the options suit the chosen format.
 */
#include "data/formats/format_options.h"

#include <array>

namespace apriori::data::formats {
namespace {

// A Format without an entry here could not be chosen by name and would show as "unknown";
// formatNames() prints them in this order.
constexpr std::array<std::pair<std::string_view, Format>, 4> kNames{{
    {"numbers", Format::numbers},
    {"names", Format::names},
    {"onehot", Format::onehot},
    {"tid-item", Format::tidItem},
}};

}  // namespace

std::optional<Format> formatByName(std::string_view name) {
  for (const auto& [known, format] : kNames) {
    if (known == name) return format;
  }
  return std::nullopt;
}

std::string_view formatName(Format format) {
  for (const auto& [known, value] : kNames) {
    if (value == format) return known;
  }
  return "unknown";
}

std::string formatNames() {
  std::string names;
  // The comma goes before each name but the first, so none trails.
  for (const auto& entry : kNames) names += (names.empty() ? "" : ", ") + std::string(entry.first);
  return names;
}

// Only the first conflict is reported: a double quote separator with onehot and header set gives
// the separator message.
std::string checkOptions(const FormatOptions& options) {
  const char separator = options.separator;
  if (separator == '\n' || separator == '\r') {
    return "--separator cannot be a line end";
  }
  // A quote opens a quoted field in the formats that read CSV quoting.
  if (separator == '"' && (options.format == Format::onehot || options.format == Format::tidItem)) {
    return "--separator cannot be a double quote with --format " +
           std::string(formatName(options.format)) + " (it quotes names)";
  }
  if (options.header && options.format != Format::tidItem) {
    return "--header applies to --format tid-item only (a onehot file always has one)";
  }
  return {};
}

}  // namespace apriori::data::formats
