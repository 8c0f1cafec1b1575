// The test command names every case that skipped itself, with its reason (scripts/skipped_cases.py, run by
// scripts/test.sh after each ctest run): ctest shows a program that skipped cases as skipped but prints no
// word of why. The script reads the reasons from the log of a real ctest run, over this very program's cases
// below, which skip or pass as GoogleTest and support/SkippedCases.h make them do.
#include "support/CommandOutput.h"
#include "support/SkippedCases.h"
#include "support/SourceFolder.h"

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/TemporaryFile.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace realcore;

namespace {

const char* const kReason = "no way to do what this case needs works here";

std::string ThisProgram()
{
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// A ctest test that runs the cases of this program the filter names, as a machine that lacks what they need
// runs them (TVK_REQUIRE_MACHINE_CASES unset, whatever the outer run sets).
std::string TestOfThisProgram(const std::string& name, const std::string& filter)
{
    return "add_test(" + name + " [==[" + ThisProgram() + "]==] --gtest_also_run_disabled_tests " +
           "[==[--gtest_filter=" + filter + "]==])\n" + "set_tests_properties(" + name +
           " PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT TVK_REQUIRE_MACHINE_CASES=0)\n";
}

CommandOutput SkippedCasesOf(const std::string& buildFolder)
{
    return RunCommand("/usr/bin/python3 " + ShellQuoted(SourceFolder() + "/scripts/skipped_cases.py") + " " +
                      ShellQuoted(buildFolder));
}

}  // namespace

// The cases the ctest run below runs; disabled, so that no other run skips them or counts them as passed.
TEST(SkippedCasesScriptTest, DISABLED_SkipsForWhatTheMachineLacks)
{
    TVK_SKIP_UNLESS_REQUIRED(kReason);
}

TEST(SkippedCasesScriptTest, DISABLED_RunsAndPasses)
{
    SUCCEED();
}

TEST(SkippedCasesScriptTest, TheTestCommandNamesEverySkippedCaseWithItsReason)
{
    Poco::TemporaryFile buildFolder;
    buildFolder.createDirectories();
    Poco::FileOutputStream(buildFolder.path() + "/CTestTestfile.cmake")
        << TestOfThisProgram("skipping", "SkippedCasesScriptTest.DISABLED_*")
        << TestOfThisProgram("passing", "SkippedCasesScriptTest.DISABLED_RunsAndPasses");
    const CommandOutput tests = RunCommand(std::string(TVK_CTEST_COMMAND) + " --test-dir " +
                                           ShellQuoted(buildFolder.path()));
    ASSERT_EQ(0, tests.exitCode) << tests.text;
    ASSERT_NE(std::string::npos, tests.text.find("skipping (Skipped)")) << tests.text;

    const CommandOutput skipped = SkippedCasesOf(buildFolder.path());
    EXPECT_EQ(0, skipped.exitCode) << skipped.text;
    EXPECT_EQ("  skipping: SkippedCasesScriptTest.DISABLED_SkipsForWhatTheMachineLacks: " + std::string(kReason) +
                  " (TVK_REQUIRE_MACHINE_CASES=1 turns the skip into a failure)\n",
              skipped.text);
}

// A build folder where ctest never ran has no log to read: the script says so, instead of saying nothing as
// after a run without a skipped case.
TEST(SkippedCasesScriptTest, AFolderWithoutARunIsNamed)
{
    Poco::TemporaryFile buildFolder;
    buildFolder.createDirectories();
    const CommandOutput skipped = SkippedCasesOf(buildFolder.path());
    EXPECT_EQ(1, skipped.exitCode) << skipped.text;
    const std::string log = buildFolder.path() + "/Testing/Temporary/LastTest.log";
    EXPECT_NE(std::string::npos, skipped.text.find(log + " cannot be read")) << skipped.text;
}
