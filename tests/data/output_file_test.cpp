// The output file: written whole or not at all, the older file's mode kept,
// symbolic links followed, FIFOs and devices written in place, every write
// error reported.
#include "data/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

mode_t modeOf(const fs::path& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Opens `path`, writes `bytes` and commits; the error line, or "" on success.
std::string writeWhole(const std::string& path, const std::string& bytes) {
  OutputFile out;
  std::string error;
  if (!out.open(path, error)) return error;
  out.write(bytes);
  if (!out.commit(error)) return error;
  return "";
}

class OutputFileTest : public testing::Test {
 protected:
  std::string at(const std::string& name) const { return (dir / name).string(); }
  TempDir dir;
};

TEST_F(OutputFileTest, ANewFileGetsTheBytesAndThePlainModeAndNothingBeside) {
  const mode_t mask = umask(022);
  EXPECT_EQ(writeWhole(at("new.txt"), "0 1 (2)\n"), "");
  umask(mask);
  EXPECT_EQ(readFile(dir / "new.txt"), "0 1 (2)\n");
  EXPECT_EQ(modeOf(dir / "new.txt"), 0644u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"new.txt"});
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsMode) {
  for (const mode_t mode : {0600u, 0640u, 0755u, 0444u}) {
    writeFile(dir / "kept.txt", "older contents that are longer\n");
    ASSERT_EQ(chmod(at("kept.txt").c_str(), mode), 0);
    EXPECT_EQ(writeWhole(at("kept.txt"), "new\n"), "") << std::oct << mode;
    EXPECT_EQ(readFile(dir / "kept.txt"), "new\n");
    EXPECT_EQ(modeOf(dir / "kept.txt"), mode) << std::oct << mode;
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"kept.txt"});
}

TEST_F(OutputFileTest, WhileWritingTheOlderFileIsUntouchedAndADiscardKeepsIt) {
  writeFile(dir / "out.txt", "older\n");
  {
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(at("out.txt"), error)) << error;
    EXPECT_TRUE(out.write(std::string(1 << 20, 'x')));  // beyond the buffer: on disk already
    EXPECT_EQ(readFile(dir / "out.txt"), "older\n");
    EXPECT_EQ(fs::path(out.temporaryPath()).parent_path(), dir.path());
    EXPECT_EQ(fs::file_size(out.temporaryPath()), std::uintmax_t{1} << 20);
    out.discard();
  }
  EXPECT_EQ(readFile(dir / "out.txt"), "older\n");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
  // Destroyed without a commit: the same.
  {
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(at("out.txt"), error)) << error;
    out.write("half");
  }
  EXPECT_EQ(readFile(dir / "out.txt"), "older\n");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST_F(OutputFileTest, ManySmallAndLargeWritesArriveInOrder) {
  std::string expected;
  OutputFile out;
  std::string error;
  ASSERT_TRUE(out.open(at("big.txt"), error)) << error;
  for (int i = 0; i < 100000; ++i) {
    const std::string line = std::to_string(i) + " (" + std::to_string(i * 7) + ")\n";
    expected += line;
    ASSERT_TRUE(out.write(line));
    if (i % 25000 == 0) {
      const std::string block(300000, static_cast<char>('a' + i % 26));
      expected += block;
      ASSERT_TRUE(out.write(block));
    }
  }
  ASSERT_TRUE(out.commit(error)) << error;
  EXPECT_EQ(readFile(dir / "big.txt"), expected);
}

TEST_F(OutputFileTest, ASymbolicLinkIsFollowedAndStaysALink) {
  fs::create_directory(dir / "real");
  writeFile(dir / "real" / "target.txt", "older\n");
  ASSERT_EQ(chmod(at("real/target.txt").c_str(), 0600), 0);
  // A relative link, through a second link: each resolved from its own folder.
  fs::create_symlink("real/target.txt", dir / "link1");
  fs::create_symlink("link1", dir / "link2");
  EXPECT_EQ(writeWhole(at("link2"), "through\n"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "link1"));
  EXPECT_TRUE(fs::is_symlink(dir / "link2"));
  EXPECT_EQ(readFile(dir / "real" / "target.txt"), "through\n");
  EXPECT_EQ(modeOf(dir / "real" / "target.txt"), 0600u);
  EXPECT_EQ(entries(dir / "real"), std::vector<std::string>{"target.txt"});
}

