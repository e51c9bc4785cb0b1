// Every bench program says what it measures and which options it takes, and refuses an option
// it does not know instead of measuring something else.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_command.h"

namespace BenchHelpTest {
namespace {

using Outcome = TestSupport::ShellOutcome;
const auto runCommand = TestSupport::runShell;

std::vector<std::string> benchPrograms() {
    std::vector<std::string> names;
    std::istringstream list(VELTO_BENCH_PROGRAMS);
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

class BenchHelp : public testing::TestWithParam<std::string> {
protected:
    std::string program() const { return (std::filesystem::path(VELTO_BIN_DIR) / GetParam()).string(); }
};

TEST_P(BenchHelp, HelpNamesTheProgramAndEndsWell) {
    const Outcome r = runCommand("'" + program() + "' --help </dev/null");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.rfind("usage: " + GetParam(), 0), 0u) << r.out;
    // More than the one line: what the program measures, or its options.
    EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST_P(BenchHelp, UnknownOptionIsRefusedWithTheUsage) {
    const Outcome r = runCommand("'" + program() + "' --no-such-option </dev/null");
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("usage: " + GetParam()), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Programs, BenchHelp, testing::ValuesIn(benchPrograms()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace BenchHelpTest
