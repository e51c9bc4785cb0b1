/*
 * Checks how the folder a program runs from decides its install mode, and whether the running user
 * can approve. modeFromPaths is given the system folders, so Windows paths can be tried here as
 * plain text, while modeOnLinux is given only the program's folder and also knows packages. The
 * mode() and canApprove() tests ask about the real process, so their answers depend on where the
 * test program lies and who runs it.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include "velto_platform/common/install.h"

namespace {

namespace fs = std::filesystem;
using Velto::Platform::Install::Mode;
using Velto::Platform::Install::modeFromPaths;

// buildTree says that the build tree marker was found. It outranks the folders:
// /usr/lib/veltoscope lies under /usr and still gives BuildTree.
struct ModeCase {
    const char* label;
    const char* program;
    std::vector<fs::path> systemFolders;
    bool buildTree;
    Mode expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.label; }

class ModeFromPaths : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeFromPaths, Decides) {
    const auto& c = GetParam();
    EXPECT_EQ(modeFromPaths(c.program, c.systemFolders, c.buildTree), c.expected);
}

// Only what lies below these folders counts as AllUsers: /usr/bin does, /usr itself and /usrx/bin
// do not.
const std::vector<fs::path> kLinux{"/usr", "/opt"};
// The second name begins with the whole text of the first, so names must be compared as complete
// parts: with only "C:\Program Files" listed, a program in "C:\Program Files (x86)" is not under
// it. Letter case does not matter for these paths.
const std::vector<fs::path> kWindows{"C:\\Program Files", "C:\\Program Files (x86)"};

// An empty system folder matches nothing, so {"", ""} gives CurrentUser for /usr/bin, just as an
// empty list does. Doubled and trailing separators make no difference.
INSTANTIATE_TEST_SUITE_P(
    Folders, ModeFromPaths,
    ::testing::Values(
        ModeCase{"usr_bin", "/usr/bin", kLinux, false, Mode::AllUsers},
        ModeCase{"usr_local_bin", "/usr/local/bin", kLinux, false, Mode::AllUsers},
        ModeCase{"opt_folder", "/opt/veltoscope/bin/", kLinux, false, Mode::AllUsers},
        ModeCase{"doubled_separators", "//opt//veltoscope", kLinux, false, Mode::AllUsers},
        ModeCase{"home_folder", "/home/ann/.local/bin", kLinux, false, Mode::CurrentUser},
        ModeCase{"exactly_usr", "/usr", kLinux, false, Mode::CurrentUser},
        ModeCase{"usr_prefix_only", "/usrx/bin", kLinux, false, Mode::CurrentUser},
        ModeCase{"marker_under_usr", "/usr/lib/veltoscope", kLinux, true, Mode::BuildTree},
        ModeCase{"no_system_folders", "/usr/bin", {}, false, Mode::CurrentUser},
        ModeCase{"empty_system_folders", "/usr/bin", {"", ""}, false, Mode::CurrentUser},
        ModeCase{"win_program_files", "C:\\Program Files\\Veltoscope\\", kWindows, false, Mode::AllUsers},
        ModeCase{"win_x86_not_under_64", "C:\\Program Files (x86)\\Veltoscope", {"C:\\Program Files"}, false,
                 Mode::CurrentUser},
        ModeCase{"win_x86", "C:\\Program Files (x86)\\Veltoscope", kWindows, false, Mode::AllUsers},
        ModeCase{"win_case", "C:\\PROGRAM FILES\\Veltoscope", kWindows, false, Mode::AllUsers},
        ModeCase{"win_exactly", "C:\\Program Files", kWindows, false, Mode::CurrentUser},
        ModeCase{"win_longer_name", "C:\\Program FilesX\\Veltoscope", kWindows, false, Mode::CurrentUser},
        ModeCase{"win_local_appdata", "C:\\Users\\ann\\AppData\\Local\\Veltoscope", kWindows, false,
                 Mode::CurrentUser}),
    [](const auto& info) { return std::string(info.param.label); });

// There is no folder list because modeOnLinux applies its own rules. They differ from the table
// above: /usr/bin is a Package here, not AllUsers, while /usr/local/bin stays AllUsers although it
// also lies under /usr.
struct LinuxCase {
    const char* label;
    const char* program;
    bool buildTree;
    Mode expected;
};

void PrintTo(const LinuxCase& c, std::ostream* os) { *os << c.label; }

class ModeOnLinux : public ::testing::TestWithParam<LinuxCase> {};

TEST_P(ModeOnLinux, Decides) {
    const auto& c = GetParam();
    EXPECT_EQ(Velto::Platform::Install::modeOnLinux(c.program, c.buildTree), c.expected);
}

// What `cmake --install build --prefix PREFIX` gives for the usual prefixes.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, ModeOnLinux,
    ::testing::Values(LinuxCase{"usr_is_a_package", "/usr/bin", false, Mode::Package},
                      LinuxCase{"usr_games_is_a_package", "/usr/games/", false, Mode::Package},
                      LinuxCase{"usr_local_all_users", "/usr/local/bin", false, Mode::AllUsers},
                      LinuxCase{"opt_all_users", "/opt/veltoscope/bin", false, Mode::AllUsers},
                      LinuxCase{"doubled_separators", "//usr//local//bin", false, Mode::AllUsers},
                      LinuxCase{"home_local_current_user", "/home/ann/.local/bin", false, Mode::CurrentUser},
                      LinuxCase{"own_folder_current_user", "/tmp/prefix/bin", false, Mode::CurrentUser},
                      LinuxCase{"usrx_not_usr", "/usrx/bin", false, Mode::CurrentUser},
                      LinuxCase{"marker_wins_under_usr", "/usr/bin", true, Mode::BuildTree}),
    [](const auto& info) { return std::string(info.param.label); });

// The casts tie each number to its text, so reordering the enumerators fails here. 7 belongs to no
// enumerator and has to give "?".
TEST(InstallMode, Names) {
    EXPECT_STREQ(Velto::Platform::Install::name(static_cast<Mode>(0)), "current user");
    EXPECT_STREQ(Velto::Platform::Install::name(static_cast<Mode>(1)), "all users");
    EXPECT_STREQ(Velto::Platform::Install::name(static_cast<Mode>(2)), "build tree");
    EXPECT_STREQ(Velto::Platform::Install::name(static_cast<Mode>(3)), "package");
    EXPECT_STREQ(Velto::Platform::Install::name(static_cast<Mode>(7)), "?");
}

// Holds because the test program is run from the build tree, where it was made; a copy moved
// elsewhere may answer differently.
TEST(InstallMode, ThisProgramRunsFromTheBuildTree) {
    EXPECT_EQ(Velto::Platform::Install::mode(), Mode::BuildTree);
    EXPECT_EQ(Velto::Platform::Install::mode(), Mode::BuildTree); // cached
}

TEST(InstallMode, RootCanApprove) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser's answer is fixed";
    EXPECT_TRUE(Velto::Platform::Install::canApprove());
}

} // namespace

namespace {

// A user outside the administrators' groups cannot approve; run as "nobody" in a child.
TEST(InstallMode, PlainUserCannotApprove) {
    // Only root can switch to another user, so for anyone else the test passes without asking.
    if (::geteuid() != 0) {
        SUCCEED() << "the running user's answer depends on its groups";
        return;
    }
    // The statement runs in a child process, so the test program keeps its own rights. Groups and
    // gid are dropped before the uid, because after setuid the process may no longer change them.
    // Exit code 3 covers both a failed drop and an unexpected yes from canApprove.
    EXPECT_EXIT(
        {
            gid_t none[1] = {65534};
            bool dropped = ::setgroups(1, none) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
            std::_Exit(dropped && !Velto::Platform::Install::canApprove() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
