// scripts/odr-check.sh on a small CMake project of its own: two files that
// each define a different struct Record, linked into one program, make it
// say FAIL with status 1 and name the type; the same program with one of
// them renamed passes. (The project's own programs are checked by running
// the script itself: `make odr-check`.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

using test_support::RunResult;
using test_support::TempDir;
using test_support::writeFile;

// Builds a small CMake project in a temporary folder and lets the real script judge it.
// writeProject() lays out the sources, with the name of the second struct as the one difference
// between the tests, and check() runs the script on the result. One name for two structs must give
// status 1 and the type's name on stderr; two names must give status 0 and a PASS line on stdout.
const std::string kScript = APRIORI_SOURCE_DIR "/scripts/odr-check.sh";

// The name "Record" clashes with the struct in first.cpp, and another name does not. Each source
// is valid C++ by itself, and the clash exists only between the two, one of them in a library, so
// it takes the link to see it.
void writeProject(const TempDir& dir, const std::string& secondName) {
  std::filesystem::create_directory(dir / "src");
  writeFile(dir / "src" / "CMakeLists.txt",
            "cmake_minimum_required(VERSION 3.25)\n"
            "project(odr_fixture CXX)\n"
            "add_library(first first.cpp)\n"
            "add_executable(fixture main.cpp second.cpp)\n"
            "target_link_libraries(fixture PRIVATE first)\n");
  writeFile(dir / "src" / "first.cpp",
            "struct Record { const int* items = nullptr; unsigned count = 0; };\n"
            "int firstCount(const Record& r) { return static_cast<int>(r.count); }\n"
            "int first(int n) { Record r; r.count = static_cast<unsigned>(n); "
            "return firstCount(r); }\n");
  writeFile(dir / "src" / "second.cpp",
            "#include <vector>\n"
            "struct " +
                secondName +
                " { bool dense = true; std::vector<long> words; long count = 0; };\n"
                "long secondCount(const " +
                secondName +
                "& r) { return r.count; }\n"
                "long second(long n) { " +
                secondName + " r; r.count = n; return secondCount(r); }\n");
  writeFile(
      dir / "src" / "main.cpp",
      "int first(int);\nlong second(long);\n"
      "int main(int argc, char**) { return first(argc) + static_cast<int>(second(argc)) - 2; }\n");
}

RunResult check(const TempDir& dir) {
  // env sets the source folder, the build folder and the job count for the script, whose one
  // argument is the target to check. The build folder lies beside src, within the same temporary
  // folder.
  return test_support::runProgram(
      "/usr/bin/env",
      {"ODR_SOURCE_DIR=" + (dir / "src").string(), "ODR_BUILD_DIR=" + (dir / "build").string(),
       "JOBS=2", kScript, "fixture"},
      "", dir.path(), 300);
}

TEST(OdrCheck, TwoTypesOfOneNameFailAndNameTheType) {
  TempDir dir;
  writeProject(dir, "Record");
  const RunResult result = check(dir);
  EXPECT_EQ(result.exitCode, 1) << result.stdoutText << result.stderrText;
  EXPECT_NE(result.stderrText.find("odr-check: FAIL: fixture breaks the One Definition Rule"),
            std::string::npos)
      << result.stderrText;
  EXPECT_NE(result.stderrText.find("struct Record"), std::string::npos) << result.stderrText;
  // A failure must not print a PASS line as well.
  EXPECT_EQ(result.stdoutText.find("PASS"), std::string::npos) << result.stdoutText;
}

TEST(OdrCheck, OneDefinitionOfEachNamePasses) {
  TempDir dir;
  writeProject(dir, "DenseRecord");
  const RunResult result = check(dir);
  EXPECT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_NE(result.stdoutText.find("odr-check: PASS: fixture linked with -flto -Wodr"),
            std::string::npos)
      << result.stdoutText;
  // Passing also means silence: a warning on stderr fails the test even with status 0.
  EXPECT_EQ(result.stderrText, "");
}

}  // namespace
