// The registry's entry of the eclat design: its prepared data, its mining,
// and what --times says of the last one.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mining/designs/eclat/eclat.h"

namespace apriori::mining {

namespace {

// Serves one prepared data set to the registry: the constructor lays the data out once, and every
// mine() call then works from that same layout. Each mine() call also hands over last_ to be
// filled with a trace of the run, which choices() later turns into one line of text. So choices()
// describes a finished mine() call and must not overlap one in progress. The two factory functions
// build the same object and differ only in whether the caller supplies the options.
class EclatMiner : public Miner {
 public:
  EclatMiner(const data::TransactionList& data, int threads, const EclatOptions& options)
      : data_(data, threads, options.parallelCells), options_(options) {}
  std::size_t bytes() const override { return data_.bytes(); }
  void mine(const MineParams& params, ItemsetReceiver& out) override {
    data_.mine(params, out, options_, &last_);
  }
  std::string choices() const override {
    // A root still marked automatic means no form was settled on, so there is nothing to tell.
    if (last_.root == EclatForm::automatic) return {};
    const auto& by = last_.classes.byForm;
    return std::string("root ") + formName(last_.root) +
           "; classes: " + std::to_string(by[static_cast<int>(EclatForm::bitsets)]) + " bitsets, " +
           std::to_string(by[static_cast<int>(EclatForm::tidLists)]) + " tid lists, " +
           std::to_string(by[static_cast<int>(EclatForm::diffsets)]) + " diffsets; " +
           std::to_string(last_.tasks) + " tasks" + busyText();
  }

 private:
  // With several threads, each one's CPU time in the walk (and in writing
  // the recorded ranges), to a tenth of a millisecond: how evenly the work
  // was spread.
  std::string busyText() const {
    // With one thread there is no spread to show, and the line ends at the task count.
    if (last_.threads < 2) return {};
    if (last_.threadsUsed < 2)
      return "; 1 thread used of " + std::to_string(last_.threads) + ": too little work to share";
    std::string text;
    // Said only when some threads stayed idle: 3 used of 8 reads "; 3 threads used of 8".
    if (last_.threadsUsed < last_.threads) {
      text += "; " + std::to_string(last_.threadsUsed) + " threads used of " +
              std::to_string(last_.threads);
    }
    text += "; walking CPU by thread" + figures(last_.busySeconds);
    if (last_.recorded) {
      text += "; output in two passes, " + std::to_string(last_.ranges) + " ranges, records " +
              megabytes(last_.recordBytes) + " in memory";
      if (last_.recordsSpilled > 0)
        text += " and " + megabytes(last_.recordsSpilled) + " in a file";
      text += "; writing CPU by thread" + figures(last_.writeSeconds);
    }
    return text;
  }
  static std::string megabytes(std::uint64_t bytes) {
    char number[32];
    // Megabytes are 10^6 bytes, so 2500000 gives "2.5 MB". Even the largest 64-bit count has 14
    // digits before the point and fits the buffer.
    std::snprintf(number, sizeof number, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return number;
  }
  static std::string figures(const std::vector<double>& seconds) {
    std::string text;
    char number[32];
    for (double s : seconds) {
      // Each figure brings its own leading space: 0.01234 and 0.5 become " 0.0123 0.5000 s".
      std::snprintf(number, sizeof number, " %.4f", s);
      text += number;
    }
    return text + " s";
  }

  EclatData data_;
  EclatOptions options_;
  EclatTrace last_;
};

}  // namespace

std::unique_ptr<Miner> prepareEclat(const data::TransactionList& data, int threads) {
  return std::make_unique<EclatMiner>(data, threads, EclatOptions{});
}

std::unique_ptr<Miner> prepareEclatWith(const data::TransactionList& data,
                                        const EclatOptions& options, int threads) {
  return std::make_unique<EclatMiner>(data, threads, options);
}

}  // namespace apriori::mining
