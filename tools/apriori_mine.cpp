// apriori-mine: mines one transaction file with the same miners as
// apriori-bench and writes every frequent itemset, one per line, in the output
// convention of the common frequent-itemset tools: the items in ascending
// order, a blank, and the support in parentheses ("1 3 5 (2480)"). Levels come
// in increasing size, each in the order the miners leave it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "containers/itemset_store.h"
#include "data/transaction_matrix.h"
#include "data/transaction_scan.h"
#include "mining/parallel_miner.h"
#include "mining/serial_miner.h"

namespace {

constexpr const char* kProgram = "apriori-mine";

void fail(const std::string& message) { std::cerr << kProgram << ": " << message << '\n'; }

// ---------------------------------------------------------------------------
// Minimum support: "N" transactions, or "P%" of them rounded up.

struct SupportRequest {
  std::string text;
  bool percent = false;
  std::int64_t whole = 0;  // N, or the percentage scaled by `scale`
  std::int64_t scale = 1;  // 10^decimals of the percentage
  bool tooLarge = false;   // above 100%, or an N beyond 32 bits: above any count
};

constexpr int kMaxDecimals = 6;  // keeps P * numTransactions within 64 bits

// Checks the form of the answer; the value needs the transaction count.
std::optional<SupportRequest> parseSupport(const std::string& text, std::string& error) {
  const std::string usage =
      "--support \"" + text +
      "\": expected a whole number of transactions (such as 25) or a percentage of them (such as "
      "2% or 0.5%)";
  SupportRequest request;
  request.text = text;
  std::string body = text;
  if (!body.empty() && body.back() == '%') {
    request.percent = true;
    body.pop_back();
  }
  if (!body.empty() && body.front() == '-' && body.size() > 1 &&
      std::isdigit(static_cast<unsigned char>(body[1]))) {
    error = "--support \"" + text + "\": the minimum support cannot be negative";
    return std::nullopt;
  }
  const std::size_t point = request.percent ? body.find('.') : std::string::npos;
  std::string integral = body.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : body.substr(point + 1);
  const auto allDigits = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (integral.empty() && fraction.empty()) {
    error = usage;
    return std::nullopt;
  }
  if (!allDigits(integral) || !allDigits(fraction)) {
    error = usage;
    return std::nullopt;
  }
  integral.erase(0, std::min(integral.find_first_not_of('0'), integral.size()));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (fraction.size() > static_cast<std::size_t>(kMaxDecimals)) {
    error = "--support \"" + text + "\": a percentage may have at most " +
            std::to_string(kMaxDecimals) + " decimal places";
    return std::nullopt;
  }
  // Anything longer than ten digits is beyond every possible transaction count.
  if (integral.size() > 10) {
    request.tooLarge = true;
    return request;
  }
  std::int64_t value = 0;
  for (char c : integral) value = value * 10 + (c - '0');
  if (request.percent) {
    if (value > 100) {
      request.tooLarge = true;
      return request;
    }
    for (char c : fraction) {
      value = value * 10 + (c - '0');
      request.scale *= 10;
    }
    if (value > 100 * request.scale) request.tooLarge = true;
  } else if (value > INT_MAX) {
    request.tooLarge = true;
  }
  request.whole = value;
  return request;
}

// The support in transactions, or empty (with `error`) when out of range.
std::optional<int> resolveSupport(const SupportRequest& request, int numTransactions,
                                  const std::string& filename, std::string& error) {
  const std::string above = "--support \"" + request.text + "\": above the " +
                            std::to_string(numTransactions) + " transactions of " + filename;
  if (request.tooLarge) {
    error = above;
    return std::nullopt;
  }
  std::int64_t support = request.whole;
  if (request.percent) {
    // Rounded up, so that "at least P% of the transactions" holds exactly.
    const std::int64_t denominator = 100 * request.scale;
    support = (request.whole * numTransactions + denominator - 1) / denominator;
  }
  if (support > numTransactions) {
    error = above;
    return std::nullopt;
  }
  if (support < 1) {
    // A support of 0 would make every combination of items frequent.
    error = "--support \"" + request.text +
            "\" gives a minimum support of 0 transactions; it must be at least 1";
    return std::nullopt;
  }
  return static_cast<int>(support);
}

// ---------------------------------------------------------------------------
// The destination: standard output, or a temporary file beside the named one
// that replaces it only when everything was written.

class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { discard(); }

