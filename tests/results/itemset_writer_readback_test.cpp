// The csv and jsonl files the writer makes, read back by Python's own csv
// and json modules: every name's bytes, size, support and relative support
// come back as written (invalid UTF-8 in JSON as the replacement character).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data/item_labels.h"
#include "data/output_file.h"
#include "results/itemset_writer.h"
#include "tests/support/test_support.h"

using namespace apriori::data;
using namespace apriori::results;

namespace {

// The first python3 on PATH.
std::string findPython() {
  // getenv returns null when PATH is unset, and a null pointer must not reach the stream. A PATH
  // that is set but empty names no folder, so nothing is found.
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / "python3";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// Prints one line an itemset: the items as hex of their bytes (or "#N" for a
// JSON number), then size, support, and whether relativeSupport equals
// support / transactions as a double.
constexpr const char* kReader = R"(import csv, json, sys
kind, path, transactions = sys.argv[1], sys.argv[2], int(sys.argv[3])

def tokens(field):
    # The item list of the text format: blank-separated, "..." with escapes.
    out, i = [], 0
    while i < len(field):
        if field[i] == ' ':
            i += 1
            continue
        if field[i] != '"':
            j = field.find(' ', i)
            j = len(field) if j < 0 else j
            out.append(field[i:j]); i = j
            continue
        i += 1; token = ''
        while field[i] != '"':
            if field[i] == '\\':
                c = field[i + 1]
                if c == 'x':
                    token += chr(int(field[i + 2:i + 4], 16)); i += 4
                else:
                    token += {'t': '\t', 'n': '\n', 'r': '\r'}.get(c, c); i += 2
            else:
                token += field[i]; i += 1
        out.append(token); i += 1
    return out

def show(items):
    return ' '.join('#%d' % x if isinstance(x, int) else
                    x.encode('utf-8', 'surrogateescape').hex() for x in items)

def line(items, size, support, relative):
    exact = relative == support / transactions
    print('%s|%d|%d|%s' % (show(items), size, support, 'exact' if exact else relative))

if kind == 'csv':
    with open(path, newline='', encoding='utf-8', errors='surrogateescape') as f:
        rows = list(csv.reader(f))
    assert rows[0] == ['items', 'size', 'support', 'relativeSupport'], rows[0]
    for row in rows[1:]:
        assert len(row) == 4, row
        line(tokens(row[0]), int(row[1]), int(row[2]), float(row[3]))
else:
    with open(path, 'rb') as f:
        data = f.read()
    assert data.endswith(b'\n')
    for raw in data[:-1].split(b'\n'):
        record = json.loads(raw.decode('utf-8'))
        assert list(record) == ['items', 'size', 'support', 'relativeSupport'], record
        line(record['items'], record['size'], record['support'], record['relativeSupport'])
)";

// Two lowercase digits a byte with nothing between them, as Python's bytes.hex() prints, so both
// sides compare as plain text: "a,b" gives 612c62.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    // Where char is signed, the byte 0xff is -1 and its shift would index before the start of
    // `digits`; as unsigned it gives 15 and 15.
    const auto b = static_cast<unsigned char>(c);
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// The items are indices into the labels given to the writer, not the labels' own names or numbers.
struct Written {
  std::vector<int> items;
  std::int64_t support;
};

class ReadBack : public ::testing::Test {
 protected:
  // Writes `sets` into a real file and returns what Python read from it.
  std::string readBack(const ItemLabels& labels, OutputFormat format,
                       const std::vector<Written>& sets) {
    const std::string path = (dir_ / "out").string();
    OutputFile file;
    std::string error;
    EXPECT_TRUE(file.open(path, error)) << error;
    ItemsetWriter writer(labels, format, kTransactions, file);
    // Everything goes into the one first part, never split, so the lines come out in the order of
    // `sets`; the expected texts rely on that.
    for (const Written& set : sets) writer.first().add(set.items, set.support);
    // A part left open makes finish fail, so the close comes first, and Python starts only after
    // finish has run.
    writer.close(writer.first());
    EXPECT_TRUE(writer.finish(error)) << error;
    test_support::writeFile(dir_ / "read.py", kReader);
    const std::string python = findPython();
    if (python.empty()) {
      ADD_FAILURE() << "python3 is not on PATH";
      return "";
    }
    // The script is named relative to the folder it runs in. The "7" is kTransactions as text: the
    // script divides each support by it, so the two must change together.
    const test_support::RunResult run = test_support::runProgram(
        python, {"read.py", format == OutputFormat::csv ? "csv" : "jsonl", path, "7"}, "",
        dir_.path());
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    return run.stdoutText;
  }

