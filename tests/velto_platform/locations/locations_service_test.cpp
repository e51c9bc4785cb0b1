/*
 * Checks how the location service turns facts about a program and its environment into folders for
 * settings, data, state, cache, crash dumps and resources. A test feeds those facts to initFrom,
 * or lets init collect them from the running program, and then reads the answers through get,
 * coreFolders, readable and describe. Those answers come from process-wide state, which setPending
 * can further override with files that still live in an old folder. Asking for a folder with get
 * may create it, while describe and coreFolders merely name folders, so several tests look at the
 * disk as well as at the returned paths.
 */
#include <gtest/gtest.h>

#include <unistd.h>


#include "velto_platform/common/install.h"
#include "velto_platform/common/locations.h"
#include "velto_platform/installed_copy.h"
#include "velto_platform/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace Locations = Velto::Platform::Locations;
using Velto::Platform::LocationInputs;
using Velto::Platform::LocationRole;
using VeltoTest::installedUnder;
using VeltoTest::ScratchFolder;

// The pending list belongs to the process, not to this object, so a list left by one test would
// redirect settings and databases in the next. Clearing it on both sides guards against leftovers
// in either direction. The folder setup itself is not undone, which is why the tests here call
// initFrom before they ask for anything.
class LocationsService : public ::testing::Test {
protected:
    void SetUp() override { Locations::setPending({}, {}); }
    void TearDown() override { Locations::setPending({}, {}); }
    ScratchFolder root{"locations"};
};

