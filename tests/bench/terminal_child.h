// apriori-bench running with its standard error on a real pseudo-terminal
// (so that its progress line and summary are shown), its standard output on
// a pipe, and its answers written up front. The test can wait for text on
// the terminal, stop the program at that point, change the world, and let it
// go on.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

class TerminalChild {
 public:
  TerminalChild(const std::string& program, const std::string& input,
                const std::filesystem::path& workDir, int columns = 200);
  ~TerminalChild();
  TerminalChild(const TerminalChild&) = delete;
  TerminalChild& operator=(const TerminalChild&) = delete;

  // Reads until `needle` is on the terminal; false after `seconds`.
  bool waitFor(const std::string& needle, int seconds = 120);
  // SIGSTOP, waits until the program has stopped, then reads everything it
  // wrote before: afterwards terminal() holds all it has done so far.
  void stop();
  void resume();
  // Reads until both outputs close and returns the exit status (-1 for a signal).
  int finish();

  const std::string& terminal() const { return terminal_; }
  const std::string& stdoutText() const { return stdout_; }

 private:
  // Reads what is available within `milliseconds`; false once nothing is open.
  bool pump(int milliseconds);

  pid_t pid_ = -1;
  int master_ = -1;
  int out_ = -1;
  std::string terminal_;
  std::string stdout_;
  bool finished_ = false;
};
