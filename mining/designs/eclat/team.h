// How the eclat search runs on several threads: branches handed out when a
// thread is idle (lazy splitting), and, when the output can be written at
// offsets, two passes that let every thread write what it found.
//
// The walk from the root goes on alone at first: a search of half a
// millisecond (TaskRules::inviteSeconds) ends before other threads would even
// have woken up, and is not made slower by them. Then, once the work left looks worth
// it (TaskRules::shareSeconds, or after aloneSeconds in any case), the helper
// threads (helpers.h) are woken; each joins as soon as it runs. Before
// each node a walker asks whether a thread is waiting for work (more
// waiting than work handed out and not yet taken); if so, it takes its
// shallowest loop that still has children not begun and hands the later
// half of them (the last one, if only one is left) to it. The shallowest
// loop holds the largest branches, so handouts are few and large; a thread
// that runs dry waits (spinning a while, then asleep) until another walker,
// at its next node, hands it half of what it has left, wherever that is. A
// handout gets the prefix and the class it needs: the root's is shared, a
// deeper class is copied (the walker's arena frees it when the loop ends,
// and nothing waits for the handout).
//
// The order of the output does not depend on the threads: the children
// handed out go into a new part placed right after the part the walker
// delivers into now; the first time a loop hands children out, a second new
// part right after that one takes what follows the loop, and the walker moves
// on to it when the loop ends. This is exact because a loop hands out only
// while every shallower loop of the path has nothing left to begin, so no
// deeper loop has handed anything out before it: everything the loop still
// delivers before the children handed out lands in the current part (or in
// parts split off it, which come right after it). So the parts, in their
// order, hold exactly the itemsets of the one-thread depth-first walk, in that
// walk's order, for any number of threads and any timing.
//
// Writing at offsets (the receiver's offsets(), a file being replaced): the
// first part is streamed as it comes, straight to the file; every other
// part is recorded (records.h): its byte count, its nodes, its
// checkpoints. Once every part is done, the file is given the room for the
// recorded bytes (a full disk fails here, before they are written), and all
// threads take ranges of the recorded parts in turn, each formatting its
// range into a region written at the range's offset. Every byte is
// formatted once and written once, by the thread that replays it.
//
// Errors: no exception leaves a walk (RegionErrors keeps the first; the
// other walkers stop at their next node); every part is closed, and the
// first error is thrown again once every thread has left the search.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "mining/designs/eclat/branches.h"
#include "mining/designs/eclat/walker.h"

namespace apriori::mining {

// Which part of the tree a search walks, and what becomes of a recording.
struct SearchRequest {
  // Below one branch: path[0] the root's child, then each step a child's
  // index among its parent's children; begin and end are then that node's
  // children, and withRoot its own itemsets. Empty: the root's.
  std::vector<int> path;
  int begin = 0, end = -1;  // the root's branches (children) walked; -1: to the last
  bool withRoot = true;     // the root's own itemsets too
  bool writeAfter = true;   // a recording is written once walked (else the caller keeps it)
};

// The request of the root's branches [begin, end), branch 0 the root's own
// itemsets, branch k its child k - 1; and of a unit (EclatUnit), which may
// lie below a branch. Either is recorded, not written.
SearchRequest branchRequest(int begin, int end);
SearchRequest unitRequest(const EclatUnit& unit);

// What a search did on its threads, for reports.
struct SearchReport {
  int threadsUsed = 1;               // threads that took part
  bool recorded = false;             // the output went in two passes
  std::vector<double> writeSeconds;  // per thread: CPU time writing recorded ranges
  std::uint64_t ranges = 0;          // recorded ranges written
  std::size_t recordBytes = 0;       // memory the records held
  std::uint64_t recordsSpilled = 0;  // bytes of records kept in a temporary file instead
};

// A thread's CPU time so far, in seconds.
double threadCpuSeconds();

class SearchSchedule;  // the handouts and ranges waiting for a thread (team.cpp)

// One search on its threads: thread 0 is the caller's, the others helpers
// (helpers.h). Made shared: a helper late to the search holds it until it
// has left.
class SearchTeam {
 public:
  SearchTeam(SearchShared& shared, int team, bool writeAfter);
  ~SearchTeam();

  // What each thread does once the first walk is under way: walk the
  // handouts, then write recorded ranges.
  void work(int thread);

  // For the walkers: who waits for work, and work handed out.
  const WorkCounters& counters() const;
  void post(std::unique_ptr<Handout> handout);
  // The first walk, from the root, is over.
  void walked();
  // Once the caller has nothing more to do: waits for the threads still
  // active; those that come later find nothing.
  void close();
  SearchReport report() const;

 private:
  void walk(Handout& handout, Workspace& ws);
  // Once every walk is over: room for the recorded bytes, and their ranges
  // for every thread to write.
  void secondPass();
  void write(const Recording::Range& range);

  struct alignas(64) Seconds {
    double seconds = 0;
  };
  SearchShared& shared_;
  std::unique_ptr<SearchSchedule> schedule_;
  std::vector<Seconds> writeSeconds_;
  std::atomic<int> helpersUsed_{0};
  bool writeAfter_ = true;
  bool recorded_ = false;
};

}  // namespace apriori::mining
