// The signals a console program meets, handled in one place.
// - SIGPIPE: when the reader of standard output goes away (`| head`), a
//   write fails with EPIPE, which the program reports, instead of the
//   program ending without a word.
// - SIGINT, SIGTERM, SIGHUP (Ctrl-C, kill, a closed terminal): the program
//   ends as the signal says, but first removes the temporary files it is
//   writing, so that nothing half-written is left behind.
#pragma once

#include <signal.h>

#include <atomic>
#include <csignal>
#include <string>

namespace apriori::console {

// From now on a write to a pipe or socket without a reader fails with EPIPE
// instead of ending the program. Children started later inherit it.
void reportBrokenPipes();

// SIGPIPE ignored for the lifetime of the object (while writing to a child
// that may end early), then restored as it was.
class BrokenPipesReported {
 public:
  BrokenPipesReported();
  ~BrokenPipesReported();
  BrokenPipesReported(const BrokenPipesReported&) = delete;
  BrokenPipesReported& operator=(const BrokenPipesReported&) = delete;

 private:
  struct sigaction previous_ {};
};

// The most files that can be removed at once (a program writes a few at a
// time: a chart's PNG and SVG, say).
inline constexpr int kRemovalSlots = 8;

// Removes `path` if SIGINT, SIGTERM or SIGHUP ends the program before
// keepOnEndingSignal is called with the returned slot. A signal the program
// ignores (nohup) or handles itself is left alone. -1 when the path is too
// long or every slot is taken: the file is then not removed by a signal.
int removeOnEndingSignal(const std::string& path);

// The file of `slot` is no longer removed by a signal (it has been renamed
// into place or removed). Does nothing for -1.
void keepOnEndingSignal(int slot);

// While one lives, SIGINT and SIGTERM do not end the program: the first is
// noted, so that a long run can stop cleanly and say so; a second one goes
// to whatever handled the signal before (the removal of temporary files
// above, then the end of the program). Install it after the files to remove
// are registered. One at a time.
class StopOnSignal {
 public:
  StopOnSignal();
  ~StopOnSignal();
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  // The signal that arrived (SIGINT or SIGTERM), or 0.
  static int received();
  // The flag the handler sets (to the signal's number), for code that polls it.
  static const std::atomic<int>* flag();

  // The point of no return of a run, taken right before its result is put
  // in place (the rename of its output). When a signal has already arrived
  // (or is ending the program), returns it and decides nothing: the caller
  // discards the result and stops. Otherwise returns 0, and from then on
  // SIGINT, SIGTERM and SIGHUP neither stop nor end the program, as long as
  // they are handled here (by this class or by the removal of temporary
  // files above), until the next StopOnSignal: a result in place is a
  // success, and the program must be able to say so. The test and the
  // decision are one atomic step against the handlers, on any thread.
  static int settle();
};

// Ends the program as `number` would have with its default action, so that
// the caller (a shell, make) sees the same status as for a program that did
// not catch it.
[[noreturn]] void endAsSignal(int number);

}  // namespace apriori::console
