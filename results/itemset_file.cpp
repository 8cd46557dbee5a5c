/*
 * Writes itemsets as lines such as "1 3 5 (2480)" and reads such lines back. writeItemsets fills
 * one buffer and hands it to a sink in chunks; formatItemsets is the same with a string as the
 * sink. Reading is a chain: loadItemsetFile opens a path, readItemsetFile takes in the whole
 * stream, parseItemsets splits it into lines, and parseLine and parseNumber check each line that
 * is not blank. The first malformed line ends the reading, and the result then carries a message
 * in place of the itemsets.
 */
#include "results/itemset_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>

namespace {

// The fill at which the buffer goes to the sink; the buffer is 4096 bytes larger, so that usual
// lines can run past this mark.
constexpr std::size_t kChunk = std::size_t{64} << 10;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A token for a message: at most 24 characters, unprintable bytes as '?'.
std::string quote(std::string_view token) {
  std::string text = "\"";
  for (std::size_t i = 0; i < token.size() && i < 24; ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    text += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  if (token.size() > 24) text += "...";
  return text + '"';
}

// A whole number from 0 to INT_MAX, or the reason it is not one. `what` is
// "item" or "support".
std::optional<std::string> parseNumber(std::string_view token, const char* what, int& value) {
  // A lone "-" is left to the next test, which calls it not a whole number. "-0" counts as
  // negative.
  if (token.size() > 1 && token[0] == '-' && std::all_of(token.begin() + 1, token.end(), isDigit)) {
    return std::string("negative ") + what + " " + quote(token);
  }
  if (token.empty() || !std::all_of(token.begin(), token.end(), isDigit)) {
    return std::string(what) + " " + quote(token) + " is not a whole number";
  }
  std::int64_t number = 0;
  for (char c : token) {
    number = number * 10 + (c - '0');
    // Checked after each digit, so number never exceeds INT_MAX * 10 + 9 and a token of any length
    // cannot overflow the int64. Leading zeros are accepted: "007" is 7.
    if (number > INT_MAX) {
      return std::string(what) + " " + quote(token) + " is beyond the largest allowed, " +
             std::to_string(INT_MAX);
    }
  }
  value = static_cast<int>(number);
  return std::nullopt;
}

// Parses one line that is not blank; the reason when it is malformed.
std::optional<std::string> parseLine(std::string_view line, ReportedItemset& out) {
  // The first parenthesis splits the line: in "1 3 5 (2480)" it is at 6, items are read from 0 to
  // 5 and the support from 7. No blank is needed before it.
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) {
    return "no support in parentheses after the items (expected a line such as \"1 3 5 (2480)\")";
  }
  std::size_t pos = 0;
  while (pos < open) {
    if (isBlank(line[pos])) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < open && !isBlank(line[end])) ++end;
    int item = 0;
    if (auto error = parseNumber(line.substr(pos, end - pos), "item", item)) return error;
    // Items are kept in the order of the line, repeats included; neither is checked here.
    out.items.push_back(item);
    pos = end;
  }
  pos = open + 1;
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  // Also stops at the closing parenthesis, so "2480)" yields the token 2480 and leaves the ")" for
  // the test below.
  std::size_t end = pos;
  while (end < line.size() && !isBlank(line[end]) && line[end] != ')') ++end;
  if (end == pos) {
    return end < line.size() && line[end] == ')' ? "no support between the parentheses"
                                                 : "no support after \"(\"";
  }
  int support = 0;
  if (auto error = parseNumber(line.substr(pos, end - pos), "support", support)) return error;
  out.support = support;
  pos = end;
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  if (pos == line.size()) return "no \")\" after the support";
  // Reached when a second word follows the support: "(2480 7)" is reported as unexpected "7)".
  if (line[pos] != ')') {
    return "unexpected " + quote(line.substr(pos)) + " after the support inside the parentheses";
  }
  ++pos;
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  if (pos < line.size()) {
    return "unexpected " + quote(line.substr(pos)) + " after the support";
  }
  return std::nullopt;
}

}  // namespace