  bool open(const std::string& path, std::string& error) {
    if (path.empty()) {
      stream_ = stdout;
      return true;
    }
    path_ = path;
    std::string pattern = path + ".partial-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    temporary_ = pattern;
    // mkstemp makes the file private; give it the permissions of a plain new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    stream_ = fdopen(fd, "w");
    if (stream_ == nullptr) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      close(fd);
      discard();
      return false;
    }
    return true;
  }

  bool write(const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
  }

  // Flushes and closes; a file is then renamed over the named one.
  bool commit(std::string& error) {
    const std::string where = temporary_.empty() ? "standard output" : path_;
    if (temporary_.empty()) {
      if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
        error = "cannot write the itemsets to " + where + ": " + std::strerror(errno);
        return false;
      }
      return true;
    }
    const bool written = std::ferror(stream_) == 0;
    const int writeErrno = errno;
    const bool closed = std::fclose(stream_) == 0;
    const int closeErrno = errno;
    stream_ = nullptr;
    if (!written || !closed) {
      error = "cannot write " + where + ": " + std::strerror(written ? closeErrno : writeErrno);
      discard();
      return false;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
      error = "cannot write " + where + ": " + std::strerror(errno);
      discard();
      return false;
    }
    temporary_.clear();
    return true;
  }

  // Drops a temporary file, so that a failed run leaves no half-written output.
  void discard() {
    if (temporary_.empty()) return;
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    std::remove(temporary_.c_str());
    temporary_.clear();
  }

 private:
  std::FILE* stream_ = nullptr;
  std::string path_;
  std::string temporary_;
};

// ---------------------------------------------------------------------------
// Results as plain vectors: levels[k - 1] holds the k-itemsets in store order.

using Items = std::vector<int>;
using Levels = std::vector<std::vector<Items>>;

Levels toLevels(const ItemsetStore& store) {
  Levels levels;
  ItemsetList list;
  for (int level = 1; level < store.bucketCount(); ++level) {
    store.getLevel(list, level);
    if (list.size() == 0) break;
    std::vector<Items>& out = levels.emplace_back();
    out.reserve(static_cast<std::size_t>(list.size()));
    for (int i = 0; i < list.size(); ++i) {
      const Itemset& itemset = list.at(i);
      Items& items = out.emplace_back();
      for (int j = 0; j < itemset.size(); ++j) items.push_back(itemset.at(j));
    }
  }
  return levels;
}

// Supports for the output, from one bit column per item that occurs in a
// result: an itemset's support is the population count of the AND of its
// columns, 64 transactions per step.
class SupportCounter {
 public:
  SupportCounter(TransactionMatrix matrix, const MatrixDims& dims, const Levels& levels)
      : words_((static_cast<std::size_t>(dims.numTransactions) + 63) / 64),
        columnOf_(static_cast<std::size_t>(dims.numItems), -1) {
    if (levels.empty()) return;
    for (const Items& single : levels[0]) {
      columnOf_[static_cast<std::size_t>(single[0])] = static_cast<int>(columns_++);
    }
    bits_.assign(columns_ * words_, 0);
    for (int t = 0; t < dims.numTransactions; ++t) {
      const std::uint64_t bit = std::uint64_t{1} << (t % 64);
      const std::size_t word = static_cast<std::size_t>(t) / 64;
      for (const Items& single : levels[0]) {
        if (matrix[t][single[0]] != 0) {
          bits_[static_cast<std::size_t>(columnOf_[static_cast<std::size_t>(single[0])]) * words_ +
                word] |= bit;
        }
      }
    }
  }

  int support(const Items& items) const {
    std::vector<const std::uint64_t*> rows;
    for (int item : items) {
      rows.push_back(
          &bits_[static_cast<std::size_t>(columnOf_[static_cast<std::size_t>(item)]) * words_]);
    }
    int count = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      std::uint64_t all = ~std::uint64_t{0};
      for (const std::uint64_t* row : rows) all &= row[w];
      count += std::popcount(all);
    }
    return count;
  }

 private:
  std::size_t words_;
  std::size_t columns_ = 0;
  std::vector<int> columnOf_;
  std::vector<std::uint64_t> bits_;
};

