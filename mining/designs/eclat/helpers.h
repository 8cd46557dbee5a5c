// Threads kept for the eclat design's searches: woken when a search has
// gone on alone for a while, each joins it as soon as it runs, and none is
// waited for before it comes.
//
// Why not an OpenMP region: the thread that opens one waits until every
// thread of the team runs, and waking an idle core took 2 to 7 ms on the
// machines measured (docs/eclat.md), more than many whole searches. Here the
// caller goes on searching; work is handed to a helper only once it is
// there asking for it, so a search that ends before any helper came waited
// for none. The threads are made on first need and kept, asleep, for the
// life of the process.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace apriori::mining {

class HelperThreads {
 public:
  // The process's helpers.
  static HelperThreads& shared();

  // Runs work(helper) on helpers 1 .. count as each wakes, while the caller
  // goes on; false, and nothing runs, when another search has them. As many
  // as the system lets the process make take part. What `work` holds lives
  // until the last helper in it has left.
  bool start(std::function<void(int)> work, int count);
  // Helpers not in the work yet never enter it. Those in it are not waited
  // for: a helper that went to sleep may take milliseconds to wake, so the
  // work must let a late one leave without touching what the caller frees
  // (team.cpp keeps what they may still read alive in the copy).
  void finish();

 private:
  using Work = std::function<void(int)>;
  struct Helper {
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<const Work> work;  // to enter, until it does or finish() takes it back
    std::thread thread;                // never joined: it lives as long as the process
  };

  HelperThreads() = default;
  static void run(Helper& helper, int index);

  std::mutex mutex_;
  std::vector<std::unique_ptr<Helper>> helpers_;  // helper k at k - 1
  bool busy_ = false;                             // a search has them
  int wanted_ = 0;                                // helpers 1 .. wanted_ take part
};

}  // namespace apriori::mining