bool writeItemsets(const FrequentItemsets& result, const ItemsetSink& sink) {
  // Numbers go straight into the chunk; a line needs at most 11 characters
  // an item and 24 for the support and its parentheses.
  std::string buffer(kChunk + 4096, '\0');
  std::size_t used = 0;
  for (const FrequentLevel& level : result.levels) {
    // Guards the division by size below.
    if (level.size <= 0) continue;
    const auto size = static_cast<std::size_t>(level.size);
    // Never reads beyond the items a level holds, whatever its supports say.
    const std::size_t count = std::min(level.count(), level.items.size() / size);
    // 11 characters fit -2147483648 and the twelfth is the blank. The support takes at most 20,
    // and two parentheses and the line end make 23 of the 24.
    const std::size_t need = size * 12 + 24;
    const int* items = level.items.data();
    for (std::size_t i = 0; i < count; ++i) {
      // Room is made before the line is written, as nothing below checks the bound. With less than
      // kChunk in use this is first met at 340 items a line, which need 4104 bytes.
      if (used + need > buffer.size()) {
        if (used > 0 && !sink(std::string_view(buffer.data(), used))) return false;
        used = 0;
        // Only for lines of 5801 items or more. The old contents need not survive, as used is 0 by
        // now.
        if (need > buffer.size()) buffer.resize(need);
      }
      char* out = buffer.data() + used;
      for (std::size_t j = 0; j < size; ++j) {
        out = std::to_chars(out, out + 12, items[i * size + j]).ptr;
        *out++ = ' ';
      }
      *out++ = '(';
      out = std::to_chars(out, out + 21, level.supports[i]).ptr;
      *out++ = ')';
      *out++ = '\n';
      used = static_cast<std::size_t>(out - buffer.data());
      if (used >= kChunk) {
        // A sink that returns false stops the writing at once, and the caller gets false. The view
        // is valid only during the call, since the buffer is filled again from the start.
        if (!sink(std::string_view(buffer.data(), used))) return false;
        used = 0;
      }
    }
  }
  // The last chunk is seldom full. With nothing written the sink is not called, and the result is
  // true.
  return used == 0 || sink(std::string_view(buffer.data(), used));
}

std::string formatItemsets(const FrequentItemsets& result) {
  std::string text;
  // The result can be ignored because this sink never refuses a chunk.
  writeItemsets(result, [&text](std::string_view chunk) {
    text.append(chunk);
    return true;
  });
  return text;
}

ItemsetFileRead parseItemsets(std::string_view text, const std::string& name) {
  std::vector<ReportedItemset> itemsets;
  std::int64_t lineNumber = 0;
  // A byte order mark, as some Windows tools write, is not part of the first line.
  std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (pos < text.size()) {
    // Blank lines are counted too, so that the number in a message matches what an editor shows.
    ++lineNumber;
    std::size_t end = text.find_first_of("\r\n", pos);
    // A last line without a line end is still parsed; pos then lands one beyond the text and the
    // loop ends.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    // CRLF is one line end; a lone CR or LF is one too.
    pos = end +
          (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
               ? 2
               : 1);
    if (std::all_of(line.begin(), line.end(), isBlank)) continue;
    ReportedItemset itemset;
    itemset.line = lineNumber;
    if (auto error = parseLine(line, itemset)) {
      // The itemsets read so far are dropped, so a caller never gets part of a file as if it were
      // whole.
      return {std::nullopt, name + ", line " + std::to_string(lineNumber) + ": " + *error};
    }
    itemsets.push_back(std::move(itemset));
  }
  return {std::move(itemsets), {}};
}

ItemsetFileRead readItemsetFile(std::istream& in, const std::string& name) {
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return {std::nullopt, name + ": cannot read the file"};
  return parseItemsets(text, name);
}

ItemsetFileRead loadItemsetFile(const std::string& path) {
  std::error_code code;
  // Asked first because on some systems a folder can be opened like a file and fails only when
  // read. With the error code overload a missing path does not throw but goes on to the open
  // below, which reports it.
  if (std::filesystem::is_directory(path, code)) {
    return {std::nullopt, path + ": is a folder, not an itemset file"};
  }
  // Binary keeps CR and LF as they are in the file; parseItemsets handles each kind of line end
  // itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, path + ": cannot open the file: " + std::strerror(errno)};
  return readItemsetFile(in, path);
}