// ---------------------------------------------------------------------------
// --verify: a check in the manner of benchmark-suite verifiers, deliberately
// simpler than the miners and sharing nothing with them but the matrix.
// Invariants checked:
//   (a) the serial and the parallel miner leave the same itemsets, level by
//       level, in the same order;
//   (b) every itemset of level k has k items, strictly ascending, each from 0
//       to numItems - 1; its support, recounted by a plain scan of every
//       transaction, reaches minSupport and equals the support written out;
//       no itemset appears twice;
//   (c) downward closure: every (k-1)-item subset of a frequent k-itemset is
//       itself in the result;
//   (d) completeness of the two lowest levels: every item and every pair of
//       items whose count, taken directly over all transactions into plain
//       arrays, reaches minSupport is in the result.

constexpr int kShownDifferences = 5;
// Pair counters beyond this (a quarter of a gigabyte) are not allocated.
constexpr std::int64_t kMaxPairCounters = std::int64_t{64} << 20;

std::string show(const Items& items) {
  std::string text = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(items[i]);
  }
  return text + '}';
}

class Verifier {
 public:
  Verifier(TransactionMatrix matrix, const MatrixDims& dims, int minSupport)
      : matrix_(matrix), dims_(dims), minSupport_(minSupport) {}

  void compareMiners(const Levels& serial, const Levels& parallel, int threads) {
    const std::size_t levels = std::max(serial.size(), parallel.size());
    for (std::size_t k = 0; k < levels; ++k) {
      const std::size_t a = k < serial.size() ? serial[k].size() : 0;
      const std::size_t b = k < parallel.size() ? parallel[k].size() : 0;
      if (a != b) {
        report("(a) level " + std::to_string(k + 1) + ": the serial miner leaves " +
               std::to_string(a) + " itemsets, the parallel one (" + std::to_string(threads) +
               " threads) " + std::to_string(b));
      }
      for (std::size_t i = 0; i < std::min(a, b); ++i) {
        if (serial[k][i] != parallel[k][i]) {
          report("(a) level " + std::to_string(k + 1) + ", position " + std::to_string(i + 1) +
                 ": serial " + show(serial[k][i]) + ", parallel " + show(parallel[k][i]));
        }
      }
    }
  }

  void checkItemsets(const Levels& levels, const std::vector<std::vector<int>>& supports) {
    for (std::size_t k = 0; k < levels.size(); ++k) {
      for (std::size_t i = 0; i < levels[k].size(); ++i) {
        const Items& items = levels[k][i];
        if (!wellFormed(items, k + 1)) {
          report("(b) level " + std::to_string(k + 1) + " holds " + show(items) +
                 ", which is not " + std::to_string(k + 1) + " ascending items below " +
                 std::to_string(dims_.numItems));
          continue;
        }
        const int count = countDirectly(items);
        if (count < minSupport_) {
          report("(b) " + show(items) + " occurs in " + std::to_string(count) +
                 " transactions, below the minimum support " + std::to_string(minSupport_));
        }
        if (count != supports[k][i]) {
          report("(b) " + show(items) + " occurs in " + std::to_string(count) +
                 " transactions but is written with support " + std::to_string(supports[k][i]));
        }
        if (!found_.insert(items).second) report("(b) " + show(items) + " appears twice");
      }
    }
  }

  // After checkItemsets, which fills the set of found itemsets.
  void checkClosure(const Levels& levels) {
    for (std::size_t k = 1; k < levels.size(); ++k) {
      for (const Items& items : levels[k]) {
        for (std::size_t drop = 0; drop < items.size(); ++drop) {
          Items subset;
          for (std::size_t j = 0; j < items.size(); ++j) {
            if (j != drop) subset.push_back(items[j]);
          }
          if (found_.count(subset) == 0) {
            report("(c) " + show(items) + " is frequent but its subset " + show(subset) +
                   " is missing");
          }
        }
      }
    }
  }

