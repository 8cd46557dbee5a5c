// The tokenizer's fast paths against plain definitions: blanks found 64 bytes
// at a time must split exactly where a byte-by-byte split does (windows cut
// tokens, CR LF pairs and runs of blanks anywhere), a short number read in
// one word must equal its digits read one by one, and a position must count
// bytes the same across window edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/formats/eight_digits.h"
#include "data/formats/transaction_formats.h"
#include "tests/data/formats/formats_test_support.h"

using namespace apriori::data;

namespace {

using formats::Format;
using formats::FormatOptions;
using formats::LoadedTransactions;
using formats_test::Rows;

// Lines split at LF, CR and CR LF (a line end at the very end starts no line).
std::vector<std::string> plainLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

// What the names format means, byte by byte: each line's fields, trimmed of
// blanks when separated, empty ones skipped, repeats once, in byte order.
Rows plainNames(const std::string& text, char separator) {
  Rows rows;
  for (const std::string& line : plainLines(text)) {
    std::vector<std::string> names;
    std::string field;
    const auto flush = [&] {
      if (separator != 0) {
        const auto first = field.find_first_not_of(" \t");
        field = first == std::string::npos
                    ? std::string()
                    : field.substr(first, field.find_last_not_of(" \t") - first + 1);
      }
      if (!field.empty()) names.push_back(field);
      field.clear();
    };
    for (const char c : line) {
      const bool splits = separator == 0 ? (c == ' ' || c == '\t') : c == separator;
      if (splits) {
        flush();
      } else {
        field += c;
      }
    }
    flush();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    rows.push_back(names);
  }
  return rows;
}

TEST(Tokenizer, SplitsRandomBytesExactlyLikeAPlainSplit) {
  // Few distinct bytes, so that runs, pairs and repeats are common; \v, \x01
  // and the high bytes are parts of names, not separators.
  const std::string alphabet = std::string("ab0  \t\t\n\r\r\v\x01\x80\xff,", 16);
  std::mt19937 random(64);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = random() % 400;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    for (const char separator : {'\0', ','}) {
      const FormatOptions options{Format::names, separator, false};
      const LoadedTransactions loaded = formats::parseTransactions(text, "t", options);
      ASSERT_TRUE(loaded.ok()) << loaded.error;
      ASSERT_EQ(formats_test::labelledRows(loaded), plainNames(text, separator))
          << testing::PrintToString(text) << " separator " << int{separator};
      // The same through reads of a few bytes into a small, growing buffer.
      formats_test::TrickleSource source(text, 1 + random() % 9);
      formats::LineBlocks blocks(source, 1 + random() % 70);
      ASSERT_EQ(formats_test::labelledRows(formats::readTransactions(blocks, "t", options)),
                formats_test::labelledRows(loaded))
          << testing::PrintToString(text);
    }
  }
}

// A long run of zeros is the number 0 whatever its length, so the stray token
// after it shows where the tokenizer thinks every byte stands, wherever the
// windows cut the line and its CR LF.
TEST(Tokenizer, CountsColumnsAndLinesAcrossWindowEdges) {
  for (std::size_t length = 1; length < 200; ++length) {
    const std::string zeros(length, '0');
    const std::string first = "5 " + zeros + " x\n";
    EXPECT_EQ(formats::parseTransactions(first, "t", {}).error,
              "t:1:" + std::to_string(length + 4) +
                  ": 'x' is not an item number; for item names use --format names");
    const std::string second = std::string(length, ' ') + "\r\n" + zeros + "\tx";
    EXPECT_EQ(formats::parseTransactions(second, "t", {}).error,
              "t:2:" + std::to_string(length + 2) +
                  ": 'x' is not an item number; for item names use --format names");
    const LoadedTransactions good =
        formats::parseTransactions(first.substr(0, length + 2), "t", {});
    ASSERT_TRUE(good.ok()) << good.error;
    EXPECT_EQ(formats_test::labelsOf(good.labels), (formats_test::Labels{"0", "5"}));
  }
}

// The digits of `text` one by one, or nothing when a byte is not a digit.
std::optional<std::uint64_t> plainDigits(const std::string& text) {
  std::uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

void expectEightDigits(const std::string& token, const std::string& after) {
  const std::string bytes = token + after;
  std::uint64_t number = 0;
  const bool digits = formats::detail::eightDigits(bytes.data(), token.size(), number);
  const std::optional<std::uint64_t> expected = plainDigits(token);
  ASSERT_EQ(digits, expected.has_value()) << testing::PrintToString(bytes) << " " << token.size();
  if (expected) {
    ASSERT_EQ(number, *expected) << token;
  }
}

TEST(EightDigits, EqualsDigitByDigitForEveryShortToken) {
  // The bytes around each edge of the test: below and above '0' and '9', and
  // where adding 0x46 or taking 0x30 away would carry or wrap.
  const std::string edges = std::string("0189/:\x00\x7f\x80\xb9\xba\xff", 12);
  std::mt19937 random(8);
  const auto trailing = [&] {
    std::string after;
    for (int i = 0; i < 8; ++i) after += static_cast<char>(random());
    return after;
  };
  std::string token;
  // Every token of up to four of these bytes, each with random bytes after it.
  const std::function<void(std::size_t)> every = [&](std::size_t left) {
    if (!token.empty()) expectEightDigits(token, trailing());
    if (left == 0) return;
    for (const char c : edges) {
      token.push_back(c);
      every(left - 1);
      token.pop_back();
    }
  };
  every(4);
  // Random tokens of five to eight bytes, mostly digits.
  for (int round = 0; round < 200000; ++round) {
    std::string longer;
    const std::size_t size = 5 + random() % 4;
    for (std::size_t i = 0; i < size; ++i) {
      longer += random() % 16 == 0 ? edges[random() % edges.size()]
                                   : static_cast<char>('0' + random() % 10);
    }
    expectEightDigits(longer, trailing());
  }
  expectEightDigits("99999999", "99999999");
  expectEightDigits("00000000", "");
  expectEightDigits("1", std::string(7, '\0'));
}

}  // namespace
