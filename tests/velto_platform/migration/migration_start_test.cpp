/*
 * Runs the migration together with the location service, as happens when the program starts.
 * initFrom has to come first, because runFrom is given just the old folder and takes the targets
 * and the shipped model stamp from the service. After moving, it hands the files left behind back
 * to the service, so coreFolders points to either the new or the old place without further calls.
 * The last test goes through runAtStart, which looks for an old installation by itself.
 */
#include <gtest/gtest.h>

#include "velto_platform/common/locations.h"
#include "velto_platform/common/migration.h"
#include "velto_platform/installed_copy.h"
#include "velto_platform/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace Locations = Velto::Platform::Locations;
namespace Migration = Velto::Platform::Migration;
using Velto::Platform::LocationInputs;
using Velto::Platform::LocationRole;
using VeltoTest::readFile;
using VeltoTest::ScratchFolder;
using VeltoTest::writeFile;

// An installed copy with its own config and data homes.
LocationInputs installedWithXdg(const fs::path& root) {
    // Config and data get separate roots, "cfg" and "share", and the service appends the
    // application's folder, as in "cfg/Veltoscope". Mixing up the two roles would therefore show
    // in the paths.
    return VeltoTest::installedUnder(root, {{"XDG_CONFIG_HOME", (root / "cfg").string()},
                                            {"XDG_DATA_HOME", (root / "share").string()}});
}

class MigrationAtStart : public ::testing::Test {
protected:
    // runFrom fills the process-wide pending list, so it is emptied here before another test reads
    // it.
    void TearDown() override { Locations::setPending({}, {}); }
    ScratchFolder root{"migstart"};
};

// What stays behind is handed to the folder service, which names it in the old folder.
TEST_F(MigrationAtStart, FilesLeftBehindAreReadFromTheOldFolder) {
    Locations::initFrom(installedWithXdg(root.path()));
    const fs::path old = root / "old";
    const fs::path data = root / "share/Veltoscope";
    writeFile(old / "config.yml", "settings");
    writeFile(old / "db/userdict.db3", "user words");
    writeFile(old / "db/corpus.db3", "corpus");
    writeFile(data / "db/userdict.db3", "in the way"); // other bytes: kept beside
    // This name is taken, but corpus.db3 has no rival at its main place and so needs no substitute
    // name.
    writeFile(data / "db/corpus.db3.from-old-install", "taken");
    // Folders block a name just as files do. With the plain suffix and -2 both occupied, the user
    // database ends up under -3.
    fs::create_directories(data / "db/userdict.db3.from-old-install"); // and that name is taken
    writeFile(data / "db/userdict.db3.from-old-install-2/blocker", "so is this one, as a folder");
    // A shipped model stamp as old as the old folder's: its models stay.
    writeFile(root / "opt/share/veltoscope/models/ppocr/models_version.txt", "m-r2\n");
    writeFile(old / "models/ppocr/models_version.txt", "m-r2\n");

    auto result = Migration::runFrom(old);
    // The three are config.yml and the two databases. The model stamp is not newer than the
    // shipped one, so it is not planned and does not keep the run from being done.
    EXPECT_EQ(result.moved, 3);
    EXPECT_TRUE(result.done);
    EXPECT_TRUE(result.announce);
    EXPECT_EQ(readFile(root / "cfg/Veltoscope/config.yml"), "settings");
    EXPECT_EQ(readFile(data / "db/corpus.db3"), "corpus");
    EXPECT_EQ(readFile(data / "db/userdict.db3.from-old-install-3"), "user words");
    EXPECT_TRUE(fs::exists(old / "models/ppocr/models_version.txt"));
    EXPECT_TRUE(fs::exists(data / "migration.json"));
    auto core = Locations::coreFolders();
    EXPECT_EQ(core.settingsFile, (root / "cfg/Veltoscope/config.yml").string());
    // The old user database was set aside under another name and is not pending, so no override is
    // reported.
    EXPECT_EQ(core.userDatabase, "");
}

TEST_F(MigrationAtStart, PendingSettingsAndDatabaseStayInUse) {
    Locations::initFrom(installedWithXdg(root.path()));
    const fs::path old = root / "old";
    writeFile(old / "config.yml", "settings");
    writeFile(old / "db/userdict.db3", "user words");
    // A file in place of each target folder makes both moves fail, one per role.
    writeFile(root / "cfg/Veltoscope", "a file where the config folder belongs");
    writeFile(root / "share/Veltoscope/db", "a file where the db folder belongs");

    auto result = Migration::runFrom(old);
    EXPECT_EQ(result.pending, 2);
    // setPending is not called in this test; the old paths come from the list that runFrom passed
    // on.
    auto core = Locations::coreFolders();
    EXPECT_EQ(core.settingsFile, (old / "config.yml").string());
    EXPECT_EQ(core.userDatabase, (old / "db/userdict.db3").string());
    EXPECT_EQ(core.corpusDatabase, "");

    fs::remove(root / "cfg/Veltoscope");
    fs::remove(root / "share/Veltoscope/db");
    // The second run replaces the pending list with an empty one, so the settings switch to the
    // new folder and the database override disappears without another initFrom.
    result = Migration::runFrom(old);
    EXPECT_TRUE(result.done);
    core = Locations::coreFolders();
    EXPECT_EQ(core.settingsFile, (root / "cfg/Veltoscope/config.yml").string());
    EXPECT_EQ(core.userDatabase, "");
}

// No old installation is recorded on this desktop; in a build tree nothing is even looked for.
TEST_F(MigrationAtStart, NoOldInstallationMeansNothingToDo) {
    // Both layouts must give the same quiet result: done, no announcement, no messages and no
    // record on disk.
    for (bool buildTree : {false, true}) {
        LocationInputs in = installedWithXdg(root.path());
        in.buildTree = buildTree;
        Locations::initFrom(in);
        auto result = Migration::runAtStart("Veltoscope");
        EXPECT_TRUE(result.done);
        EXPECT_FALSE(result.announce);
        EXPECT_EQ(result.moved, 0);
        EXPECT_TRUE(result.messages.empty());
        EXPECT_FALSE(fs::exists(root / "share/Veltoscope/migration.json"));
        EXPECT_FALSE(Migration::takeOldCopyNotice("Veltoscope"));
    }
    // At this point the service is still in the build tree setup of the loop's last pass.
    EXPECT_TRUE(Migration::legacyDir("Veltoscope").empty());
}

} // namespace
