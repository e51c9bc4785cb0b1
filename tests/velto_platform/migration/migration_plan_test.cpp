/*
 * Checks which files a migration would take from an old folder and where each would go, without
 * moving anything. Small files are laid out under a scratch folder, plan is given a lookup from
 * role to folder plus the stamp of the shipped models, and the resulting items are compared by
 * path, role and target. The stamp comparison is tested by itself first, because it decides
 * whether the old models are planned at all. The fixture's lookup also records the roles it was
 * asked for, which lets a test check the lookups as well as the result.
 */
#include <gtest/gtest.h>

#include "velto_platform/common/migration.h"
#include "velto_platform/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace Migration = Velto::Platform::Migration;
using Velto::Platform::LocationRole;
using VeltoTest::ScratchFolder;
using VeltoTest::writeFile;

// The flag answers whether a is newer than b; swapping the two is a separate case.
struct StampCase {
    const char* a;
    const char* b;
    bool newer;
};

// GoogleTest finds this by the argument's type and uses it in failure output in place of a raw
// byte dump.
void PrintTo(const StampCase& c, std::ostream* os) { *os << c.a << " vs " << c.b; }

class ModelStamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(ModelStamps, CompareRevisionsOfOneBase) {
    EXPECT_EQ(Migration::isNewerModelStamp(GetParam().a, GetParam().b), GetParam().newer);
}

// The split is at the last "-r": "a-r1-r2" has base "a-r1" and revision 2, so it beats "a-r1-r1"
// but is not comparable with "a-r3". Revisions count as numbers, so 12 beats 9 and 008 beats 7. A
// missing revision, trailing letters or an empty stamp gives false. The largest unsigned 32-bit
// value, 4294967295, is accepted, and one more is refused instead of wrapping to 0.
INSTANTIATE_TEST_SUITE_P(Stamps, ModelStamps,
                         ::testing::Values(StampCase{"x-r12", "x-r9", true},     // numbers, not text
                                           StampCase{"x-r9", "x-r12", false},
                                           StampCase{"x-r7", "y-r3", false},     // other base
                                           StampCase{"x-r7", "x-r7", false},
                                           StampCase{"x-r008", "x-r7", true},    // leading zeros
                                           StampCase{"x-r007", "x-r7", false},
                                           StampCase{"a-r1-r2", "a-r1-r1", true}, // base a-r1
                                           StampCase{"a-r1-r2", "a-r3", false},
                                           StampCase{"x-r", "x-r0", false},
                                           StampCase{"x-r1b", "x-r0", false},
                                           StampCase{"x", "x-r0", false},
                                           StampCase{"x-r4294967296", "x-r1", false},
                                           StampCase{"x-r4294967295", "x-r1", true},
                                           StampCase{"x-r2", "", false},
                                           StampCase{"", "x-r1", false}));

// An old folder and the role folders the plan looks up, all under one scratch folder.
class MigrationPlan : public ::testing::Test {
protected:
    // Roles other than Config fall into the data folder, so a file planned under an unexpected
    // role still gets a path, and the role check has to catch it.
    fs::path folderOf(LocationRole role) {
        asked.push_back(role);
        return role == LocationRole::Config ? root / "config" : root / "data";
    }
    // The stamp stands for the shipped models; an old folder must carry a higher revision of the
    // same base for its models to be planned.
    Migration::Plan planOld(const std::string& stamp = "ppocr-2024-r3") {
        return Migration::plan(old, [this](LocationRole r) { return folderOf(r); }, stamp);
    }
    // generic_string keeps forward slashes, so the expected lists can be written as plain
    // literals.
    std::vector<std::string> plannedPaths(const Migration::Plan& p) {
        std::vector<std::string> paths;
        for (const auto& item : p.items) paths.push_back(item.path.generic_string());
        return paths;
    }

    // Members are initialised in the order they are declared, so root has to stay above old, which
    // is built from it.
    ScratchFolder root{"plan"};
    fs::path old = root / "old";
    std::vector<LocationRole> asked;
};

