// gen-transactions: writes a seeded sample transaction file for apriori-bench:
// market-basket data in the manner of T10I4D100K, a dense 0/1 set (one
// density, or densities spread from --density down to --density-min), or a
// sparse set of Zipf-like item popularity. The same options and seed always
// give the same file. The file is written like apriori-mine's output: to a
// temporary file renamed over the older one only when all of it was written,
// so a full disk or Ctrl-C leaves the older file, never half a file.
#include <CLI/CLI.hpp>
#include <iostream>
#include <streambuf>
#include <string>

#include "data/output_file.h"
#include "tools/cli/basic_options.h"
#include "tools/cli/number_text.h"
#include "tools/generator/generator_options.h"
#include "tools/generator/transaction_generator.h"

namespace apriori::tools {

namespace {

// The generators write to a stream; this one hands their bytes to the output file.
class OutputFileBuffer : public std::streambuf {
 public:
  // Keeps a reference, so the file must outlive this buffer. The whole array becomes the put area,
  // and the stream calls overflow once it is full.
  explicit OutputFileBuffer(data::OutputFile& file) : file_(file) {
    setp(buffer_, buffer_ + kSize);
  }
  // Hands over what is left but cannot report a failure, so runGenerator flushes before it commits
  // rather than rely on this.
  ~OutputFileBuffer() override { sync(); }

 protected:
  // Called when there is no room for `c`: the full buffer is written first, then `c` becomes the
  // first byte of the empty one. Called with eof it just writes. Returning eof makes the
  // std::ostream set its bad state.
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
    // The buffer is emptied even when the write failed, so the same bytes are not handed over a
    // second time.
    setp(buffer_, buffer_ + kSize);
    return written ? 0 : -1;
  }

 private:
  // 65536 bytes, held inside the object and so on the stack of runGenerator.
  static constexpr int kSize = 1 << 16;
  data::OutputFile& file_;
  char buffer_[kSize];
};

// The options as typed, read after parsing with the tools' own messages.
struct GeneratorTexts {
  // These defaults are the ones in force, since readNumbers parses them over the initial values in
  // GeneratorOptions. They are also what --help shows through capture_default_str.
  std::string transactions = "3000";
  std::string items = "1000";
  std::string avgSize = "10";
  std::string avgPattern = "4";
  std::string patterns = "2000";
  std::string seed = "1";
  std::string density = "0.5";
  // Has no default, like `zipf` below: the empty text would be refused as a number, so readNumbers
  // reads either one only when its option was given.
  std::string densityMin;
  std::string zipf;
};

// Every number read into `options` and `seed`; otherwise one line in `error`.
bool readNumbers(const CLI::App& app, const cli::CommandLine& line, const GeneratorTexts& t,
                 GeneratorOptions& options, std::uint64_t& seed, std::string& error) {
  // Looks the option up by its long name, then asks the command line for the spelling to use in
  // messages.
  const auto spelling = [&](const char* name) { return line.spelling(*app.get_option(name)); };
  // Assigns `value` only on success; on failure `error` already holds the line to print.
  const auto whole = [&](const char* name, const std::string& text, long long least, long long most,
                         long long& value) {
    const auto read = cli::wholeNumber(spelling(name), text, least, error, most);
    if (read) value = *read;
    return read.has_value();
  };
  // Checks the form alone: nan, inf and negative numbers pass here and are left to
  // checkGeneratorOptions.
  const auto decimal = [&](const char* name, const std::string& text, double& value) {
    const auto read = cli::decimalNumber(spelling(name), text, error);
    if (read) value = *read;
    return read.has_value();
  };
  // Read as unsigned because seeds go up to 2^64 - 1, beyond what wholeNumber can return.
  const auto readSeed = cli::unsignedNumber(spelling("--seed"), t.seed, 0, error);
  if (readSeed) seed = *readSeed;
  // The && chain stops at the first bad value, so `error` describes that one. `options.spread` and
  // `options.zipf` must be set before this call, as they decide whether the last two texts are
  // read.
  return readSeed &&
         whole("--transactions", t.transactions, 0, kMaxGeneratedTransactions,
               options.transactions) &&
         whole("--items", t.items, 1, kMaxGeneratedItems, options.items) &&
         whole("--patterns", t.patterns, 1, kMaxGeneratedPatterns, options.patterns) &&
         decimal("--avg-size", t.avgSize, options.avgSize) &&
         decimal("--avg-pattern", t.avgPattern, options.avgPattern) &&
         decimal("--density", t.density, options.density) &&
         (!options.spread || decimal("--density-min", t.densityMin, options.densityMin)) &&
         (!options.zipf || decimal("--zipf", t.zipf, options.zipfExponent));
}

}  // namespace