  void checkItemsAndPairs() {
    std::vector<int> itemCount(static_cast<std::size_t>(dims_.numItems), 0);
    for (int t = 0; t < dims_.numTransactions; ++t) {
      for (int i = 0; i < dims_.numItems; ++i)
        itemCount[static_cast<std::size_t>(i)] += matrix_[t][i] != 0;
    }
    std::vector<int> frequent;
    for (int i = 0; i < dims_.numItems; ++i) {
      if (itemCount[static_cast<std::size_t>(i)] >= minSupport_) {
        frequent.push_back(i);
        if (found_.count(Items{i}) == 0) {
          report("(d) item " + std::to_string(i) + " occurs in " +
                 std::to_string(itemCount[static_cast<std::size_t>(i)]) +
                 " transactions but is missing");
        }
      }
    }
    // Only frequent items can form a frequent pair.
    const std::int64_t f = static_cast<std::int64_t>(frequent.size());
    const std::int64_t pairs = f * (f - 1) / 2;
    if (pairs > kMaxPairCounters) {
      pairsSkipped_ = "pairs not checked: " + std::to_string(f) +
                      " frequent items make too many pairs to count";
      return;
    }
    std::vector<int> pairCount(static_cast<std::size_t>(pairs), 0);
    std::vector<std::int64_t> present;
    for (int t = 0; t < dims_.numTransactions; ++t) {
      present.clear();
      for (std::int64_t r = 0; r < f; ++r) {
        if (matrix_[t][frequent[static_cast<std::size_t>(r)]] != 0) present.push_back(r);
      }
      for (std::size_t a = 0; a < present.size(); ++a) {
        for (std::size_t b = a + 1; b < present.size(); ++b) {
          ++pairCount[static_cast<std::size_t>(pairIndex(present[a], present[b], f))];
        }
      }
    }
    for (std::int64_t a = 0; a < f; ++a) {
      for (std::int64_t b = a + 1; b < f; ++b) {
        const int count = pairCount[static_cast<std::size_t>(pairIndex(a, b, f))];
        const Items pair{frequent[static_cast<std::size_t>(a)],
                         frequent[static_cast<std::size_t>(b)]};
        if (count >= minSupport_ && found_.count(pair) == 0) {
          report("(d) pair " + show(pair) + " occurs in " + std::to_string(count) +
                 " transactions but is missing");
        }
      }
    }
  }

  std::int64_t differences() const { return differences_; }
  const std::vector<std::string>& shown() const { return shown_; }
  const std::string& pairsSkipped() const { return pairsSkipped_; }

 private:
  void report(const std::string& what) {
    if (differences_++ < kShownDifferences) shown_.push_back(what);
  }

  bool wellFormed(const Items& items, std::size_t size) const {
    if (items.size() != size) return false;
    for (std::size_t j = 0; j < items.size(); ++j) {
      if (items[j] < 0 || items[j] >= dims_.numItems) return false;
      if (j > 0 && items[j] <= items[j - 1]) return false;
    }
    return true;
  }

  int countDirectly(const Items& items) const {
    int count = 0;
    for (int t = 0; t < dims_.numTransactions; ++t) {
      bool all = true;
      for (int item : items) all = all && matrix_[t][item] != 0;
      count += all;
    }
    return count;
  }

  // Position of the pair (a, b), a < b, in the upper triangle of f x f.
  static std::int64_t pairIndex(std::int64_t a, std::int64_t b, std::int64_t f) {
    return a * (2 * f - a - 1) / 2 + (b - a - 1);
  }

  TransactionMatrix matrix_;
  MatrixDims dims_;
  int minSupport_;
  std::set<Items> found_;
  std::int64_t differences_ = 0;
  std::vector<std::string> shown_;
  std::string pairsSkipped_;
};

// ---------------------------------------------------------------------------

std::vector<std::vector<int>> countSupports(TransactionMatrix matrix, const MatrixDims& dims,
                                            const Levels& levels) {
  const SupportCounter counter(matrix, dims, levels);
  std::vector<std::vector<int>> supports;
  for (const std::vector<Items>& level : levels) {
    std::vector<int>& out = supports.emplace_back();
    out.reserve(level.size());
    for (const Items& items : level) out.push_back(counter.support(items));
  }
  return supports;
}

