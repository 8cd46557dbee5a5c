/*
 * Runs a program as a child with its standard error on a pseudo-terminal and its input and output
 * on pipes, and gathers what it prints. The constructor writes the whole input and closes that
 * pipe, so the child meets end of file after the last answer. Output is collected only inside
 * pump, which waitFor, stop and finish call in loops. finish reaps the child; if it was not
 * reached, the destructor kills it.
 */
#include "tests/bench/terminal_child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

TerminalChild::TerminalChild(const std::string& program, const std::string& input,
                             const std::filesystem::path& workDir, int columns) {
  int slave = -1;
  winsize size{};
  size.ws_row = 40;
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  int inPipe[2], outPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(slave, 2);
    for (int fd : {master_, slave, inPipe[0], inPipe[1], outPipe[0], outPipe[1]}) close(fd);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its copies of the child's ends, or reads would never report that the
  // child has closed them.
  close(slave);
  close(inPipe[0]);
  close(outPipe[1]);
  out_ = outPipe[0];
  signal(SIGPIPE, SIG_IGN);
  // The answers fit in the pipe's buffer.
  const ssize_t written = write(inPipe[1], input.data(), input.size());
  close(inPipe[1]);
  if (written != static_cast<ssize_t>(input.size())) throw std::runtime_error("short write");
}

TerminalChild::~TerminalChild() {
  if (!finished_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (out_ >= 0) close(out_);
}

bool TerminalChild::pump(int milliseconds) {
  pollfd fds[2];
  std::string* texts[2];
  int* owners[2];
  nfds_t n = 0;
  for (auto [fd, text] : {std::pair{&master_, &terminal_}, std::pair{&out_, &stdout_}}) {
    if (*fd < 0) continue;
    fds[n] = {*fd, POLLIN, 0};
    texts[n] = text;
    owners[n++] = fd;
  }
  if (n == 0) return false;
  // A timeout also returns true: it means a stream is still open, not that text arrived.
  if (poll(fds, n, milliseconds) <= 0) return true;
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[65536];
    const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
    // The terminal's master reports EIO once no one holds the other side.
    if (r <= 0) {
      // Writing -1 through the owner pointer updates the member itself, so later pumps skip it and
      // the destructor does not close it twice.
      close(*owners[i]);
      *owners[i] = -1;
    } else {
      texts[i]->append(buffer, static_cast<std::size_t>(r));
    }
  }
  return true;
}

bool TerminalChild::waitFor(const std::string& needle, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (terminal_.find(needle) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || !pump(100)) return false;
  }
  return true;
}

void TerminalChild::stop() {
  kill(pid_, SIGSTOP);
  int status = 0;
  // WUNTRACED makes waitpid return for a stopped child; without it the call would wait for the
  // child's exit.
  waitpid(pid_, &status, WUNTRACED);
  // Everything written before the stop is in the terminal's buffer now.
  while (pump(200)) {
    pollfd probe{master_, POLLIN, 0};
    if (master_ < 0 || poll(&probe, 1, 200) <= 0) break;
  }
}

void TerminalChild::resume() { kill(pid_, SIGCONT); }

int TerminalChild::finish() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (pump(1000)) {
    if (std::chrono::steady_clock::now() > deadline) kill(pid_, SIGKILL);
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  // Once reaped, the pid may be reused, so this keeps the destructor from signalling it.
  finished_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
