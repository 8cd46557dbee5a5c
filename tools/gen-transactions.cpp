// gen-transactions: writes a seeded sample transaction file for apriori-bench:
// market-basket data in the manner of T10I4D100K, a dense 0/1 set (one
// density, or densities spread from --density down to --density-min), or a
// sparse set of Zipf-like item popularity. The same options and seed always
// give the same file. The file is written like apriori-mine's output: to a
// temporary file renamed over the older one only when all of it was written,
// so a full disk or Ctrl-C leaves the older file, never half a file.
// Exit status: 0 written, 1 the file cannot be written, 2 bad options.
#include <CLI/CLI.hpp>
#include <iostream>
#include <streambuf>
#include <string>

#include "data/output_file.h"
#include "tools/generator/generator_options.h"
#include "tools/generator/transaction_generator.h"

namespace {

// The generators write to a stream; this one hands their bytes to the output file.
class OutputFileBuffer : public std::streambuf {
 public:
  explicit OutputFileBuffer(OutputFile& file) : file_(file) { setp(buffer_, buffer_ + kSize); }
  ~OutputFileBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const bool written =
        file_.write(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    setp(buffer_, buffer_ + kSize);
    return written ? 0 : -1;
  }

 private:
  static constexpr int kSize = 1 << 16;
  OutputFile& file_;
  char buffer_[kSize];
};

}  // namespace

int main(int argc, char** argv) try {
  GeneratorOptions options;
  std::uint64_t seed = 1;
  std::string output;

  CLI::App app{"Writes a seeded sample transaction file, one transaction per line."};
  app.add_option("-t,--transactions", options.transactions, "number of transactions (lines)")
      ->capture_default_str();
  app.add_option("-i,--items", options.items, "number of items; item numbers are 0 to items-1")
      ->capture_default_str();
  auto* avgSize =
      app.add_option("-T,--avg-size", options.avgSize, "average transaction size (baskets, zipf)")
          ->capture_default_str();
  auto* avgPattern = app.add_option("-I,--avg-pattern", options.avgPattern,
                                    "average size of the potential frequent itemsets (baskets)")
                         ->capture_default_str();
  auto* patterns = app.add_option("-L,--patterns", options.patterns,
                                  "number of potential frequent itemsets (baskets)")
                       ->capture_default_str();
  app.add_option("-s,--seed", seed, "random seed")->capture_default_str();
  app.add_flag("--dense", options.dense, "every item present with probability --density instead");
  auto* density = app.add_option("--density", options.density,
                                 "share of items present in --dense mode; with --density-min, "
                                 "the share of item 0")
                      ->capture_default_str();
  auto* densityMin = app.add_option("--density-min", options.densityMin,
                                    "with --dense: item densities fall linearly from --density "
                                    "(item 0) to this (the last item), like chess or mushroom");
  auto* zipf =
      app.add_option("--zipf", options.zipfExponent,
                     "a sparse retail-like set: item i drawn with weight 1/(i+1)^EXPONENT, "
                     "transaction sizes about --avg-size");
  app.add_option("-o,--output", output,
                 "file to write (- for standard output); an older file is replaced only when "
                 "the new one is complete")
      ->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }
  options.avgSizeGiven = avgSize->count() > 0;
  options.basketOnlyGiven = avgPattern->count() > 0 || patterns->count() > 0;
  options.densityGiven = density->count() > 0;
  options.spread = densityMin->count() > 0;
  options.zipf = zipf->count() > 0;
  if (const std::string problem = checkGeneratorOptions(options); !problem.empty()) {
    std::cerr << "gen-transactions: " << problem << '\n';
    return 2;
  }

  if (output.empty()) {
    std::cerr << "gen-transactions: --output needs a file name (- for standard output)\n";
    return 2;
  }
  OutputFile file;
  std::string error;
  if (!file.open(output, error)) {
    std::cerr << "gen-transactions: " << error << '\n';
    return 1;
  }
  OutputFileBuffer buffer(file);
  std::ostream out(&buffer);
  const int transactions = static_cast<int>(options.transactions);
  const int items = static_cast<int>(options.items);
  if (options.dense && options.spread) {
    generateDenseSpread(transactions, items, options.density, options.densityMin, seed, out);
  } else if (options.dense) {
    generateDense(transactions, items, options.density, seed, out);
  } else if (options.zipf) {
    generateZipf(transactions, items, options.avgSize, options.zipfExponent, seed, out);
  } else {
    BasketConfig config;
    config.numTransactions = transactions;
    config.numItems = items;
    config.avgTransactionSize = options.avgSize;
    config.avgPatternSize = options.avgPattern;
    config.numPatterns = static_cast<int>(options.patterns);
    config.seed = seed;
    generateBaskets(config, out);
  }
  out.flush();
  // The commit reports a write that failed on the way (a full disk).
  if (!file.commit(error)) {
    std::cerr << "gen-transactions: " << error << '\n';
    return 1;
  }
  return 0;
} catch (const std::exception& e) {
  std::cerr << "gen-transactions: " << e.what() << '\n';
  return 1;
}