bool writeItemsets(Output& output, const Levels& levels,
                   const std::vector<std::vector<int>>& supports) {
  std::string buffer;
  char number[16];
  const auto append = [&](int value) {
    const auto end = std::to_chars(number, number + sizeof number, value).ptr;
    buffer.append(number, end);
  };
  for (std::size_t k = 0; k < levels.size(); ++k) {
    for (std::size_t i = 0; i < levels[k].size(); ++i) {
      for (int item : levels[k][i]) {
        append(item);
        buffer += ' ';
      }
      buffer += '(';
      append(supports[k][i]);
      buffer += ")\n";
      if (buffer.size() >= (1u << 16)) {
        if (!output.write(buffer)) return false;
        buffer.clear();
      }
    }
  }
  return output.write(buffer);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string levelSummary(const Levels& levels) {
  std::size_t total = 0;
  std::string perLevel;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    total += levels[k].size();
    perLevel += (k > 0 ? ", " : "") + std::string("level ") + std::to_string(k + 1) + ": " +
                std::to_string(levels[k].size());
  }
  return std::to_string(total) + " frequent itemsets" +
         (levels.empty() ? std::string() : " (" + perLevel + ")");
}

// Frees the matrix however main leaves.
struct LoadedMatrix {
  TransactionMatrix matrix = nullptr;
  MatrixDims dims;
  ~LoadedMatrix() { releaseMatrix(matrix, dims); }
};

}  // namespace

