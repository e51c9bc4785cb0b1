// The runtime folder is used only when it is ours: a real folder of this user that nobody else
// may enter. One planted in the shared temporary folder by someone else is passed over.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "../scratch_folder.h"
#include "velto_platform/linux/runtime_folder_linux.h"

namespace {

namespace fs = std::filesystem;
namespace RuntimeFolder = Velto::Platform::RuntimeFolder;

// Uses lstat, so a link reports its own mode and not its target's. The mask 07777 keeps the set-id
// and sticky bits next to the permissions, so a stray one would break the comparison with 0700. A
// path that cannot be read gives 0, which never equals 0700.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(RuntimeFolder, OnlyAPrivateFolderOfOursIsClaimed) {
    VeltoTest::ScratchFolder scratch("runtime");
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        std::function<void(const fs::path&)> plant; // what stands at the folder's place before
        const char* refusal;                        // empty: claimed
    } cases[] = {
        {"missing", [](const fs::path&) {}, ""},
        {"ours but open to others", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0777); }, ""},
        {"a link to a folder of ours", [&](const fs::path& p) { fs::create_directory_symlink(elsewhere, p); },
         "symbolic link"},
        {"a link to nowhere", [&](const fs::path& p) { fs::create_directory_symlink(scratch / "nowhere", p); },
         "symbolic link"},
        {"a file", [](const fs::path& p) { VeltoTest::writeFile(p, "x"); }, "not a folder"},
        {"another user's", [](const fs::path& p) { fs::create_directory(p); (void)!::chown(p.c_str(), 54321, 54321); },
         "belongs to another user"},
    };
    // Counts only the cases that run, because the skip comes before the increment. A fresh name
    // per case keeps one planted entry from standing in the way of the next.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.refusal) == "belongs to another user" && !root) continue; // only root can plant it
        const fs::path folder = scratch / ("Veltoscope-" + std::to_string(n++));
        c.plant(folder);
        const std::string why = RuntimeFolder::claim(folder);
        if (*c.refusal == '\0') {
            EXPECT_EQ(why, "");
            // An exact match: the missing folder must be created with 0700, and the one planted
            // with 0777 must be narrowed to it.
            EXPECT_EQ(modeOf(folder), 0700u);
        } else {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
            EXPECT_NE(why.find(folder.string()), std::string::npos) << why;
        }
    }
    // The folder was set to 0755 above, so a chmod that followed the link would show up here as
    // 0700.
    EXPECT_NE(modeOf(elsewhere), 0700u); // a link's target is not touched
    EXPECT_FALSE(fs::exists(scratch / "nowhere"));
}

TEST(RuntimeFolder, AFolderThatIsNotOursIsPassedOverForTheNextOne) {
    VeltoTest::ScratchFolder scratch("runtime_choice");
    fs::create_directories(scratch / "target");
    const fs::path planted = scratch / "Veltoscope-1000";
    fs::create_directory_symlink(scratch / "target", planted);
    const fs::path spare = scratch / "spare";

    // Candidates are tried in the given order. The refusal of the first stays in problem even
    // though the second one succeeds, so a caller can still report it.
    RuntimeFolder::Choice choice = RuntimeFolder::choose({planted, spare});
    EXPECT_EQ(choice.folder, spare);
    EXPECT_NE(choice.problem.find("symbolic link"), std::string::npos) << choice.problem;
    EXPECT_EQ(modeOf(spare), 0700u);

    VeltoTest::writeFile(scratch / "file", "x");
    choice = RuntimeFolder::choose({planted, scratch / "file"});
    EXPECT_TRUE(choice.folder.empty());
    EXPECT_NE(choice.problem.find("not a folder"), std::string::npos) << choice.problem;

    // The folder now exists from the first choice, so this also checks that claiming it again
    // works and that no earlier problem lingers.
    choice = RuntimeFolder::choose({spare});
    EXPECT_EQ(choice.folder, spare);
    EXPECT_EQ(choice.problem, "");
}

} // namespace
