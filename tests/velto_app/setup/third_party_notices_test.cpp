// The notices file is the one list of third-party parts: every data source the dictionary build
// reads, every data file the program carries and every library the build links has its row,
// and every row says its licence, copyright and source.
#include "velto_app/setup/third_party_notices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/settings_manager.h"

namespace {

namespace fs = std::filesystem;
using ThirdParty::Notice;

using TestSupport::readFile;

// The row whose build column names a piece of `what` (a file address, a link name).
const Notice* rowFor(const std::vector<Notice>& rows, const std::string& group, const std::string& what, bool exact) {
    for (const Notice& n : rows) {
        if (n.group != group) continue;
        for (const std::string& piece : n.build)
            if (exact ? what == piece : what.find(piece) != std::string::npos) return &n;
    }
    return nullptr;
}

// Every name a target_link_libraries call of these CMake files links in: the first argument
// (the target that links) and the keywords left out, and variables and our own libraries too.
std::set<std::string> linkedNames(const std::vector<fs::path>& files) {
    const std::set<std::string> ours = {"velto_platform", "velto_platform_base", "velto_core", "velto_app_lib", "brisktrace", "Threads::Threads"};
    std::set<std::string> names;
    const std::regex call(R"(target_link_libraries\s*\(([^)]*)\))");
    for (const fs::path& file : files) {
        const std::string text = readFile(file);
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            std::istringstream args((*it)[1].str());
            std::string word;
            args >> word; // the target itself
            while (args >> word) {
                if (word == "PUBLIC" || word == "PRIVATE" || word == "INTERFACE") continue;
                if (word.find("${") != std::string::npos || ours.count(word) > 0) continue;
                names.insert(word);
            }
        }
    }
    return names;
}

