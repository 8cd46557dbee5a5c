#include "compare/gnuplot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "console/signals.h"

extern char** environ;

namespace apriori::compare {

std::string findInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::istringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry is the working folder.
    const std::filesystem::path candidate =
        std::filesystem::path(folder.empty() ? std::string_view(".") : std::string_view(folder)) /
        program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

namespace {

// Both ends of one pipe, closed when it goes.
struct Pipe {
  int ends[2] = {-1, -1};
  bool open() { return pipe2(ends, O_CLOEXEC) == 0; }
  void close(int end) {
    if (ends[end] >= 0) ::close(ends[end]);
    ends[end] = -1;
  }
  ~Pipe() {
    close(0);
    close(1);
  }
};

// Feeds `script` to gnuplot and reads its output at the same time, so that
// neither waits on a full pipe. Empty on success.
std::string exchange(Pipe& input, Pipe& output, const std::string& script, std::string& bytes) {
  std::size_t written = 0;
  if (script.empty()) input.close(1);
  char buffer[1 << 16];
  while (output.ends[0] >= 0) {
    pollfd fds[2] = {{output.ends[0], POLLIN, 0}, {input.ends[1], POLLOUT, 0}};
    const nfds_t count = input.ends[1] >= 0 ? 2 : 1;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return std::string("cannot talk to gnuplot: ") + std::strerror(errno);
    }
    if (count == 2 && fds[1].revents != 0) {
      const ssize_t n = write(input.ends[1], script.data() + written, script.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A gnuplot that stopped reading (it failed) shows in its status.
      if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == script.size()) input.close(1);
    }
    if (fds[0].revents != 0) {
      const ssize_t n = read(output.ends[0], buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) return std::string("cannot read gnuplot's chart: ") + std::strerror(errno);
      if (n == 0) {
        output.close(0);
        break;
      }
      if (bytes.size() + static_cast<std::size_t>(n) > kMaxGnuplotOutput) {
        return "gnuplot wrote more than " + std::to_string(kMaxGnuplotOutput >> 20) +
               " MB, which is no chart";
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return {};
}

}  // namespace

GnuplotOutput runGnuplot(const std::string& gnuplot, const std::string& script) {
  GnuplotOutput result;
  Pipe input;
  Pipe output;
  if (!input.open() || !output.open()) {
    result.problem = std::string("cannot start gnuplot: ") + std::strerror(errno);
    return result;
  }
  // The write end must not block: gnuplot's output is read in the same loop.
  fcntl(input.ends[1], F_SETFL, fcntl(input.ends[1], F_GETFL) | O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.ends[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.ends[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(gnuplot.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, gnuplot.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  input.close(0);
  output.close(1);
  if (spawned != 0) {
    result.problem = "cannot start " + gnuplot + ": " + std::strerror(spawned);
    return result;
  }
  {
    // A gnuplot that ends early must not end this program with SIGPIPE.
    const console::BrokenPipesReported reported;
    result.problem = exchange(input, output, script, result.bytes);
  }
  // Unread output left (too much of it, or a failed read): gnuplot must not
  // wait on the pipe for ever.
  if (!result.problem.empty()) kill(pid, SIGTERM);
  input.close(1);
  output.close(0);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (result.problem.empty() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    result.problem = "gnuplot failed, so there is no new chart";
  }
  return result;
}

}  // namespace apriori::compare
