/*
 * Checks which folder each location role resolves to under the XDG, Windows, macOS and build-tree
 * rules. The tests need no such folders or system, because the answer is computed from a
 * LocationInputs value holding the platform flags, the base folders and a lookup function for
 * environment variables. xdgInputs builds the common starting point, and the tests then change
 * single fields to switch the rule set or remove a source. The XDG and bundle cases are parameter
 * tables, while the other rules are checked step by step on one value that is edited between the
 * checks, so the order of those lines matters.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "velto_platform/common/location_rules.h"

namespace {

namespace fs = std::filesystem;
using Velto::Platform::LocationInputs;
using Velto::Platform::LocationRole;
using Velto::Platform::resolveLocation;
using Env = std::map<std::string, std::string>;

// The returned function owns its map, so it stays usable after the caller's variables are gone. An
// unknown name gives an empty optional, whereas a variable set to nothing gives an empty text, so
// the two cases can be tested apart.
LocationInputs::Lookup lookupIn(Env env) {
    return [env = std::move(env)](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
}

// Leaves the build-tree, Windows and macOS flags as they are by default, which selects the XDG
// rules. Tests for other platforms start here and switch a flag on.
LocationInputs xdgInputs(Env env, fs::path program = "/opt/veltoscope/bin") {
    LocationInputs in;
    in.appName = "Veltoscope";
    in.programFolder = std::move(program);
    in.getenv = lookupIn(std::move(env));
    // Ends the name of the runtime folder in the shared /tmp, as in /tmp/Veltoscope-1000, so that
    // different users get different folders.
    in.userTag = "1000";
    return in;
}

// One environment and role with the folder they must give. The label also becomes part of the
// test's name, so it must be unique and made of letters, digits and underscores only.
struct XdgCase {
    const char* label;
    Env env;
    LocationRole role;
    const char* expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const XdgCase& c, std::ostream* os) { *os << c.label; }

class XdgRules : public ::testing::TestWithParam<XdgCase> {};

TEST_P(XdgRules, ResolveTheRole) {
    const auto& c = GetParam();
    EXPECT_EQ(resolveLocation(c.role, xdgInputs(c.env)), fs::path(c.expected));
}

// With no XDG variable present, the roles that belong to a user fall back to the usual places
// below the home folder.
const Env kHome{{"HOME", "/home/ann"}};
// Each variable has a root of its own, so a role that reads the wrong one gives a visibly
// different path.
const Env kAllSet{{"HOME", "/home/ann"},           {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"},
                  {"XDG_STATE_HOME", "/state"},    {"XDG_CACHE_HOME", "/cache"}, {"XDG_RUNTIME_DIR", "/run/user/1000"},
                  {"APPDIR", "/tmp/.mount_velto"}};
// HOME stays absolute here, so a rejected relative value must lead back to the same folders as
// when only HOME is set.
const Env kRelative{{"HOME", "/home/ann"},       {"XDG_CONFIG_HOME", "relative/dir"}, {"XDG_DATA_HOME", "d"},
                    {"XDG_STATE_HOME", "./s"},   {"XDG_CACHE_HOME", "c"},             {"XDG_RUNTIME_DIR", "run"}};
const Env kEmpty{{"HOME", ""}, {"XDG_CONFIG_HOME", ""}, {"XDG_RUNTIME_DIR", ""}, {"APPDIR", ""}};

// Resources are looked for beside the program folder, so /opt/veltoscope/bin leads to
// /opt/veltoscope/share/veltoscope, unless APPDIR names a mounted image, whose usr/share is used
// instead. Cache and crash dumps add a subfolder of their own below the application's folder, and
// crash dumps follow the state folder when that moves. The last row casts a number that is no role
// and expects the plain program folder.
INSTANTIATE_TEST_SUITE_P(
    Environments, XdgRules,
    ::testing::Values(
        // Only HOME: every role falls back under it.
        XdgCase{"home_resources", kHome, LocationRole::Resources, "/opt/veltoscope/share/veltoscope"},
        XdgCase{"home_config", kHome, LocationRole::Config, "/home/ann/.config/Veltoscope"},
        XdgCase{"home_data", kHome, LocationRole::Data, "/home/ann/.local/share/Veltoscope"},
        XdgCase{"home_state", kHome, LocationRole::State, "/home/ann/.local/state/Veltoscope"},
        XdgCase{"home_cache", kHome, LocationRole::Cache, "/home/ann/.cache/Veltoscope/updates"},
        XdgCase{"home_dumps", kHome, LocationRole::CrashDumps, "/home/ann/.local/state/Veltoscope/crashdumps"},
        XdgCase{"home_runtime", kHome, LocationRole::Runtime, "/tmp/Veltoscope-1000"},
        // Every variable set and absolute.
        XdgCase{"set_resources", kAllSet, LocationRole::Resources, "/tmp/.mount_velto/usr/share/veltoscope"},
        XdgCase{"set_config", kAllSet, LocationRole::Config, "/cfg/Veltoscope"},
        XdgCase{"set_data", kAllSet, LocationRole::Data, "/data/Veltoscope"},
        XdgCase{"set_state", kAllSet, LocationRole::State, "/state/Veltoscope"},
        XdgCase{"set_cache", kAllSet, LocationRole::Cache, "/cache/Veltoscope/updates"},
        XdgCase{"set_dumps", kAllSet, LocationRole::CrashDumps, "/state/Veltoscope/crashdumps"},
        XdgCase{"set_runtime", kAllSet, LocationRole::Runtime, "/run/user/1000/Veltoscope"},
        // Relative values are ignored.
        XdgCase{"relative_config", kRelative, LocationRole::Config, "/home/ann/.config/Veltoscope"},
        XdgCase{"relative_data", kRelative, LocationRole::Data, "/home/ann/.local/share/Veltoscope"},
        XdgCase{"relative_state", kRelative, LocationRole::State, "/home/ann/.local/state/Veltoscope"},
        XdgCase{"relative_cache", kRelative, LocationRole::Cache, "/home/ann/.cache/Veltoscope/updates"},
        XdgCase{"relative_runtime", kRelative, LocationRole::Runtime, "/tmp/Veltoscope-1000"},
        // Empty values count as unset; no HOME means /tmp.
        XdgCase{"empty_config", kEmpty, LocationRole::Config, "/tmp/.config/Veltoscope"},
        XdgCase{"empty_runtime", kEmpty, LocationRole::Runtime, "/tmp/Veltoscope-1000"},
        XdgCase{"empty_resources", kEmpty, LocationRole::Resources, "/opt/veltoscope/share/veltoscope"},
        XdgCase{"nothing_data", Env{}, LocationRole::Data, "/tmp/.local/share/Veltoscope"},
        XdgCase{"outside_value", kHome, static_cast<LocationRole>(9), "/opt/veltoscope/bin"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LocationRules, NoLookupFunctionMeansNoVariables) {
    LocationInputs in = xdgInputs({});
    // Calling an empty std::function throws, so the rules have to check for one first. The outcome
    // equals an environment without HOME.
    in.getenv = nullptr;
    EXPECT_EQ(resolveLocation(LocationRole::Config, in), fs::path("/tmp/.config/Veltoscope"));
    // An empty tag leaves the hyphen at the end of the name.
    in.userTag.clear();
    EXPECT_EQ(resolveLocation(LocationRole::Runtime, in), fs::path("/tmp/Veltoscope-"));
}

TEST(LocationRules, BuildTreeWinsOverEveryDesktop) {
    // The two low bits run through all four mixes of the platform flags: neither, Windows, macOS,
    // and both at once.
    for (int flags = 0; flags < 4; ++flags) {
        LocationInputs in = xdgInputs(kAllSet, "/src/velto/build/bin");
        in.buildTree = true;
        in.windows = flags & 1;
        in.mac = flags & 2;
        // Given so that a wrong turn into the Windows rules would show as a path below /local.
        in.localAppData = "/local";
        EXPECT_EQ(resolveLocation(LocationRole::Config, in), fs::path("/src/velto/build/bin"));
        EXPECT_EQ(resolveLocation(LocationRole::Data, in), fs::path("/src/velto/build/bin"));
        EXPECT_EQ(resolveLocation(LocationRole::Cache, in), fs::path("/src/velto/build/bin/updates"));
        EXPECT_EQ(resolveLocation(LocationRole::CrashDumps, in), fs::path("/src/velto/build/bin/crashdumps"));
        // A value that is no role gets the build folder itself, without a subfolder.
        EXPECT_EQ(resolveLocation(static_cast<LocationRole>(-1), in), fs::path("/src/velto/build/bin"));
        EXPECT_FALSE(Velto::Platform::keepsFilesApart(in));
    }
}

TEST(LocationRules, KeepsFilesApartOutsideAPlainBuildTree) {
    LocationInputs in = xdgInputs(kHome);
    EXPECT_TRUE(Velto::Platform::keepsFilesApart(in));
    // A build tree alone would turn the answer to false, as the test above shows. It stays true
    // here because the program sits inside an application bundle.
    in.buildTree = true;
    in.programFolder = "/Applications/X.app/Contents/MacOS";
    EXPECT_TRUE(Velto::Platform::keepsFilesApart(in));
    // The files land beside the bundle and not within it, and the cache still gets its subfolder
    // there.
    EXPECT_EQ(resolveLocation(LocationRole::Config, in), fs::path("/Applications"));
    EXPECT_EQ(resolveLocation(LocationRole::Cache, in), fs::path("/Applications/updates"));
}

struct BundleCase {
    const char* folder;
    bool inBundle;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BundleCase& c, std::ostream* os) { *os << c.folder; }

// Gives BundleCase its own suite, since a parameterised suite accepts one parameter type.
class BundleRule : public ::testing::TestWithParam<BundleCase> {};

TEST_P(BundleRule, BuildTreeFolderLeavesTheBundle) {
    const auto& c = GetParam();
    // Leaving the bundle drops three parts of the path: MacOS, Contents and X.app. A folder that
    // does not match comes back as it was.
    fs::path expected = c.inBundle ? fs::path("/Applications") : fs::path(c.folder);
    EXPECT_EQ(Velto::Platform::buildTreeFolder(c.folder), expected);
}

INSTANTIATE_TEST_SUITE_P(Folders, BundleRule,
                         ::testing::Values(BundleCase{"/Applications/X.app/Contents/MacOS", true},
                                           BundleCase{"/Applications/X.app/Contents/MacOS/", false},
                                           BundleCase{"/Applications/X.app/contents/MacOS", false},
                                           BundleCase{"/Applications/.app/Contents/MacOS", false},
                                           BundleCase{"/Applications/X.apps/Contents/MacOS", false}));

TEST(LocationRules, WindowsRulesWithAndWithoutAppDataFolders) {
    // The XDG variables and APPDIR remain set, so the paths below also show that the Windows rules
    // pay no attention to them.
    LocationInputs in = xdgInputs(kAllSet, "/prog");
    in.windows = true;
    in.mac = true; // Windows wins
    in.roamingAppData = "/roaming";
    in.localAppData = "/local";
    EXPECT_EQ(resolveLocation(LocationRole::Resources, in), fs::path("/prog"));
    // Only the configuration goes to the roaming folder. The other per-user roles share the local
    // one, some of them in subfolders.
    EXPECT_EQ(resolveLocation(LocationRole::Config, in), fs::path("/roaming/Veltoscope"));
    EXPECT_EQ(resolveLocation(LocationRole::Data, in), fs::path("/local/Veltoscope"));
    EXPECT_EQ(resolveLocation(LocationRole::State, in), fs::path("/local/Veltoscope/logs"));
    EXPECT_EQ(resolveLocation(LocationRole::Cache, in), fs::path("/local/Veltoscope/updates"));
    EXPECT_EQ(resolveLocation(LocationRole::CrashDumps, in), fs::path("/local/Veltoscope/crashdumps"));
    // There is no separate runtime folder here: it is the same as the data folder.
    EXPECT_EQ(resolveLocation(LocationRole::Runtime, in), fs::path("/local/Veltoscope"));
    EXPECT_EQ(resolveLocation(static_cast<LocationRole>(12), in), fs::path("/local/Veltoscope"));

    // Without the roaming folder the configuration moves to the program folder, not to the local
    // one, although that is still known.
    in.roamingAppData.clear();
    EXPECT_EQ(resolveLocation(LocationRole::Config, in), fs::path("/prog"));
    EXPECT_EQ(resolveLocation(LocationRole::Data, in), fs::path("/local/Veltoscope"));
    // With both folders gone, the program folder takes their place. The application's name is no
    // longer added, but logs, updates and crashdumps keep their subfolders.
    in.localAppData.clear();
    EXPECT_EQ(resolveLocation(LocationRole::Data, in), fs::path("/prog"));
    EXPECT_EQ(resolveLocation(LocationRole::Runtime, in), fs::path("/prog"));
    EXPECT_EQ(resolveLocation(LocationRole::State, in), fs::path("/prog/logs"));
    EXPECT_EQ(resolveLocation(LocationRole::Cache, in), fs::path("/prog/updates"));
    EXPECT_EQ(resolveLocation(LocationRole::CrashDumps, in), fs::path("/prog/crashdumps"));
}

TEST(LocationRules, MacRulesIgnoreXdgVariables) {
    LocationInputs in = xdgInputs(kAllSet, "/Applications/X.app/Contents/MacOS");
    in.mac = true;
    // HOME is still taken from the environment, which is why the library folder lies under
    // /home/ann.
    const fs::path lib = "/home/ann/Library";
    // Found by going up from MacOS to Contents and then down into Resources.
    EXPECT_EQ(resolveLocation(LocationRole::Resources, in), fs::path("/Applications/X.app/Contents/Resources"));
    EXPECT_EQ(resolveLocation(LocationRole::Config, in), lib / "Application Support/Veltoscope");
    EXPECT_EQ(resolveLocation(LocationRole::Data, in), lib / "Application Support/Veltoscope");
    EXPECT_EQ(resolveLocation(LocationRole::State, in), lib / "Logs/Veltoscope");
    EXPECT_EQ(resolveLocation(LocationRole::Cache, in), lib / "Caches/Veltoscope/updates");
    // No application name here, unlike the log folder: this is the folder where macOS itself
    // collects a user's crash reports.
    EXPECT_EQ(resolveLocation(LocationRole::CrashDumps, in), lib / "Logs/DiagnosticReports");
    // XDG_RUNTIME_DIR is set in these inputs and still has no effect.
    EXPECT_EQ(resolveLocation(LocationRole::Runtime, in), fs::path("/tmp/Veltoscope-1000"));
    EXPECT_EQ(resolveLocation(static_cast<LocationRole>(7), in), lib / "Application Support/Veltoscope");
    // A temporary folder of the user's own replaces /tmp, and the name then ends in a fixed word
    // instead of the user tag.
    in.userTemp = "/var/folders/xy/T";
    EXPECT_EQ(resolveLocation(LocationRole::Runtime, in), fs::path("/var/folders/xy/T/Veltoscope-runtime"));
    // Outside a bundle there is no Resources folder to go to, so the program folder itself is
    // used.
    in.programFolder = "/usr/local/bin";
    // Without a lookup HOME is unknown, so /tmp stands in for it and the Library path is built
    // below that.
    in.getenv = nullptr;
    EXPECT_EQ(resolveLocation(LocationRole::Resources, in), fs::path("/usr/local/bin"));
    EXPECT_EQ(resolveLocation(LocationRole::Config, in), fs::path("/tmp/Library/Application Support/Veltoscope"));
}

} // namespace