  // Sevenths have no finite binary or decimal form, so a relative support such as 3/7 reads back
  // as the same double only if enough digits were written.
  static constexpr std::int64_t kTransactions = 7;
  test_support::TempDir dir_;
};

// The explicit length keeps the NUL byte, which would otherwise end the string. The name with a
// backslash before x41 must not come back with the letter A. No name starts with a byte that calls
// for the csv guard, so the reader has none to take off.
const std::vector<std::string> kNames = {
    "milk",
    "whole milk",
    "a,b",
    "say \"hi\"",
    "tab\there",
    "caf\xc3\xa9",
    "\xff\xfex",
    "ctl\x01\x7f",
    std::string("nul\0", 4),
    "size(L)",
    "",
    "cr\rlf\n",
    " lead ",
    "back\\slash \\x41",
    "\xe6\x97\xa5\xe6\x9c\xac",
};

// Each name stands alone once, then takes each place of a three-item set once. With 15 names the
// last triple is {14, 0, 4}, with support 1 + 42 % 7 = 1. The offsets 0, 1 and 5 keep its items
// distinct, and supports stay within 1 to 7.
std::vector<Written> everyNameTwice() {
  std::vector<Written> sets;
  const int n = static_cast<int>(kNames.size());
  for (int i = 0; i < n; ++i) sets.push_back({{i}, 1 + i % 7});
  for (int i = 0; i < n; ++i) sets.push_back({{i, (i + 1) % n, (i + 5) % n}, 1 + (i * 3) % 7});
  // The empty itemset, in all 7 transactions: its item field is empty, and the line read back is
  // |0|7|exact.
  sets.push_back({{}, 7});
  return sets;
}

TEST_F(ReadBack, PythonsCsvModuleReadsEveryNameBackByteForByte) {
  std::string expected;
  for (const Written& set : everyNameTwice()) {
    std::string items;
    for (std::size_t i = 0; i < set.items.size(); ++i) {
      if (i > 0) items += ' ';
      items += hex(kNames[set.items[i]]);
    }
    expected += items + "|" + std::to_string(set.items.size()) + "|" + std::to_string(set.support) +
                "|exact\n";
  }
  EXPECT_EQ(readBack(ItemLabels::names(kNames), OutputFormat::csv, everyNameTwice()), expected);
}

TEST_F(ReadBack, PythonsJsonModuleReadsEveryLineWithBadBytesReplaced) {
  // Two bad bytes become two replacement characters, efbfbdefbfbd78 in hex with the x. The other
  // names are well-formed UTF-8, control bytes included, and must return unchanged.
  const auto utf8 = [](const std::string& name) {
    // What the JSON holds: each byte outside well-formed UTF-8 as U+FFFD.
    if (name == "\xff\xfex") return std::string("\xef\xbf\xbd\xef\xbf\xbdx");
    return name;
  };
  std::string expected;
  for (const Written& set : everyNameTwice()) {
    std::string items;
    for (std::size_t i = 0; i < set.items.size(); ++i) {
      if (i > 0) items += ' ';
      items += hex(utf8(kNames[set.items[i]]));
    }
    expected += items + "|" + std::to_string(set.items.size()) + "|" + std::to_string(set.support) +
                "|exact\n";
  }
  EXPECT_EQ(readBack(ItemLabels::names(kNames), OutputFormat::jsonl, everyNameTwice()), expected);
}

TEST_F(ReadBack, NumericLabelsAreJsonNumbersAndCsvTokens) {
  const ItemLabels labels = ItemLabels::numbers({3, 17, 2000000000});
  const std::vector<Written> sets = {{{0}, 7}, {{0, 1, 2}, 2}, {{1, 2}, 5}};
  // The # shows that the reader got a JSON number; a quoted "3" would print as 33.
  EXPECT_EQ(readBack(labels, OutputFormat::jsonl, sets),
            "#3|1|7|exact\n#3 #17 #2000000000|3|2|exact\n#17 #2000000000|2|5|exact\n");
  // In csv a label is text, so its digits come back as character codes: 3 as 33 and 17 as 3137.
  EXPECT_EQ(readBack(labels, OutputFormat::csv, sets),
            "33|1|7|exact\n33 3137 32303030303030303030|3|2|exact\n"
            "3137 32303030303030303030|2|5|exact\n");
}

}  // namespace
