// Preloaded into apriori-mine by the signal tests (LD_PRELOAD): delivers a
// signal to the program at an exact moment of putting its -o file in place,
// which a signal sent from outside hits only now and then.
//
//   COMMIT_SIGNAL=15              the signal's number
//   COMMIT_SIGNAL_AT=close        when the temporary file is closed, before
//                                 the program decides to rename it
//                  =rename        right before the rename
//                  =renamed       right after the rename
//                  =renamed-twice twice right after the rename
//
// Only the temporary files of an output ("*.partial-*") are looked at, and
// only the first rename of one; raise() runs the program's handler on this
// thread before it returns, so the moment is exact.
#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int signalNumber() {
  const char* text = std::getenv("COMMIT_SIGNAL");
  return text != nullptr ? std::atoi(text) : 0;
}

bool at(const char* moment) {
  const char* text = std::getenv("COMMIT_SIGNAL_AT");
  return text != nullptr && std::strcmp(text, moment) == 0;
}

bool isPartial(const char* path) { return path != nullptr && std::strstr(path, ".partial-"); }

bool done = false;

}  // namespace

extern "C" int close(int fd) {
  using Close = int (*)(int);
  static const Close real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
  if (!done && at("close") && signalNumber() > 0) {
    char link[64];
    char path[PATH_MAX + 1];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, PATH_MAX);
    if (n > 0) {
      path[n] = '\0';
      if (isPartial(path)) {
        done = true;
        raise(signalNumber());
      }
    }
  }
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const bool ours = !done && isPartial(from) && signalNumber() > 0;
  if (ours && at("rename")) {
    done = true;
    raise(signalNumber());
  }
  const int result = real(from, to);
  if (ours && (at("renamed") || at("renamed-twice"))) {
    done = true;
    raise(signalNumber());
    if (at("renamed-twice")) raise(signalNumber());
  }
  return result;
}
