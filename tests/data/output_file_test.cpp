// The output file: written whole or not at all, the older file's mode kept,
// symbolic links followed, FIFOs and devices written in place, every write
// error reported, a file the user could not write never replaced; and a
// program's own file (stats.csv, runs.csv), never written through a link,
// into a FIFO or a device, replaced whole or written in place.
#include "data/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

using namespace apriori::data;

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

// The gate is asked once, when every byte is in the temporary file and the
// older file is still in place; what it refuses leaves the older file alone,
// with the gate's reason as the error.
TEST_F(OutputFileTest, TheCommitGateIsAskedOnceRightBeforeTheRename) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "let through");
    writeFile(dir / "out.txt", "older\n");
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(at("out.txt"), error)) << error;
    const std::string temporary = out.temporaryPath();
    int asked = 0;
    std::string seenThen, oldThen;
    out.setCommitGate([&] {
      ++asked;
      seenThen = readFile(temporary);
      oldThen = readFile(dir / "out.txt");
      return refuse ? std::string("called off") : std::string();
    });
    out.write("0 1 (2)\n");
    EXPECT_EQ(out.commit(error), !refuse);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(seenThen, "0 1 (2)\n");
    EXPECT_EQ(oldThen, "older\n");
    EXPECT_EQ(error, refuse ? "cannot write " + at("out.txt") + ": called off" : "");
    EXPECT_EQ(readFile(dir / "out.txt"), refuse ? "older\n" : "0 1 (2)\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
  }
}

// Written in place (a pipe), the gate holds back the bytes still buffered.
TEST(OutputFileDescriptor, TheCommitGateHoldsBackTheLastBytesWrittenInPlace) {
  for (const bool refuse : {false, true}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.openDescriptor(fds[1], "the pipe", error)) << error;
    out.setCommitGate([&] { return refuse ? std::string("called off") : std::string(); });
    out.write("0 1 (2)\n");
    EXPECT_EQ(out.commit(error), !refuse);
    EXPECT_EQ(error, refuse ? "cannot write the pipe: called off" : "");
    close(fds[1]);
    char buffer[64];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
              refuse ? "" : "0 1 (2)\n");
  }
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

