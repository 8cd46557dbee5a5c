// The three standard streams at start-up. A descriptor that the caller
// closed (`prog <&-`, `prog >&-`) would be handed out again by the next open,
// and then messages, questions or results would be written into a data file
// or read from it.
#pragma once

namespace apriori::console {

// Which of the standard streams the caller had closed.
struct ClosedStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Puts /dev/null on every closed standard stream: read-only on standard input
// and output (so that writing to a closed standard output still fails, as it
// should), write-only on standard error. Call it first thing in main.
ClosedStreams holdClosedStandardStreams();

}  // namespace apriori::console