TEST(ThirdPartyNotices, TablesAreReadUnderTheirHeadings) {
    const auto rows = ThirdParty::parseNotices("# Title\n\nSome words | with a bar.\n\n## Data\n\n"
                                               "| Part | Licence | Copyright | Source | Build |\n"
                                               "| --- | --- | --- | --- | --- |\n"
                                               "| A set | CC BY 4.0 | Copyright (C) Someone | https://a.example | a.txt b/c.csv |\n"
                                               "## Libraries\n"
                                               "| Lib | MIT | Copyright (c) X | https://x.example | lib::lib |\n"
                                               "| Short | row |\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].group, "Data");
    EXPECT_EQ(rows[0].part, "A set");
    EXPECT_EQ(rows[0].licence, "CC BY 4.0");
    EXPECT_EQ(rows[0].copyright, "Copyright (C) Someone");
    EXPECT_EQ(rows[0].source, "https://a.example");
    EXPECT_EQ(rows[0].build, (std::vector<std::string>{"a.txt", "b/c.csv"}));
    EXPECT_EQ(rows[1].group, "Libraries");
    EXPECT_EQ(rows[1].build, (std::vector<std::string>{"lib::lib"}));
}

TEST(ThirdPartyNotices, TheBuiltInListIsTheFileAndEveryRowIsWhole) {
    const auto& rows = ThirdParty::notices();
    EXPECT_EQ(rows.size(), ThirdParty::parseNotices(readFile(fs::path(VELTO_SOURCE_DIR) / "THIRD-PARTY-NOTICES.md")).size());
    EXPECT_FALSE(ThirdParty::noticesOf("Data").empty());
    EXPECT_FALSE(ThirdParty::noticesOf("Libraries").empty());
    for (const Notice& n : rows) {
        EXPECT_TRUE(n.group == "Data" || n.group == "Libraries") << n.part;
        EXPECT_FALSE(n.licence.empty()) << n.part;
        EXPECT_FALSE(n.copyright.empty()) << n.part;
        EXPECT_NE(n.source.find("http"), std::string::npos) << n.part;
        EXPECT_FALSE(n.build.empty()) << n.part;
    }
    // Parts this edition does not ship are not credited.
    for (const Notice& n : rows) {
        EXPECT_EQ(n.part.find("UniDic"), std::string::npos) << n.part;
        EXPECT_EQ(n.part.find("WordNet"), std::string::npos) << n.part;
    }
    // The copy next to the programs is the same file.
    EXPECT_EQ(readFile(fs::path(VELTO_BIN_DIR) / "THIRD-PARTY-NOTICES.md"),
              readFile(fs::path(VELTO_SOURCE_DIR) / "THIRD-PARTY-NOTICES.md"));
}

TEST(ThirdPartyNotices, EveryDataSourceOfTheDictionaryBuildHasItsRow) {
    const auto& rows = ThirdParty::notices();
    auto& settings = Settings::SettingsManager::get();
    for (const std::string& name : Settings::getDictionaryNames()) {
        // The build's own sources, not those another test of this program set.
        settings.setString("dictionaries." + name + ".urls", "");
        const auto urls = Settings::getDictionaryUrls(name);
        EXPECT_FALSE(urls.empty()) << name;
        for (const std::string& url : urls) EXPECT_NE(rowFor(rows, "Data", url, false), nullptr) << name << ": " << url;
    }
    // The MeCab dictionary the finer word splitting copies.
    EXPECT_NE(rowFor(rows, "Data", "file:///var/lib/mecab/dic/ipadic-utf8/sys.dic", false), nullptr);
}

TEST(ThirdPartyNotices, EveryFileTheProgramCarriesHasItsRow) {
    const auto& rows = ThirdParty::notices();
    // The embedded fonts, as the build names them.
    const std::string fonts = readFile(fs::path(VELTO_SOURCE_DIR) / "src/velto_app/cmake/fonts.cmake");
    const std::regex file(R"re(set\(VELTO_\w+_FONT\w* "([^"]+)")re");
    const std::regex collection(R"re(set\(VELTO_CJK_COLLECTION "([^"]+)")re");
    std::vector<std::string> fontFiles;
    for (const std::regex& r : {file, collection})
        for (std::sregex_iterator it(fonts.begin(), fonts.end(), r), end; it != end; ++it) fontFiles.push_back((*it)[1]);
    ASSERT_EQ(fontFiles.size(), 2u) << fonts;
    for (const std::string& f : fontFiles) EXPECT_NE(rowFor(rows, "Data", f, false), nullptr) << f;
    // The recognition models next to the program.
    std::error_code ec;
    int models = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(VELTO_BIN_DIR) / "models/ppocr", ec)) {
        if (entry.path().extension() != ".onnx") continue;
        ++models;
        EXPECT_NE(rowFor(rows, "Data", entry.path().filename().string(), true), nullptr) << entry.path();
    }
    if (!ec) {
        EXPECT_GT(models, 0);
    }
}

TEST(ThirdPartyNotices, EveryLibraryTheBuildLinksHasItsRow) {
    const fs::path root(VELTO_SOURCE_DIR);
    std::vector<fs::path> files = {root / "cmake/VeltoDependencies.cmake"};
    for (const auto& entry : fs::directory_iterator(root / "src"))
        if (fs::exists(entry.path() / "CMakeLists.txt")) files.push_back(entry.path() / "CMakeLists.txt");
    std::set<std::string> linked = linkedNames(files);
    // Libraries opened on first use instead of linked (libcurl) count as linked.
    const std::regex opened(R"re(kLibrary = "([^"]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        if (entry.path().extension() != ".cpp") continue;
        const std::string text = readFile(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), opened), end; it != end; ++it) linked.insert((*it)[1]);
    }
    EXPECT_GT(linked.size(), 10u);
    for (const std::string& name : linked)
        EXPECT_NE(rowFor(ThirdParty::notices(), "Libraries", name, true), nullptr) << name << " has no row";
    // And no library row stands for nothing the build links.
    for (const Notice& n : ThirdParty::noticesOf("Libraries")) {
        bool used = false;
        for (const std::string& piece : n.build) used = used || linked.count(piece) > 0;
        EXPECT_TRUE(used) << n.part;
    }
}

} // namespace
