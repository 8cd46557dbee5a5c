// End-to-end tests of where apriori-mine writes: --output replaces a file
// only after a successful run, keeps its mode, follows a symbolic link,
// writes a FIFO or a device in place; standard output errors are reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

namespace fs = std::filesystem;

// Masks off the file-type bits that st_mode also holds and keeps the permission, set-id and sticky
// bits, so the result compares directly with a literal such as 0640. stat follows symbolic links,
// so a link gives the mode of its target.
mode_t modeOf(const fs::path& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(AprioriMine, OutputFileReceivesTheItemsetsAndNothingIsLeftBeside) {
  const RunResult result = run({"ex.txt", "--support", "2", "--output", "found.txt"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_EQ(canonicalItemsets(readFile(dir / "found.txt")), kExampleItemsets);
  // The whole listing is compared, so a temporary file left under whatever name fails the test.
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "found.txt"}));
}

TEST_F(AprioriMine, OutputFileReplacesAnOlderOneAndKeepsItsMode) {
  // None of these is 0644, which a new file gets under the common umask 022, so a replacement that
  // took default permissions would show.
  for (const mode_t mode : {0600u, 0640u, 0755u}) {
    // Far longer than the example's itemsets: bytes of the older file left behind the new ones
    // would break the comparison.
    writeFile(dir / "found.txt", std::string(5000, 'x'));
    // Set after the write, since on later passes the file still has the mode of the pass before.
    fs::permissions(dir / "found.txt", static_cast<fs::perms>(mode));
    const RunResult result = run({"ex.txt", "--support", "2", "--threads", "3", "-o", "found.txt"});
    EXPECT_TRUE(exitedWith(result, 0));
    EXPECT_EQ(canonicalItemsets(readFile(dir / "found.txt")), kExampleItemsets);
    EXPECT_EQ(modeOf(dir / "found.txt"), mode) << std::oct << mode;
  }
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "found.txt"}));
}

// The three runs fail at different points: on an item the stated counts exclude, on an input that
// cannot be opened, and on a support above the 4 transactions. They share one output file, so the
// comparison at the end covers them all.
TEST_F(AprioriMine, FailedRunLeavesAnOlderOutputAlone) {
  writeFile(dir / "found.txt", "older\n");
  // Refused by the stated counts, after the output was named.
  const RunResult counts = run({"ex.txt", "--support", "2", "--items", "3", "-o", "found.txt"});
  EXPECT_TRUE(exitedWith(counts, 1));
  const RunResult missing = run({"missing.txt", "--support", "2", "-o", "found.txt"});
  EXPECT_TRUE(exitedWith(missing, 1));
  const RunResult support = run({"ex.txt", "--support", "5", "-o", "found.txt"});
  EXPECT_TRUE(exitedWith(support, 2));
  EXPECT_EQ(readFile(dir / "found.txt"), "older\n");
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "found.txt"}));
}

TEST_F(AprioriMine, OutputThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
  fs::create_directory(dir / "results");
  writeFile(dir / "results" / "found.txt", "older\n");
  fs::permissions(dir / "results" / "found.txt", static_cast<fs::perms>(0600));
  // The link's text is relative, so it resolves from the folder holding the link.
  fs::create_symlink("results/found.txt", dir / "latest");
  const RunResult result = run({"ex.txt", "--support", "2", "-o", "latest"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_TRUE(fs::is_symlink(dir / "latest"));
  // Compares the text of the link, so a link rewritten with an absolute path would fail even
  // though it led to the same file.
  EXPECT_EQ(fs::read_symlink(dir / "latest"), "results/found.txt");
  EXPECT_EQ(canonicalItemsets(readFile(dir / "results" / "found.txt")), kExampleItemsets);
  EXPECT_EQ(modeOf(dir / "results" / "found.txt"), 0600u);
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "latest", "results"}));
  // A temporary file made beside the target would lie in this folder, where the listing above does
  // not show it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "results"), fs::directory_iterator()), 1);
}

TEST_F(AprioriMine, OutputToAFifoIsWrittenInPlace) {
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader needs its own thread,
  // started before the run. Only after join may received be read here.
  std::thread reader([&] { received = readFile(dir / "pipe"); });
  const RunResult result = run({"ex.txt", "--support", "2", "-o", "pipe"});
  reader.join();
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(canonicalItemsets(received), kExampleItemsets);
  // Renaming a finished file over the path would have left a regular file here.
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "pipe"}));
}

TEST_F(AprioriMine, OutputToADeviceIsWrittenInPlace) {
  const RunResult result = run({"ex.txt", "--support", "2", "-o", "/dev/null"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"ex.txt"});
}

TEST_F(AprioriMine, OutputNamingAFolderFailsAndLeavesNoTemporaryFile) {
  fs::create_directory(dir / "target");
  const RunResult result = run({"ex.txt", "--support", "2", "--output", "target"});
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_NE(result.stderrText.find("cannot write target: Is a directory"), std::string::npos)
      << result.stderrText;
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "target"}));
  // Nothing may be written inside the folder either, as a move into it would do.
  EXPECT_TRUE(fs::is_empty(dir / "target"));
}

// Standard output that cannot take the itemsets: one line and exit status 1,
// never a silent success.
struct StdoutCase {
  const char* name;
  // Shell text put after the command. ">&-" closes descriptor 1, /dev/full fails each write for
  // lack of space, and "1</dev/null" opens descriptor 1 for reading only, so writing to it gives
  // the same error as a closed one.
  const char* redirect;
  const char* message;
};

// Test names show the case's name, not the bytes of the struct.
void PrintTo(const StdoutCase& c, std::ostream* os) { *os << c.name; }

class StandardOutput : public AprioriMine, public testing::WithParamInterface<StdoutCase> {};

TEST_P(StandardOutput, AWriteErrorIsReported) {
  const RunResult result =
      shell("exec \"$MINE\" ex.txt --support 2 " + std::string(GetParam().redirect));
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_TRUE(oneOwnLine(result.stderrText));
  EXPECT_NE(result.stderrText.find(GetParam().message), std::string::npos) << result.stderrText;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StandardOutput,
    testing::Values(
        StdoutCase{"Closed", ">&-", "cannot write standard output: Bad file descriptor"},
        StdoutCase{"Full", ">/dev/full", "cannot write standard output: No space left on device"},
        StdoutCase{"ReadOnly", "1</dev/null", "cannot write standard output: Bad file descriptor"}),
    [](const testing::TestParamInfo<StdoutCase>& info) { return std::string(info.param.name); });

// With standard output closed, the itemsets must not land in a file opened later.
TEST_F(AprioriMine, AClosedStandardOutputIsNotReusedForTheOutputFile) {
  // A newly opened file gets the lowest free descriptor, which is 1 here unless the program guards
  // it. A closed standard output is no error in itself when the itemsets go to a file, hence exit
  // status 0.
  const RunResult result = shell("exec \"$MINE\" ex.txt --support 2 -o found.txt >&-");
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(canonicalItemsets(readFile(dir / "found.txt")), kExampleItemsets);
}

TEST_F(AprioriMine, DashAsOutputIsStandardOutput) {
  const RunResult result = run({"ex.txt", "--support", "2", "-o", "-"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(canonicalItemsets(result.stdoutText), kExampleItemsets);
  // No file called "-" may appear.
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"ex.txt"});
}

}  // namespace
}  // namespace apriori_mine_test
