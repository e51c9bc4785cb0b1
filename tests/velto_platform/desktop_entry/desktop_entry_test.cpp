/*
 * Checks the desktop entry that registers the program with the desktop: its text, its id rules,
 * its icon files and its life on disk. The tests that write do so in a temporary data folder,
 * which a guard object puts into XDG_DATA_HOME and takes out again. They then call the library to
 * write, update or remove the entry and read the resulting files back. Since the environment is
 * shared by the whole process, these tests must not run in parallel threads.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "velto_platform/common/desktop_entry.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;
namespace Desktop = Velto::Platform::Desktop;

// Owns a temporary folder and the value of XDG_DATA_HOME for one test. Create it before the first
// call that writes an entry, or that call reaches the user's real data folder.
class DataHome {
public:
    DataHome() {
        std::string pattern = TestSupport::tempTemplate("velto_entry_XXXXXX");
        path_ = mkdtemp(pattern.data());
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied at once, because the setenv below may invalidate the pointer from getenv. The
        // optional tells an unset variable from an empty one, so the destructor can restore
        // either.
        if (old) saved_ = old;
        setenv("XDG_DATA_HOME", path_.c_str(), 1);
    }
    ~DataHome() {
        if (saved_) setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        // The overload with an error code keeps a failed clean-up from throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // The suffix is appended as text: replace_extension would take ".Veltoscope" in the id for an
    // extension and drop it.
    fs::path entry(const std::string& id) const { return path_ / "applications" / (id + ".desktop"); }

private:
    fs::path path_;
    std::optional<std::string> saved_;
};

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed find
// or size check in the caller.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The icon and window class are not set here, and the exact text expected below has no lines for
// them.
Desktop::AppInfo appInfo() {
    return {"io.veltoscope.Veltoscope", "Veltoscope", "Japanese reading aid", "Read Japanese text on screen",
            {"Education", "Languages"}};
}

TEST(DesktopEntry, TextNamesTheProgramAndEscapesWhatNeedsIt) {
    EXPECT_EQ(Desktop::entryText(appInfo(), "/opt/velto/velto_app"),
              "[Desktop Entry]\nType=Application\nVersion=1.5\nName=Veltoscope\nGenericName=Japanese reading aid\n"
              "Comment=Read Japanese text on screen\nExec=\"/opt/velto/velto_app\"\nTerminal=false\n"
              "Categories=Education;Languages;\n");

    // Each field has one hard case: a leading blank becomes \s, a line break \n, an empty generic
    // name drops its line, and a backslash is doubled.
    Desktop::AppInfo odd{"a.b", " Two\nlines", "", "back\\slash", {"A;B"}};
    const std::string text = Desktop::entryText(odd, "/home/u/my \"dir\"/$x%y`z\\app");
    EXPECT_NE(text.find("Name=\\sTwo\\nlines\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("GenericName"), std::string::npos);
    EXPECT_NE(text.find("Comment=back\\\\slash\n"), std::string::npos) << text;
    // Two passes: the semicolon inside the name is first escaped as \; and string escaping then
    // doubles that backslash. The last semicolon is the list's own end mark.
    EXPECT_NE(text.find("Categories=A\\\\;B;\n"), std::string::npos) << text;
    // Exec quoting (\" \$ \` \\ and %%), then string escaping doubles each backslash.
    EXPECT_NE(text.find("Exec=\"/home/u/my \\\\\"dir\\\\\"/\\\\$x%%y\\\\`z\\\\\\\\app\"\n"), std::string::npos) << text;
}

// The id becomes a file name, so separators, blanks, non-ASCII bytes and empty parts between dots
// are refused; a single part without a dot is accepted.
TEST(DesktopEntry, ApplicationIds) {
    const std::pair<const char*, bool> cases[] = {
        {"io.veltoscope.Veltoscope", true}, {"Veltoscope", true}, {"a-b_c.d2", true},
        {"", false}, {"../evil", false}, {"a/b", false}, {".hidden", false}, {"a..b", false},
        {"trailing.", false}, {"sp ace", false}, {"semi;colon", false}, {"\xC3\xA9t\xC3\xA9", false}};
    for (const auto& [id, valid] : cases) EXPECT_EQ(Desktop::validApplicationId(id), valid) << id;
}

TEST(DesktopEntry, WrittenThenUnchangedThenUpdatedThenRemoved) {
    DataHome home;
    const auto info = appInfo();
    EXPECT_TRUE(Desktop::applies());
    EXPECT_EQ(Desktop::ensure(info), Desktop::kWritten);
    const std::string text = readAll(home.entry(info.id));
    EXPECT_NE(text.find("Name=Veltoscope\n"), std::string::npos);
    // The entry must start the running program, which here is the test binary itself.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(text.find("Exec=\"" + self + "\"\n"), std::string::npos) << text;
    // Mode 0644: the owner may write, others may only read.
    EXPECT_EQ(fs::status(home.entry(info.id)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    EXPECT_EQ(Desktop::ensure(info), Desktop::kUnchanged);
    // The id stays the same, so the changed name lands in the existing file and counts as an
    // update, not a new entry.
    auto renamed = info;
    renamed.name = "Veltoscope Reader";
    EXPECT_EQ(Desktop::ensure(renamed), Desktop::kUpdated);
    EXPECT_NE(readAll(home.entry(info.id)).find("Name=Veltoscope Reader\n"), std::string::npos);
    // Only the entry is in the folder: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path() / "applications"), fs::directory_iterator()), 1);

    EXPECT_TRUE(Desktop::remove(info.id));
    EXPECT_FALSE(fs::exists(home.entry(info.id)));
    EXPECT_TRUE(Desktop::remove(info.id));   // nothing left to remove
}

// The entry names the program's icon and window class, and the icon is installed in the hicolor
// theme of the same data folder at every size the desktops ask for, as PNG files of that size.
TEST(DesktopEntry, NamesItsIconInstalledAtTheUsualSizes) {
    DataHome home;
    auto info = appInfo();
    info.icon = info.id;
    info.wmClass = info.id;
    EXPECT_EQ(Desktop::ensure(info), Desktop::kWritten) << Desktop::lastError();
    const std::string text = readAll(home.entry(info.id));
    EXPECT_NE(text.find("\nIcon=io.veltoscope.Veltoscope\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nStartupWMClass=io.veltoscope.Veltoscope\n"), std::string::npos) << text;
    for (const int size : Desktop::kIconSizes) {
        const std::string dimension = std::to_string(size) + "x" + std::to_string(size);
        const fs::path png = home.path() / "icons/hicolor" / dimension / "apps/io.veltoscope.Veltoscope.png";
        const std::string bytes = readAll(png);
        // Must stop the test when short: the reads below reach byte 23. A PNG has 8 signature
        // bytes, then the chunk's length and type, so width starts at 16 and height at 20.
        ASSERT_GE(bytes.size(), 24u) << png;
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << png;
        // The IHDR chunk's width and height, big-endian.
        auto be32 = [&](std::size_t at) {
            // The casts keep bytes from 0x80 up from turning negative. Bytes 00 00 01 00 give 256.
            return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                   (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
        };
        EXPECT_EQ(be32(16), size) << png;
        EXPECT_EQ(be32(20), size) << png;
    }
    EXPECT_EQ(Desktop::ensure(info), Desktop::kUnchanged);
    // An icon name that could leave the folder is refused.
    info.icon = "../x";
    EXPECT_EQ(Desktop::ensure(info), Desktop::kFailed);
}

TEST(DesktopEntry, FailuresSayWhyAndWriteNothingOutside) {
    DataHome home;
    auto info = appInfo();
    info.id = "../../escaped";
    EXPECT_EQ(Desktop::ensure(info), Desktop::kFailed);
    EXPECT_NE(Desktop::lastError().find("not an application id"), std::string::npos);
    EXPECT_FALSE(fs::exists(home.path() / "escaped.desktop"));
    // From the applications folder, "../../escaped" would land beside the temporary data folder,
    // so that place is checked as well.
    EXPECT_FALSE(fs::exists(home.path().parent_path() / "escaped.desktop"));
    EXPECT_FALSE(Desktop::remove("../../escaped"));

    // The data folder is a plain file: the folder cannot be made.
    std::ofstream(home.path() / "file") << "x";
    // The guard's destructor still restores the value it saved, so the variable may be changed
    // freely here.
    setenv("XDG_DATA_HOME", (home.path() / "file").c_str(), 1);
    EXPECT_EQ(Desktop::ensure(appInfo()), Desktop::kFailed);
    EXPECT_NE(Desktop::lastError().find("Not a directory"), std::string::npos) << Desktop::lastError();
}

TEST(DesktopEntry, HomeFolderWhenNoDataFolderIsSet) {
    DataHome home;
    unsetenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // A copy, since the setenv on the next line may invalidate the pointer.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.path().c_str(), 1);
    // With XDG_DATA_HOME unset, the entry goes under .local/share in the home folder, which now is
    // the temporary one.
    EXPECT_EQ(Desktop::ensure(appInfo()), Desktop::kWritten);
    EXPECT_TRUE(fs::exists(home.path() / ".local/share/applications/io.veltoscope.Veltoscope.desktop"));
    EXPECT_TRUE(Desktop::remove("io.veltoscope.Veltoscope"));
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
