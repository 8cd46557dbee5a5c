// Helpers shared by the test suites: a temporary working folder, files on
// disk, and running a built program with a scripted standard input.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// Sanitizer builds reserve terabytes of address space for their shadow
// memory, so they cannot start under an address-space limit (ulimit -v):
// the tests that set one skip it there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// ThreadSanitizer looks for races: a run on one thread has none to show.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif
#else
inline constexpr bool kThreadSanitized = false;
#endif

// A fresh folder under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

struct RunResult {
  int exitCode = -1;  // the exit status, or -1 when the program did not exit normally
  int signal = 0;     // the signal that ended it, if any
  std::string stdoutText;
  std::string stderrText;
};

// Runs `program` with `args` in `workDir`, feeding `input` on standard input
// and collecting both output streams. Kills it after `timeoutSeconds`.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const std::filesystem::path& workDir,
                     int timeoutSeconds = 120);

}  // namespace test_support
