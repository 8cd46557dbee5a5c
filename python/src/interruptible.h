// Long C++ work from Python without freezing the interpreter: the work runs
// on a thread of its own with the GIL released, while the calling thread
// (Python's main thread, where signal handlers run) asks Python every 50 ms
// whether a signal arrived. When a handler raises (KeyboardInterrupt on
// Ctrl-C), `stop` is called so that the work winds down (the miners poll
// ItemsetReceiver::stopRequested() every few milliseconds), the thread is
// joined, and the Python exception propagates: nothing of the partial
// result escapes and the interpreter stays usable.
#pragma once

#include <functional>

namespace apriori::python {

// Call with the GIL held. What `work` throws is rethrown here once it ends.
void runInterruptible(const std::function<void()>& work, const std::function<void()>& stop);

}  // namespace apriori::python