TEST_F(OutputFileTest, ALinkToAMissingFileCreatesItsTarget) {
  fs::create_directory(dir / "real");
  fs::create_symlink(dir / "real" / "later.txt", dir / "dangling");  // an absolute link
  EXPECT_EQ(writeWhole(at("dangling"), "made\n"), "");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(readFile(dir / "real" / "later.txt"), "made\n");
}

TEST_F(OutputFileTest, AFifoIsWrittenInPlace) {
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readFile(dir / "pipe"); });
  const std::string error = writeWhole(at("pipe"), "0 (3)\n1 (2)\n");
  reader.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(received, "0 (3)\n1 (2)\n");
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"pipe"});
}

TEST_F(OutputFileTest, ADeviceIsWrittenInPlace) {
  OutputFile out;
  std::string error;
  ASSERT_TRUE(out.open("/dev/null", error)) << error;
  // Never let a temporary file be renamed over the device.
  const bool inPlace = out.temporaryPath().empty();
  if (!inPlace) out.discard();
  ASSERT_TRUE(inPlace) << out.temporaryPath();
  EXPECT_TRUE(out.write("anything\n"));
  EXPECT_TRUE(out.commit(error)) << error;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(OutputFileTest, AFullDeviceIsAnErrorAtCommit) {
  OutputFile out;
  std::string error;
  ASSERT_TRUE(out.open("/dev/full", error)) << error;
  out.write("0 (3)\n");
  EXPECT_FALSE(out.commit(error));
  EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
}

// A run ended by a signal while it writes leaves the older file and no
// temporary file, and still ends by that signal.
TEST_F(OutputFileTest, ASignalThatEndsTheProgramRemovesTheTemporaryFile) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    writeFile(dir / "out.txt", "older\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      OutputFile out;
      std::string error;
      if (!out.open(at("out.txt"), error)) _exit(3);
      out.write(std::string(1 << 20, 'x'));
      if (out.temporaryPath().empty() || !fs::exists(out.temporaryPath())) _exit(4);
      raise(number);
      _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), number);
    EXPECT_EQ(readFile(dir / "out.txt"), "older\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"}) << number;
  }
}

// A program that ignores a signal keeps ignoring it.
TEST_F(OutputFileTest, AnIgnoredSignalStaysIgnored) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGHUP, SIG_IGN);
    OutputFile out;
    std::string error;
    if (!out.open(at("out.txt"), error)) _exit(3);
    raise(SIGHUP);
    out.write("done\n");
    _exit(out.commit(error) ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(dir / "out.txt"), "done\n");
}

struct Refusal {
  const char* name;
  const char* path;  // in the temporary folder
  const char* message;
};

// Test names show the case's name, not the bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class OutputFileRefusal : public OutputFileTest, public testing::WithParamInterface<Refusal> {};

TEST_P(OutputFileRefusal, OpenFailsWithOneLineAndLeavesNothing) {
  fs::create_directory(dir / "folder");
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  OutputFile out;
  std::string error;
  EXPECT_FALSE(out.open(at(GetParam().path), error));
  EXPECT_EQ(error, "cannot write " + at(GetParam().path) + ": " + GetParam().message);
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"folder", "loop1", "loop2"}));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OutputFileRefusal,
    testing::Values(Refusal{"Folder", "folder", "Is a directory"},
                    Refusal{"MissingFolder", "no/such/out.txt", "No such file or directory"},
                    Refusal{"LinkLoop", "loop1", "Too many levels of symbolic links"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(OutputFileDescriptor, AClosedOrReadOnlyDescriptorIsRefusedAtOnce) {
  OutputFile out;
  std::string error;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The read end of a pipe cannot be written.
  EXPECT_FALSE(out.openDescriptor(fds[0], "standard output", error));
  EXPECT_EQ(error, "cannot write standard output: Bad file descriptor");
  close(fds[0]);
  close(fds[1]);
  error.clear();
  EXPECT_FALSE(out.openDescriptor(fds[1], "standard output", error));
  EXPECT_EQ(error, "cannot write standard output: Bad file descriptor");
}

TEST(OutputFileDescriptor, APipeWithoutReaderIsAnErrorNotASuccess) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // The test runner ignores nothing by default: keep SIGPIPE from ending it.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  OutputFile out;
  std::string error;
  ASSERT_TRUE(out.openDescriptor(fds[1], "standard output", error)) << error;
  out.write("0 (3)\n");
  EXPECT_FALSE(out.commit(error));
  EXPECT_EQ(error, "cannot write standard output: Broken pipe");
  sigaction(SIGPIPE, &previous, nullptr);
  close(fds[1]);
}

}  // namespace