// The function-level try also covers exceptions from the generators. The locals, the output file
// among them, are already destroyed when the handler runs, so it can use nothing but the
// exception.
int runGenerator(int argc, char** argv) try {
  GeneratorOptions options;
  GeneratorTexts texts;
  std::uint64_t seed = 1;
  std::string output;

  CLI::App app{"Writes a seeded sample transaction file, one transaction per line.",
               "gen-transactions"};
  cli::addVersion(app);
  app.add_option("-t,--transactions", texts.transactions, "number of transactions (lines)")
      ->type_name("N")
      ->capture_default_str();
  app.add_option("-i,--items", texts.items, "number of items; item numbers are 0 to items-1")
      ->type_name("N")
      ->capture_default_str();
  // The pointer is kept to ask later whether the option was typed. The text cannot tell: -T 10
  // equals the default, yet together with --dense it must be refused.
  auto* avgSize =
      app.add_option("-T,--avg-size", texts.avgSize, "average transaction size (baskets, zipf)")
          ->type_name("X")
          ->capture_default_str();
  auto* avgPattern = app.add_option("-I,--avg-pattern", texts.avgPattern,
                                    "average size of the potential frequent itemsets (baskets)")
                         ->type_name("X")
                         ->capture_default_str();
  auto* patterns = app.add_option("-L,--patterns", texts.patterns,
                                  "number of potential frequent itemsets (baskets)")
                       ->type_name("N")
                       ->capture_default_str();
  app.add_option("-s,--seed", texts.seed, "random seed, a whole number from 0 to 2^64 - 1")
      ->type_name("N")
      ->capture_default_str();
  app.add_flag("--dense", options.dense, "every item present with probability --density instead");
  auto* density = app.add_option("--density", texts.density,
                                 "share of items present in --dense mode; with --density-min, "
                                 "the share of item 0")
                      ->type_name("P")
                      ->capture_default_str();
  auto* densityMin = app.add_option("--density-min", texts.densityMin,
                                    "with --dense: item densities fall linearly from --density "
                                    "(item 0) to this (the last item), like chess or mushroom")
                         ->type_name("P");
  auto* zipf =
      app.add_option("--zipf", texts.zipf,
                     "a sparse retail-like set: item i drawn with weight 1/(i+1)^EXPONENT, "
                     "transaction sizes about --avg-size")
          ->type_name("EXPONENT");
  CLI::Option* outputOption = cli::addOutput(app, output,
                                             "file to write (- for standard output); an older "
                                             "file is replaced only when the new one is complete")
                                  ->required();
  app.footer(
      "Exit status: 0 written; 1 the file cannot be written; 2 options of the wrong form, "
      "out of range, or that do not go together.");
  const cli::CommandLine line(argc, argv);
  // A value here means the run ends now with that status, as parsing has already written what
  // there was to say.
  if (const std::optional<int> stop = line.parse(app, std::cout, std::cerr)) return *stop;
  // The counts are meaningful only after the parse, and these flags must be set before readNumbers
  // and checkGeneratorOptions, which both go by them.
  options.avgSizeGiven = avgSize->count() > 0;
  options.basketOnlyGiven = avgPattern->count() > 0 || patterns->count() > 0;
  options.densityGiven = density->count() > 0;
  options.spread = densityMin->count() > 0;
  options.zipf = zipf->count() > 0;
  std::string problem;
  if (!readNumbers(app, line, texts, options, seed, problem)) {
    std::cerr << "gen-transactions: " << problem << '\n';
    return console::kExitBadArguments;
  }
  // Catches what no single number shows: --dense with 2000000 transactions and 1000 items passes
  // each limit, but makes 2e9 cells against the 1e9 allowed.
  if (problem = checkGeneratorOptions(options); !problem.empty()) {
    std::cerr << "gen-transactions: " << problem << '\n';
    return console::kExitBadArguments;
  }
  if (const cli::Refusal refused =
          cli::refuseEmptyOutput(*outputOption, output, line, "file", "- is standard output")) {
    std::cerr << "gen-transactions: " << refused.message << '\n';
    return refused.status;
  }
  data::OutputFile file;
  std::string error;
  // Opened only after every option has been checked, so a refused command line does not touch the
  // output.
  if (!file.open(output, error)) {
    std::cerr << "gen-transactions: " << error << '\n';
    return console::kExitFailure;
  }
  // Declared after `file` and before `out`: destruction runs in reverse, so the stream goes before
  // its buffer and the buffer before the file it refers to.
  OutputFileBuffer buffer(file);
  std::ostream out(&buffer);
  // The casts lose nothing, as readNumbers has limited both counts to at most 100,000,000, well
  // below INT_MAX.
  const int transactions = static_cast<int>(options.transactions);
  const int items = static_cast<int>(options.items);
  // The order of tests relies on checkGeneratorOptions: a spread without --dense, or --dense with
  // --zipf, has been refused by now. What reaches the last branch is basket data.
  if (options.dense && options.spread) {
    generateDenseSpread(transactions, items, options.density, options.densityMin, seed, out);
  } else if (options.dense) {
    generateDense(transactions, items, options.density, seed, out);
  } else if (options.zipf) {
    generateZipf(transactions, items, options.avgSize, options.zipfExponent, seed, out);
  } else {
    // The basket generator is the one kind that uses the pattern size and pattern count, which is
    // why typing them with --dense or --zipf is refused.
    BasketConfig config;
    config.numTransactions = transactions;
    config.numItems = items;
    config.avgTransactionSize = options.avgSize;
    config.avgPatternSize = options.avgPattern;
    config.numPatterns = static_cast<int>(options.patterns);
    config.seed = seed;
    generateBaskets(config, out);
  }
  // Must come before the commit: up to 65536 bytes may still sit in `buffer`, and the committed
  // file would lack its end without them.
  out.flush();
  // The commit reports a write that failed on the way (a full disk).
  if (!file.commit(error)) {
    std::cerr << "gen-transactions: " << error << '\n';
    return console::kExitFailure;
  }
  return console::kExitOk;
} catch (const std::exception& e) {
  std::cerr << "gen-transactions: " << e.what() << '\n';
  return console::kExitFailure;
}

}  // namespace apriori::tools

int main(int argc, char** argv) { return apriori::tools::runGenerator(argc, argv); }