// The checks run in a child process and are reduced to its exit code: 0 when they hold, 3 when one
// fails. std::_Exit ends the child without running static destructors or exit handlers. With a
// forked child the parent's state is inherited, so the result depends on no earlier test in the
// same process having called init.
TEST(LocationsBeforeInit, AnswersNothingAndCreatesNothing) {
    // A fresh process: nothing has called init yet.
    EXPECT_EXIT(
        {
            bool ok = Locations::get(LocationRole::Config).empty() && Locations::get(LocationRole::Data).empty() &&
                      !Locations::keepsFilesApart();
            auto core = Locations::coreFolders();
            ok = ok && core.settingsFile.empty() && core.dataFolder.empty() && core.resourcesFolder.empty() &&
                 core.modelsFolder.empty() && core.stateFolder.empty() && core.corpusDatabase.empty() &&
                 core.userDatabase.empty();
            ok = ok && Locations::describe() == std::vector<std::string>{"locations: not set up"};
            ok = ok && Locations::readable("db/corpus.db3") == fs::path("db/corpus.db3");
            std::_Exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LocationsService, GetCreatesEveryFolderButResources) {
    Locations::initFrom(installedUnder(root.path()));
    const fs::path home = root / "home";
    EXPECT_EQ(Locations::get(LocationRole::Config), home / ".config/Veltoscope");
    EXPECT_EQ(Locations::get(LocationRole::Cache), home / ".cache/Veltoscope/updates");
    EXPECT_EQ(Locations::get(LocationRole::CrashDumps), home / ".local/state/Veltoscope/crashdumps");
    EXPECT_EQ(Locations::get(LocationRole::Resources), root / "opt/share/veltoscope");
    // These folders did not exist before the get calls above; asking for a path is what creates
    // it, missing parents included.
    EXPECT_TRUE(fs::is_directory(home / ".config/Veltoscope"));
    EXPECT_TRUE(fs::is_directory(home / ".cache/Veltoscope/updates"));
    EXPECT_TRUE(fs::is_directory(home / ".local/state/Veltoscope/crashdumps"));
    // Resources belong to the installation, so get names the folder even when it is absent and
    // leaves the disk alone.
    EXPECT_FALSE(fs::exists(root / "opt/share/veltoscope"));
    EXPECT_TRUE(Locations::keepsFilesApart());
}

TEST_F(LocationsService, CoreFoldersOfAnInstalledCopy) {
    Locations::initFrom(installedUnder(root.path()));
    const fs::path home = root / "home";
    auto core = Locations::coreFolders();
    EXPECT_EQ(core.settingsFile, (home / ".config/Veltoscope/config.yml").string());
    EXPECT_EQ(core.dataFolder, (home / ".local/share/Veltoscope").string());
    EXPECT_EQ(core.resourcesFolder, (root / "opt/share/veltoscope").string());
    EXPECT_EQ(core.modelsFolder, (home / ".local/share/Veltoscope/models").string());
    EXPECT_EQ(core.stateFolder, (home / ".local/state/Veltoscope").string());
    // An empty string means no override: the databases get a path here only while they are pending
    // in an old folder.
    EXPECT_EQ(core.corpusDatabase, "");
    EXPECT_EQ(core.userDatabase, "");
    // Unlike get, coreFolders hands out the models path without making the folder.
    EXPECT_FALSE(fs::exists(home / ".local/share/Veltoscope/models"));
}

TEST_F(LocationsService, PendingFilesAreNamedInTheOldFolder) {
    Locations::initFrom(installedUnder(root.path()));
    const fs::path old = root / "old";
    // Pending paths are normalised before they are compared with known names.
    // "./db/../db/userdict.db3" drops the dot, cancels "db/.." and becomes "db/userdict.db3",
    // which then matches the user database.
    Locations::setPending(old, {"config.yml", "./db/../db/userdict.db3"});
    auto core = Locations::coreFolders();
    EXPECT_EQ(core.settingsFile, (old / "config.yml").string());
    EXPECT_EQ(core.userDatabase, (old / "db" / "userdict.db3").string());
    EXPECT_EQ(core.corpusDatabase, "");
    // The new folder is still named and made.
    EXPECT_EQ(Locations::get(LocationRole::Config), root / "home/.config/Veltoscope");

    // The new list replaces the former one, so an empty list sends the settings back to the config
    // folder and clears the database override even though the old folder is still passed.
    Locations::setPending(old, {});
    core = Locations::coreFolders();
    EXPECT_EQ(core.settingsFile, (root / "home/.config/Veltoscope/config.yml").string());
    EXPECT_EQ(core.userDatabase, "");
}

TEST_F(LocationsService, ReadablePrefersPendingThenDataThenResources) {
    Locations::initFrom(installedUnder(root.path()));
    const fs::path old = root / "old";
    Locations::setPending(old, {"db/../db/corpus.db3"});
    // The file exists in none of the three places yet, so a pending entry decides by its name
    // alone.
    EXPECT_EQ(Locations::readable("db/corpus.db3"), old / "db/corpus.db3");

    Locations::setPending(old, {});
    const fs::path data = root / "home/.local/share/Veltoscope";
    // Nothing exists under data either, and the resources path comes back as the last resort
    // without a check that the file is there.
    EXPECT_EQ(Locations::readable("db/corpus.db3"), root / "opt/share/veltoscope/db/corpus.db3");
    // No second initFrom is needed: readable looks at the disk when it is called, so a file that
    // appears in the data folder takes over at once.
    VeltoTest::writeFile(data / "db/corpus.db3", "x");
    EXPECT_EQ(Locations::readable("db/corpus.db3"), data / "db/corpus.db3");
}

// With buildTree set, the home folders that installedUnder would lead to are ignored. Config is
// the program folder itself and Cache is its "updates" subfolder.
TEST_F(LocationsService, BuildTreeKeepsEverythingInTheProgramFolder) {
    LocationInputs in = installedUnder(root.path());
    in.buildTree = true;
    Locations::initFrom(in);
    EXPECT_EQ(Locations::get(LocationRole::Config), in.programFolder);
    EXPECT_EQ(Locations::get(LocationRole::Cache), in.programFolder / "updates");
    EXPECT_FALSE(Locations::keepsFilesApart());
    // Pending files have no effect in a build tree. The core folders stay empty, including
    // settingsFile, which the same call redirected for an installed copy.
    Locations::setPending(root / "old", {"config.yml"});
    auto core = Locations::coreFolders();
    EXPECT_EQ(core.settingsFile, "");
    EXPECT_EQ(core.dataFolder, "");
    EXPECT_EQ(core.stateFolder, "");
    EXPECT_EQ(core.userDatabase, "");
    EXPECT_FALSE(fs::exists(root / "home"));
}

TEST_F(LocationsService, DescribeListsInstallAndSixFolders) {
    Locations::initFrom(installedUnder(root.path()));
    auto lines = Locations::describe();
    // Two lines about the installation plus six folders make eight. The size is asserted because
    // the indexing below would otherwise run past the end.
    ASSERT_EQ(lines.size(), 8u);
    // The expected text is built from the mode detected at run time, so the test holds however the
    // machine classifies this program. The elevation line likewise accepts both answers.
    EXPECT_EQ(lines[0], std::string("install: ") + Velto::Platform::Install::name(Velto::Platform::Install::mode()));
    EXPECT_TRUE(lines[1] == "can approve elevation: yes" || lines[1] == "can approve elevation: no");
    const fs::path home = root / "home";
    EXPECT_EQ(lines[2], "location resources: " + (root / "opt/share/veltoscope").string());
    EXPECT_EQ(lines[3], "location config: " + (home / ".config/Veltoscope").string());
    EXPECT_EQ(lines[4], "location data: " + (home / ".local/share/Veltoscope").string());
    EXPECT_EQ(lines[5], "location state: " + (home / ".local/state/Veltoscope").string());
    EXPECT_EQ(lines[6], "location cache: " + (home / ".cache/Veltoscope/updates").string());
    EXPECT_EQ(lines[7], "location crash dumps: " + (home / ".local/state/Veltoscope/crashdumps").string());
    EXPECT_FALSE(fs::exists(home)); // describe creates nothing
}

TEST(ProcessLocationInputs, FactsOfThisProgram) {
    auto in = Locations::processLocationInputs("Veltoscope");
    EXPECT_EQ(in.appName, "Veltoscope");
    // equivalent compares the directories themselves, so a different spelling or a symbolic link
    // in either path does not matter.
    EXPECT_TRUE(fs::equivalent(in.programFolder, VELTO_BIN_DIR));
    EXPECT_TRUE(in.buildTree); // our build puts the marker beside every program
    EXPECT_FALSE(in.windows);
    EXPECT_FALSE(in.mac);
    EXPECT_EQ(in.userTag, std::to_string(::getuid()));
    ASSERT_TRUE(in.getenv);
    ::setenv("VELTO_LOCATIONS_PROBE", "/probe", 1);
    // The variable was set after the inputs were built, so the callable must read the live
    // environment and not a copy taken earlier. An unset variable gives nullopt and not an empty
    // string.
    EXPECT_EQ(in.getenv("VELTO_LOCATIONS_PROBE"), std::optional<std::string>("/probe"));
    ::unsetenv("VELTO_LOCATIONS_PROBE");
    EXPECT_EQ(in.getenv("VELTO_LOCATIONS_PROBE"), std::nullopt);
}

// Goes through init instead of hand-made inputs. The marker beside the test program selects the
// build tree layout, so Config and State share the program folder.
TEST(LocationsInBuildTree, InitFromTheRunningProgramGivesEmptyCoreFolders) {
    Locations::init("Veltoscope");
    EXPECT_TRUE(fs::equivalent(Locations::get(LocationRole::Config), VELTO_BIN_DIR));
    EXPECT_TRUE(fs::equivalent(Locations::get(LocationRole::State), VELTO_BIN_DIR));
    EXPECT_FALSE(Locations::keepsFilesApart());
    auto core = Locations::coreFolders();
    EXPECT_EQ(core.settingsFile, "");
    EXPECT_EQ(core.resourcesFolder, "");
}

} // namespace
