// apriori-mine -o replaces a file by renaming a new one over it, and what
// follows from that: the folder must let the user create and rename files
// (a message names the folder when it does not), a hard link to the older
// file keeps the older contents, setuid and setgid bits are not carried over,
// and the input itself is never the output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/apriori_mine_fixture.h"

namespace apriori_mine_test {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

struct FolderCase {
  const char* name;
  mode_t folderMode;  // of "shared", root's
  bool fileThere;     // shared/out.txt, root's, mode 0666 (anyone may write it)
  const char* says;   // the whole of standard error
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class FolderRefusal : public AprioriMine, public testing::WithParamInterface<FolderCase> {};

// As "nobody", a file it may write in a folder that does not let it replace
// the file: the message names the folder and why, before anything is mined,
// and nothing changes. It used to say "cannot write shared/out.txt:
// Permission denied" of a file anyone may write (or "Operation not
// permitted" once mined, in a sticky folder).
TEST_P(FolderRefusal, NamesTheFolderAndLeavesEverythingAsItWas) {
  const FolderCase& c = GetParam();
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  if (!canActAsNobody(dir.path())) GTEST_SKIP() << "needs root, setpriv and paths nobody may use";
  ASSERT_EQ(chmod((dir / "ex.txt").c_str(), 0644), 0);
  fs::create_directory(dir / "shared");
  if (c.fileThere) {
    writeFile(dir / "shared" / "out.txt", "root's\n");
    ASSERT_EQ(chmod((dir / "shared" / "out.txt").c_str(), 0666), 0);
  }
  ASSERT_EQ(chmod((dir / "shared").c_str(), c.folderMode), 0);
  const RunResult result =
      asNobody(dir.path(), "exec \"$MINE\" ex.txt --support 2 -o shared/out.txt");
  EXPECT_TRUE(exitedWith(result, 1));
  EXPECT_EQ(result.stderrText, c.says);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir / "shared")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, c.fileThere ? std::vector<std::string>{"out.txt"} : std::vector<std::string>{});
  if (c.fileThere) {
    EXPECT_EQ(readFile(dir / "shared" / "out.txt"), "root's\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderRefusal,
    testing::Values(
        FolderCase{"ClosedFolderWithAWritableFile", 0555, true,
                   "apriori-mine: cannot write shared/out.txt: cannot create a file in its folder "
                   "shared (Permission denied); the output is written there first and then "
                   "renamed into place\n"},
        FolderCase{"ClosedFolderWithoutTheFile", 0555, false,
                   "apriori-mine: cannot write shared/out.txt: cannot create a file in its folder "
                   "shared (Permission denied); the output is written there first and then "
                   "renamed into place\n"},
        FolderCase{"StickyFolderWithAnotherUsersFile", 01777, true,
                   "apriori-mine: cannot write shared/out.txt: its folder shared is sticky and "
                   "the file is another user's, so only they may replace it there (Operation not "
                   "permitted); the output is written beside the file and then renamed over "
                   "it\n"}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// The same sticky folder lets a user replace a file of its own.
TEST_F(AprioriMine, AStickyFolderLetsItsUsersReplaceTheirOwnFiles) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  if (!canActAsNobody(dir.path())) GTEST_SKIP() << "needs root, setpriv and paths nobody may use";
  ASSERT_EQ(chmod((dir / "ex.txt").c_str(), 0644), 0);
  fs::create_directory(dir / "shared");
  ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
  const std::string script = "exec \"$MINE\" ex.txt --support 2 -o shared/own.txt";
  EXPECT_TRUE(exitedWith(asNobody(dir.path(), "echo older > shared/own.txt && " + script), 0));
  EXPECT_EQ(canonicalItemsets(readFile(dir / "shared" / "own.txt")), kExampleItemsets);
}

// A hard link is another name of the older file: the rename gives the name
// -o names a new file, and the other name keeps the older contents.
TEST_F(AprioriMine, AHardLinkToTheOlderFileKeepsTheOlderContents) {
  writeFile(dir / "out.txt", "older\n");
  fs::create_hard_link(dir / "out.txt", dir / "other-name.txt");
  const RunResult result = run({"ex.txt", "--support", "2", "-o", "out.txt"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(canonicalItemsets(readFile(dir / "out.txt")), kExampleItemsets);
  EXPECT_EQ(readFile(dir / "other-name.txt"), "older\n");
}

// The mode is kept, but never setuid or setgid: the bits were given to other
// contents. The sticky bit and the permissions stay.
TEST_F(AprioriMine, TheNewFileDropsSetuidAndSetgidAndKeepsTheRestOfTheMode) {
  for (const auto& [before, after] : std::vector<std::pair<mode_t, mode_t>>{
           {04755, 0755}, {02750, 0750}, {06711, 0711}, {02640, 0640}, {01644, 01644}}) {
    SCOPED_TRACE(std::to_string(before));
    writeFile(dir / "out.txt", "older\n");
    ASSERT_EQ(chmod((dir / "out.txt").c_str(), before), 0);
    const RunResult result = run({"ex.txt", "--support", "2", "-o", "out.txt"});
    EXPECT_TRUE(exitedWith(result, 0));
    EXPECT_EQ(modeOf(dir / "out.txt"), after) << std::oct << modeOf(dir / "out.txt");
    EXPECT_EQ(canonicalItemsets(readFile(dir / "out.txt")), kExampleItemsets);
  }
}

struct OwnInputCase {
  const char* name;
  const char* script;  // run by bash in the folder, $MINE the program
  const char* output;  // as -o names it
  const char* input;   // as the message names it
};

void PrintTo(const OwnInputCase& c, std::ostream* os) { *os << c.name; }

class OwnInput : public AprioriMine, public testing::WithParamInterface<OwnInputCase> {};

// The input named as the output, by any name of the same file: refused with
// status 2 and one line, the input untouched. It used to be replaced by its
// own itemsets without a word.
TEST_P(OwnInput, IsRefusedAndTheInputStaysAsItWas) {
  fs::create_symlink("ex.txt", dir / "link.txt");
  fs::create_hard_link(dir / "ex.txt", dir / "hard.txt");
  const RunResult result = shell(GetParam().script);
  EXPECT_TRUE(exitedWith(result, 2));
  EXPECT_EQ(result.stderrText, "apriori-mine: cannot write " + std::string(GetParam().output) +
                                   ": it is the input, " + GetParam().input +
                                   ", itself (the same file, through a link or not), which the "
                                   "result would replace; write the result to another file\n");
  EXPECT_EQ(readFile(dir / "ex.txt"), kExample);
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"ex.txt", "hard.txt", "link.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, OwnInput,
    testing::Values(
        OwnInputCase{"SameName", "exec \"$MINE\" ex.txt --support 2 -o ex.txt", "ex.txt", "ex.txt"},
        OwnInputCase{"OtherPath", "exec \"$MINE\" ex.txt --support 2 -o ./ex.txt", "./ex.txt",
                     "ex.txt"},
        OwnInputCase{"SymbolicLink", "exec \"$MINE\" ex.txt --support 2 -o link.txt", "link.txt",
                     "ex.txt"},
        OwnInputCase{"HardLink", "exec \"$MINE\" ex.txt --support 2 -o hard.txt", "hard.txt",
                     "ex.txt"},
        OwnInputCase{"InputThroughALink", "exec \"$MINE\" link.txt --support 2 --count -o ex.txt",
                     "ex.txt", "link.txt"},
        OwnInputCase{"StandardInput", "exec \"$MINE\" - --support 2 -o hard.txt < ex.txt",
                     "hard.txt", "standard input"}),
    [](const testing::TestParamInfo<OwnInputCase>& info) { return std::string(info.param.name); });

// A copy is another file: it may be the output as always.
TEST_F(AprioriMine, ACopyOfTheInputIsAnOrdinaryOutput) {
  writeFile(dir / "copy.txt", kExample);
  const RunResult result = run({"ex.txt", "--support", "2", "-o", "copy.txt"});
  EXPECT_TRUE(exitedWith(result, 0));
  EXPECT_EQ(canonicalItemsets(readFile(dir / "copy.txt")), kExampleItemsets);
  EXPECT_EQ(readFile(dir / "ex.txt"), kExample);
}

}  // namespace
}  // namespace apriori_mine_test
