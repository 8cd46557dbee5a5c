// A process of apriori-mpi that is asked to end by a signal ends at once,
// leaving no temporary output behind. In one process a first SIGINT or
// SIGTERM only asks the run to stop cleanly (console/signals.h); over MPI
// that cannot work when the signal comes because another process died:
// mpirun then sends SIGTERM to the survivors, which would wait in a
// collective for the dead one until mpirun kills them outright, leaving the
// shared file's temporary name beside the target. So a thread watches for
// the signal and, when it comes, removes the temporary file (every process
// knows its name: rank 0, which made it, may be the one that died) and ends
// the process as the signal would have.
#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace apriori::distributed {

class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The temporary file to remove (empty: none); any thread.
  void removeOnSignal(const std::string& path);

 private:
  void watch();

  std::mutex mutex_;
  std::string path_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace apriori::distributed
