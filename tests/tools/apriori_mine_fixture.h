// The folder and helpers the apriori-mine end-to-end suites share: the built
// program run in a temporary folder on real files, with real OpenMP threads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

namespace apriori_mine_test {

using test_support::readFile;
using test_support::RunResult;
using test_support::TempDir;
using test_support::writeFile;

inline const std::string kProgram = APRIORI_BIN_DIR "/apriori-mine";

using test_support::kSanitized;

// A shell prefix that limits the address space to about 1 GB where the build allows it.
inline std::string memoryLimit() { return kSanitized ? "" : "ulimit -v 1000000 && "; }

// Four transactions over items 0 to 3; at support 2 the frequent itemsets are
// the four items and the pairs {0,1} and {0,2}.
inline const std::string kExample = "0 1 2\n0 1\n1 3\n0 2 3\n";
inline const std::string kExampleItemsets = "0 (3)\n1 (3)\n2 (2)\n3 (2)\n0 1 (2)\n0 2 (2)\n";

// Itemset text in one order whatever the design wrote: each line's items
// ascending, then the lines by size and lexicographically (the default
// design writes its itemsets depth first, each in its search order).
inline std::string canonicalItemsets(const std::string& text) {
  std::vector<std::pair<std::vector<long long>, std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t open = line.rfind(" (");
    std::vector<long long> items;
    std::istringstream numbers(line.substr(0, open == std::string::npos ? 0 : open));
    for (long long item; numbers >> item;) items.push_back(item);
    std::sort(items.begin(), items.end());
    lines.emplace_back(items, open == std::string::npos ? line : line.substr(open));
  }
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
    return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a < b;
  });
  std::string out;
  for (const auto& [items, support] : lines) {
    std::string line;
    for (long long item : items) {
      if (!line.empty()) line += ' ';
      line += std::to_string(item);
    }
    out += line + support + "\n";
  }
  return out;
}

class AprioriMine : public testing::Test {
 protected:
  void SetUp() override { writeFile(dir / "ex.txt", kExample); }

  RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
    return test_support::runProgram(kProgram, args, input, dir.path());
  }

  // Runs `script` with bash in the folder, $MINE naming the program, for
  // redirections the runner cannot make (closed or device streams, limits).
  RunResult shell(const std::string& script) {
    return test_support::runProgram("/bin/bash", {"-c", "MINE='" + kProgram + "'; " + script}, "",
                                    dir.path());
  }

  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string writeBaskets(const std::string& name, int transactions, std::uint64_t seed) {
    apriori::tools::BasketConfig config;
    config.numTransactions = transactions;
    config.numItems = 60;
    config.avgTransactionSize = 8;
    config.numPatterns = 25;
    config.seed = seed;
    std::ostringstream text;
    apriori::tools::generateBaskets(config, text);
    writeFile(dir / name, text.str());
    return name;
  }

  std::string writeDense(const std::string& name, int transactions, int items, double density,
                         std::uint64_t seed) {
    std::ostringstream text;
    apriori::tools::generateDense(transactions, items, density, seed, text);
    writeFile(dir / name, text.str());
    return name;
  }

  TempDir dir;
};

// A run that ended on its own with `code`, not by a signal.
inline testing::AssertionResult exitedWith(const RunResult& result, int code) {
  if (result.signal == 0 && result.exitCode == code) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "exit " << result.exitCode << ", signal " << result.signal << ", standard error:\n"
         << result.stderrText;
}

// Standard error is exactly one line of this program's own.
inline testing::AssertionResult oneOwnLine(const std::string& stderrText) {
  if (stderrText.rfind("apriori-mine: ", 0) == 0 &&
      std::count(stderrText.begin(), stderrText.end(), '\n') == 1 && stderrText.back() == '\n') {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "not one line of apriori-mine's own:\n" << stderrText;
}

// Runs `script` with bash as the user "nobody", $MINE naming the program.
inline RunResult asNobody(const std::filesystem::path& dir, const std::string& script) {
  return test_support::runProgram("/usr/bin/setpriv",
                                  {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                   "/bin/bash", "-c", "MINE='" + kProgram + "'; " + script},
                                  "", dir);
}

// Root with setpriv, a program that nobody may run and a folder nobody may
// enter (CI may build in a folder only root can enter): otherwise the test
// is skipped.
inline bool canActAsNobody(const std::filesystem::path& dir) {
  if (getuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) return false;
  const RunResult probe =
      test_support::runProgram("/usr/bin/setpriv",
                               {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sh",
                                "-c", "test -x \"$0\" && cd \"$1\"", kProgram, dir.string()},
                               "", std::filesystem::temp_directory_path());
  return probe.exitCode == 0;
}

}  // namespace apriori_mine_test
