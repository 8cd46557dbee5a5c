/*
 * Splits one call over two threads: the worker runs the callable and records its exception, while
 * the caller sleeps on a condition variable and looks in on Python between waits. The mutex guards
 * the finished flag, and the stored exception is read only after the join.
 */
#include "interruptible.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace apriori::python {

namespace py = pybind11;

void runInterruptible(const std::function<void()>& work, const std::function<void()>& stop) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr failure;
  bool interrupted = false;
  {
    // The inner scope gives the GIL back before the throws below, which error_already_set needs.
    const py::gil_scoped_release release;
    std::thread worker([&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard lock(mutex);
      done = true;
      finished.notify_one();
    });
    std::unique_lock lock(mutex);
    while (!done) {
      if (finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) break;
      // Once interrupted, the loop only waits, so stop is called once.
      if (interrupted) continue;
      lock.unlock();
      {
        const py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) interrupted = true;
      }
      if (interrupted) stop();
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  // The handler's exception is still set on this thread.
  if (interrupted) throw py::error_already_set();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace apriori::python
