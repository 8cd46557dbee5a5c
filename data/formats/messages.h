// How the format readers show what they refuse: every message is one line
// that starts with the input's name and, where it applies, the line and
// column, and shows the offending text safely (a file may hold any bytes, a
// terminal must not receive them raw).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "data/formats/tokenizer.h"

namespace apriori::data::formats {

// Tokens longer than this many bytes are cut in messages.
inline constexpr std::size_t kShownBytes = 40;

// `text` in single quotes: control bytes, DEL, a backslash and bytes that are
// not well-formed UTF-8 as escapes (\t, \x01, \\ ...), cut after kShownBytes
// bytes with "...".
std::string showToken(std::string_view text);

// `text` with the escapes of showToken, without quotes, cut after `limit`
// bytes with "...": for other readers' messages, which quote in their own way.
std::string escapeShown(std::string_view text, std::size_t limit);

// The input's name with control bytes escaped, so that a message stays one
// line whatever the path holds; a plain name is returned as it is.
std::string showName(std::string_view name);

// For a token that is not an item number, made of fields between copies of
// one separator byte ('1;2', 'a:b:c'): "; for names separated by ';' use
// --format names --separator ';'" (and --format onehot where the byte can
// separate CSV cells). Empty when the token holds no such byte, or several
// kinds of them; '.', '-', '_' and quotes are taken as part of a name or
// number (1.5, -1, toilet-paper), not as separators.
std::string separatorHint(std::string_view token);

// "NAME:LINE:COLUMN: " for the start of a message.
std::string located(const std::string& name, Position at);

}  // namespace apriori::data::formats