int main(int argc, char** argv) {
  std::string filename;
  std::string supportText;
  int threads = 0;
  std::optional<int> transactionsGiven;
  std::optional<int> itemsGiven;
  std::string outputPath;
  bool verify = false;

  CLI::App app{
      "Mines the frequent itemsets of a transaction file (one transaction per line, every run of "
      "digits an item number) and writes each one per line: its items in ascending order, then "
      "its support in parentheses, e.g. \"1 3 5 (2480)\".",
      kProgram};
  app.add_option("file", filename, "the transaction file")->required();
  app.add_option("-s,--support", supportText,
                 "minimum support: N transactions, or P% of the transactions rounded up (P may "
                 "have decimals, e.g. 0.5%)")
      ->required();
  app.add_option("-j,--threads", threads,
                 "mine with the parallel (OpenMP) miner on N threads; the serial miner otherwise")
      ->check(CLI::Range(1, INT_MAX));
  app.add_option("--transactions", transactionsGiven,
                 "number of transactions; counted from the file (its lines) when not given")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--items", itemsGiven,
                 "number of items, i.e. 1 + the largest item number; counted from the file when "
                 "not given")
      ->check(CLI::NonNegativeNumber);
  app.add_option("-o,--output", outputPath,
                 "write the itemsets to FILE (replaced only when the run succeeds) instead of "
                 "standard output");
  app.add_flag("--verify", verify,
               "mine with both miners (the parallel one on --threads N, 2 by default) and check "
               "the result independently; the verdict, PASS or FAIL with the first differences, "
               "and the mining and verification times go to standard error; exit status 1 on "
               "FAIL");
  app.footer(
      "Percentages: --support P% here means ceil(P/100 x transactions). The console program "
      "apriori-bench uses a different rule for its own \"%P\" answers: it first rounds one per "
      "cent of the transactions DOWN to a whole number and multiplies that by P (a whole number "
      "only), so with 150 transactions it takes %50 as 50 and with fewer than 100 transactions "
      "every percentage as 0, where this command takes 50% of 150 as 75.\n"
      "Exit status: 0 on success; non-zero with a message on standard error for bad arguments, "
      "an unreadable file, a file that does not fit the stated counts, a support out of range, "
      "a failed write, or a failed --verify.");
  CLI11_PARSE(app, argc, argv);

  std::string error;
  const std::optional<SupportRequest> request = parseSupport(supportText, error);
  if (!request) {
    fail(error);
    return 2;
  }

  // The counts come from the file unless both are stated.
  MatrixDims counts;
  if (!transactionsGiven || !itemsGiven) {
    const TransactionScan scan = scanTransactionFile(filename);
    if (!scan.dims) {
      fail(scan.error);
      return 1;
    }
    counts = *scan.dims;
  }
  if (transactionsGiven) counts.numTransactions = *transactionsGiven;
  if (itemsGiven) counts.numItems = *itemsGiven;

  LoadedMatrix loaded;
  std::ostringstream loaderMessage;
  if (!loadTransactions(loaded.matrix, loaded.dims, filename,
                        std::to_string(counts.numTransactions), std::to_string(counts.numItems),
                        loaderMessage)) {
    std::string message = loaderMessage.str();
    if (!message.empty() && message.back() == '\n') message.pop_back();
    fail(message.empty() ? filename + ": cannot open the file" : message);
    return 1;
  }

  const std::optional<int> minSupport =
      resolveSupport(*request, loaded.dims.numTransactions, filename, error);
  if (!minSupport) {
    fail(error);
    return 2;
  }

  // Opened before mining, so that an unwritable destination fails at once.
  Output output;
  if (!output.open(outputPath, error)) {
    fail(error);
    return 1;
  }

  ItemsetStore serialStore;
  ItemsetStore parallelStore;
  const int verifyThreads = threads > 0 ? threads : 2;
  double serialSeconds = 0.0;
  double parallelSeconds = 0.0;
  if (threads == 0 || verify) {
    const auto start = std::chrono::steady_clock::now();
    mineSerial(loaded.matrix, loaded.dims, *minSupport, serialStore);
    serialSeconds = secondsSince(start);
  }
  if (threads > 0 || verify) {
    const auto start = std::chrono::steady_clock::now();
    mineParallel(loaded.matrix, loaded.dims, *minSupport, parallelStore, verifyThreads);
    parallelSeconds = secondsSince(start);
  }
  const Levels levels = toLevels(threads > 0 ? parallelStore : serialStore);
  const std::vector<std::vector<int>> supports = countSupports(loaded.matrix, loaded.dims, levels);

  std::string verdict;
  if (verify) {
    const auto start = std::chrono::steady_clock::now();
    Verifier verifier(loaded.matrix, loaded.dims, *minSupport);
    const Levels serial = toLevels(serialStore);
    const Levels parallel = toLevels(parallelStore);
    verifier.compareMiners(serial, parallel, verifyThreads);
    verifier.checkItemsets(levels, supports);
    verifier.checkClosure(levels);
    verifier.checkItemsAndPairs();
    const double verifySeconds = secondsSince(start);
    char times[160];
    std::snprintf(times, sizeof times,
                  "mining: serial %.3f s, parallel (%d threads) %.3f s; verification: %.3f s",
                  serialSeconds, verifyThreads, parallelSeconds, verifySeconds);
    if (verifier.differences() > 0) {
      output.discard();
      std::cerr << "FAIL: " << verifier.differences() << " difference"
                << (verifier.differences() == 1 ? "" : "s") << " at minimum support " << *minSupport
                << " of " << loaded.dims.numTransactions << " transactions";
      if (verifier.differences() > kShownDifferences)
        std::cerr << "; the first " << kShownDifferences;
      std::cerr << ":\n";
      for (const std::string& line : verifier.shown()) std::cerr << "  " << line << '\n';
      std::cerr << times << '\n';
      return 1;
    }
    std::ostringstream pass;
    pass << "PASS: " << levelSummary(levels) << " at minimum support " << *minSupport << " of "
         << loaded.dims.numTransactions << " transactions\n"
         << "checked: serial and parallel results identical; every support recounted; "
            "subsets present; no frequent item"
         << (verifier.pairsSkipped().empty() ? " or pair" : "") << " missing\n";
    if (!verifier.pairsSkipped().empty()) pass << verifier.pairsSkipped() << '\n';
    pass << times << '\n';
    verdict = pass.str();
  }

  if (!writeItemsets(output, levels, supports)) {
    error = "cannot write the itemsets: " + std::string(std::strerror(errno));
    output.discard();
    fail(error);
    return 1;
  }
  if (!output.commit(error)) {
    fail(error);
    return 1;
  }
  // The verdict comes last, after the itemsets it vouches for are written.
  std::cerr << verdict;
  return 0;
}