TEST_F(MigrationPlan, EveryKindOfFileInItsOrder) {
    // The first line alone counts, without its trailing spaces and carriage return. It reads as
    // ppocr-2024-r4, which is newer than the default r3, so the models are included.
    writeFile(old / "models/ppocr/models_version.txt", "ppocr-2024-r4  \r\nsecond line\n");
    writeFile(old / "models/ppocr/det.onnx", "det");
    writeFile(old / "matchlog/2024/x.log", "log");
    writeFile(old / "learn_progress.txt", "lp");
    writeFile(old / "imgui.ini", "ini");
    writeFile(old / "db/corpus.db3", "c");
    writeFile(old / "db/a/b/deep.db3", "d");
    writeFile(old / "db/Zeta.db3", "z");
    writeFile(old / "config.yml", "cfg");
    writeFile(old / "elsewhere/target", "t");
    // The link is planned under its own name inside db, while its target in "elsewhere" is not,
    // because that folder is not among the known places. The empty folder and unrelated.txt yield
    // no items either.
    fs::create_symlink(old / "elsewhere/target", old / "db/link.db3");
    fs::create_directories(old / "db/empty");
    writeFile(old / "unrelated.txt", "not ours");

    auto p = planOld();
    EXPECT_EQ(p.from, old);
    // Inside db the order follows character codes and not the alphabet: the capital in "Zeta.db3"
    // sorts before "a/b/deep.db3". The files were written in another order on purpose of the
    // comparison.
    EXPECT_EQ(plannedPaths(p), (std::vector<std::string>{
                                   "config.yml", "db/Zeta.db3", "db/a/b/deep.db3", "db/corpus.db3", "db/link.db3",
                                   "imgui.ini", "learn_progress.txt", "matchlog/2024/x.log", "models/ppocr/det.onnx",
                                   "models/ppocr/models_version.txt"}));
    for (const auto& item : p.items) {
        LocationRole expected = item.path == "config.yml" ? LocationRole::Config : LocationRole::Data;
        EXPECT_EQ(item.role, expected) << item.path;
        // The target keeps the whole relative path, so "db/a/b/deep.db3" lands in the same
        // subfolders below data.
        EXPECT_EQ(item.to, (expected == LocationRole::Config ? root / "config" : root / "data") / item.path);
    }
}

struct StampPlanCase {
    const char* label;
    const char* oldStamp; // nullptr: no stamp file
    const char* current;
    bool modelsPlanned;
};

void PrintTo(const StampPlanCase& c, std::ostream* os) { *os << c.label; }

// MigrationPlan already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class MigrationModels : public MigrationPlan, public ::testing::WithParamInterface<StampPlanCase> {};

TEST_P(MigrationModels, MoveOnlyWhenNewerThanTheShippedOnes) {
    // The database is expected in each case, which shows that a missing model file comes from the
    // stamp rule and not from an empty plan.
    writeFile(old / "db/corpus.db3", "c");
    writeFile(old / "models/ppocr/rec.onnx", "rec");
    if (GetParam().oldStamp) writeFile(old / "models/ppocr/models_version.txt", GetParam().oldStamp);
    auto paths = plannedPaths(planOld(GetParam().current));
    bool planned = std::find(paths.begin(), paths.end(), "models/ppocr/rec.onnx") != paths.end();
    EXPECT_EQ(planned, GetParam().modelsPlanned);
    EXPECT_EQ(paths.front(), "db/corpus.db3");
}

// Equal or older revisions stay behind, and so do models whose stamp is missing on either side,
// since nothing then proves them newer. The labels become part of the test names, so they must be
// unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stamps, MigrationModels,
                         ::testing::Values(StampPlanCase{"newer", "m-r5\n", "m-r4", true},
                                           StampPlanCase{"same", "m-r4", "m-r4", false},
                                           StampPlanCase{"older", "m-r3", "m-r4", false},
                                           StampPlanCase{"no_stamp_file", nullptr, "m-r4", false},
                                           StampPlanCase{"no_current_stamp", "m-r5", "", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(MigrationPlan, NoOldFolderMeansNoItems) {
    EXPECT_TRUE(Migration::plan({}, [this](LocationRole r) { return folderOf(r); }, "").items.empty());
    EXPECT_TRUE(planOld().items.empty()); // does not exist
    writeFile(old, "a file, not a folder");
    EXPECT_TRUE(planOld().items.empty());
    // The plain file has to go first, because a directory cannot be created under a name it
    // occupies.
    fs::remove(old);
    fs::create_directories(old / "db"); // empty folders only
    fs::create_directories(old / "matchlog/nested");
    EXPECT_TRUE(planOld().items.empty());
}

TEST_F(MigrationPlan, AnOldFolderThatIsTheConfigFolderKeepsItsSettings) {
    writeFile(old / "config.yml", "cfg");
    writeFile(old / "db/userdict.db3", "u");
    // The Config lookup answers the old folder itself, so config.yml would move onto itself and is
    // left out. The database still has somewhere else to go.
    auto p = Migration::plan(
        old, [this](LocationRole r) { return r == LocationRole::Config ? old : root / "data"; }, "");
    EXPECT_EQ(plannedPaths(p), std::vector<std::string>{"db/userdict.db3"});
}

TEST_F(MigrationPlan, LooksUpTheRoleOfEveryConsideredFile) {
    writeFile(old / "config.yml", "cfg");
    writeFile(old / "imgui.ini", "ini");
    planOld();
    // Two files give two lookups, with Data asked before Config, although config.yml precedes
    // imgui.ini in a finished plan.
    EXPECT_EQ(asked, (std::vector<LocationRole>{LocationRole::Data, LocationRole::Config}));
}

} // namespace