// The rest of a file given at offsets, by several threads in no order, after
// what write() gave: the file holds every byte in place, and commit checks
// that each reserved byte came.
TEST_F(OutputFileTest, BytesAtOffsetsFromManyThreadsLandInPlace) {
  writeFile(dir / "out.txt", "older\n");
  const std::string head = "items,size,support,relativeSupport\n";
  std::vector<std::string> pieces;
  std::string expected = head;
  for (int i = 0; i < 64; ++i) {
    pieces.push_back(
        std::string(static_cast<std::size_t>(1000 + i * 997), static_cast<char>('a' + i % 26)));
    expected += pieces.back();
  }
  OutputFile out;
  std::string error;
  ASSERT_TRUE(out.open(at("out.txt"), error)) << error;
  EXPECT_TRUE(out.positionable());
  ASSERT_TRUE(out.write(head));
  ASSERT_TRUE(out.reserve(expected.size() - head.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Each thread its own pieces, last first.
      for (int i = 63 - t; i >= 0; i -= 4) {
        std::uint64_t offset = head.size();
        for (int k = 0; k < i; ++k) offset += pieces[static_cast<std::size_t>(k)].size();
        EXPECT_TRUE(out.writeAt(offset, pieces[static_cast<std::size_t>(i)]));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(readFile(dir / "out.txt"), "older\n") << "replaced only at commit";
  ASSERT_TRUE(out.commit(error)) << error;
  EXPECT_EQ(readFile(dir / "out.txt"), expected);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
}

// A range never written, or one outside what was reserved, is a failed
// output: the older file stays and no temporary file is left.
TEST_F(OutputFileTest, BytesAtOffsetsMissingOrOutsideTheReservedRangeFailTheCommit) {
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::string bytes;
    bool streamAfter;  // write() after reserve(): the rest must go at offsets
    const char* error;
  };
  const Case cases[] = {
      {"a range missing", 4, "abcd", false,
       "cannot write OUT: only 4 of the 8 bytes counted for it were written"},
      {"before the reserved range", 2, "ab", false, "cannot write OUT: Invalid argument"},
      {"beyond its end", 13, "ab", false, "cannot write OUT: Invalid argument"},
      {"across its end", 8, "abcdefgh", false, "cannot write OUT: Invalid argument"},
      {"streamed after reserve()", 4, "abcdefgh", true, "cannot write OUT: Invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "out.txt", "older\n");
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(at("out.txt"), error)) << error;
    ASSERT_TRUE(out.write("head"));
    ASSERT_TRUE(out.reserve(8));
    if (c.streamAfter) {
      EXPECT_FALSE(out.write("more"));
    }
    out.writeAt(c.offset, c.bytes);
    EXPECT_FALSE(out.commit(error));
    std::string expected = c.error;
    expected.replace(expected.find("OUT"), 3, at("out.txt"));
    EXPECT_EQ(error, expected);
    EXPECT_EQ(readFile(dir / "out.txt"), "older\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
  }
}

// Room the file may not have (beyond the file size limit, as on a full disk)
// fails at reserve(), before any byte of the rest is written.
TEST_F(OutputFileTest, ReservingMoreThanTheFileMayHoldFailsBeforeWriting) {
  writeFile(dir / "out.txt", "older\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    OutputFile out;
    std::string error;
    if (!out.open(at("out.txt"), error)) _exit(3);
    out.write("head\n");
    if (out.reserve(std::uint64_t{2} << 20)) _exit(4);
    if (out.writeAt(5, "x")) _exit(5);
    if (out.commit(error)) _exit(6);
    _exit(error == "cannot write " + at("out.txt") + ": File too large" ? 0 : 7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(dir / "out.txt"), "older\n");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
}

// Only a file being replaced takes bytes at offsets: a FIFO, a device or
// standard output is written as a stream.
TEST_F(OutputFileTest, OnlyAFileBeingReplacedTakesBytesAtOffsets) {
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  const int reader = ::open(at("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const std::string& path : {at("fifo"), std::string("/dev/null"), std::string("-")}) {
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(path, error)) << error;
    EXPECT_FALSE(out.positionable()) << path;
    EXPECT_FALSE(out.reserve(4)) << path;
    out.discard();
  }
  ::close(reader);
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

// ---- a program's own file ----

// Runs `body` in a child process that an alarm ends after 20 s, so that an
// open that waits on a FIFO fails the test instead of hanging it; returns the
// child's exit status, or 100 + the signal that ended it.
int inChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(20);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

enum class Way { kReplace, kTruncate, kAppend };

// Opens `path` as a program's own file in one of the three ways.
bool openOwn(OutputFile& out, const std::string& path, Way way, std::string& error) {
  switch (way) {
    case Way::kReplace:
      return out.open(path, error, PathOwner::kProgram);
    case Way::kTruncate:
      return out.openInPlace(path, InPlace::kTruncate, error);
    case Way::kAppend:
      return out.openInPlace(path, InPlace::kAppend, error);
  }
  return false;
}

struct OwnRefusal {
  const char* name;
  const char* path;    // in the temporary folder, or absolute
  const char* reason;  // the words after "cannot write PATH: "
};

void PrintTo(const OwnRefusal& c, std::ostream* os) { *os << c.name; }

class OwnFileRefusal : public OutputFileTest, public testing::WithParamInterface<OwnRefusal> {};

// Refused in every way, with one line; the link's target is neither
// overwritten nor created, and nothing is left beside.
TEST_P(OwnFileRefusal, IsRefusedInEveryWayAndNothingIsTouched) {
  writeFile(dir / "target.csv", "precious\n");
  fs::create_symlink("target.csv", dir / "link.csv");
  fs::create_symlink("missing.csv", dir / "dangling.csv");
  ASSERT_EQ(mkfifo(at("fifo.csv").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.csv");
  const std::string path = GetParam().path[0] == '/' ? GetParam().path : at(GetParam().path);
  for (const Way way : {Way::kReplace, Way::kTruncate, Way::kAppend}) {
    SCOPED_TRACE(static_cast<int>(way));
    const int status = inChild([&] {
      OutputFile out;
      std::string error;
      if (openOwn(out, path, way, error)) return 3;
      if (error != "cannot write " + path + ": " + GetParam().reason) return 4;
      return 0;
    });
    EXPECT_EQ(status, 0) << "3: opened; 4: another message; 114: waited on the FIFO";
  }
  EXPECT_EQ(readFile(dir / "target.csv"), "precious\n");
  EXPECT_FALSE(fs::exists(dir / "missing.csv"));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"dangling.csv", "fifo.csv", "folder.csv",
                                                           "link.csv", "target.csv"}));
}

constexpr const char* kLinkReason =
    "it is a symbolic link, and this program never writes its own files through one; remove the "
    "link or work in another folder";

INSTANTIATE_TEST_SUITE_P(
    Paths, OwnFileRefusal,
    testing::Values(
        OwnRefusal{"Link", "link.csv", kLinkReason},
        OwnRefusal{"DanglingLink", "dangling.csv", kLinkReason},
        OwnRefusal{"Fifo", "fifo.csv",
                   "it is a FIFO (named pipe), not a regular file; remove it or work in another "
                   "folder"},
        OwnRefusal{"Folder", "folder.csv",
                   "it is a folder, not a regular file; remove it or work in another folder"},
        OwnRefusal{"Device", "/dev/null",
                   "it is a character device, not a regular file; remove it or work in another "
                   "folder"},
        OwnRefusal{"MissingFolder", "no/such.csv", "No such file or directory"}),
    [](const testing::TestParamInfo<OwnRefusal>& info) { return std::string(info.param.name); });

TEST_F(OutputFileTest, AnOwnFileIsReplacedWholeOrTruncatedAndAppendedInPlace) {
  std::string error;
  {
    OutputFile out;
    ASSERT_TRUE(out.open(at("runs.csv"), error, PathOwner::kProgram)) << error;
    out.write("a,b\n1,2\n");
    EXPECT_EQ(fs::path(out.temporaryPath()).parent_path(), dir.path());
    ASSERT_TRUE(out.commit(error)) << error;
  }
  EXPECT_EQ(readFile(dir / "runs.csv"), "a,b\n1,2\n");
  // In place keeps the file itself (a lock on it stays valid): the same inode.
  struct stat before {};
  ASSERT_EQ(stat(at("runs.csv").c_str(), &before), 0);
  for (const auto& [how, bytes] :
       {std::pair{InPlace::kTruncate, "header\n"}, std::pair{InPlace::kAppend, "row 1\n"},
        std::pair{InPlace::kAppend, "row 2\n"}}) {
    OutputFile out;
    ASSERT_TRUE(out.openInPlace(at("runs.csv"), how, error)) << error;
    EXPECT_EQ(out.temporaryPath(), "");
    out.write(bytes);
    ASSERT_TRUE(out.commit(error)) << error;
  }
  EXPECT_EQ(readFile(dir / "runs.csv"), "header\nrow 1\nrow 2\n");
  struct stat after {};
  ASSERT_EQ(stat(at("runs.csv").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  // A missing file is created by either way in place.
  OutputFile out;
  ASSERT_TRUE(out.openInPlace(at("new.csv"), InPlace::kAppend, error)) << error;
  out.write("x\n");
  ASSERT_TRUE(out.commit(error)) << error;
  EXPECT_EQ(readFile(dir / "new.csv"), "x\n");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"new.csv", "runs.csv"}));
}

// ---- a file the user could not write ----

// Another user in a folder anyone may write (no sticky bit): the folder would
// let them rename over root's file, and so take it over; the file's own
// permissions say no, and the output file keeps to them.
TEST_F(OutputFileTest, AFileTheUserCouldNotWriteIsNeverReplaced) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user (nobody)";
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  writeFile(dir / "out.txt", "root's\n");
  ASSERT_EQ(chmod(at("out.txt").c_str(), 0644), 0);
  const int status = inChild([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
    // The temporary folder's parents may be closed to other users.
    if (access(dir.path().c_str(), W_OK | X_OK) != 0) return 9;
    OutputFile out;
    std::string error;
    if (out.open(at("out.txt"), error)) return 4;
    if (error != "cannot write " + at("out.txt") + ": Permission denied") return 5;
    // A new file of its own in the same folder is fine.
    if (!out.open(at("mine.txt"), error)) return 6;
    out.write("nobody's\n");
    return out.commit(error) ? 0 : 7;
  });
  if (status == 9) GTEST_SKIP() << "nobody cannot reach the temporary folder";
  EXPECT_EQ(status, 0) << "3: not nobody; 4: opened; 5: another message; 6, 7: own file failed";
  EXPECT_EQ(readFile(dir / "out.txt"), "root's\n");
  struct stat info {};
  ASSERT_EQ(stat(at("out.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(readFile(dir / "mine.txt"), "nobody's\n");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"mine.txt", "out.txt"}));
}

}  // namespace
