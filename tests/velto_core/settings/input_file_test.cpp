// The files the programs read are opened without waiting and only when they are regular files;
// read whole, they are read only up to their bound.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dirs.h"
#include "velto_core/importers/archive.h"
#include "velto_core/settings/input_file.h"

namespace InputFileTest {
namespace {

namespace fs = std::filesystem;

TEST(InputFile, OnlyRegularFilesAreReadAndOnlyUpToTheirBound) {
    const fs::path dir = TestSupport::tempDir("input-file");
    const fs::path fifo = dir / "config.yml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(dir / "small.txt") << "猫\n犬\n";
    std::ofstream(dir / "large.txt") << std::string(3000, 'x');
    const struct {
        const char* why;
        fs::path path;
        std::string content; // read whole, when it is read
        std::string refusal; // part of the refusal, when it is refused
    } cases[] = {
        {"a small file", dir / "small.txt", "猫\n犬\n", ""},
        {"a FIFO without a writer", fifo, "", "it is a FIFO, not a regular file"},
        {"an endless device", "/dev/zero", "", "it is a device, not a regular file"},
        {"a folder", dir, "", "it is a folder, not a regular file"},
        {"past the bound", dir / "large.txt", "", "is larger than 2 KB"},
        {"missing", dir / "missing.txt", "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto start = std::chrono::steady_clock::now();
        try {
            EXPECT_EQ(InputFile::read(c.path.string(), 2048), c.content);
            EXPECT_TRUE(c.refusal.empty());
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            EXPECT_FALSE(c.refusal.empty()) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// A dictionary source in a FIFO's or a device's place is refused as such, never waited on.
TEST(InputFile, ADictionarySourceThatIsNoRegularFileIsRefused) {
    const fs::path dir = TestSupport::tempDir("input-source");
    const fs::path fifo = dir / "edict.gz";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        try {
            Import::Archive::Reader reader(path.string(), Import::Archive::Layout::TarOrWhole);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace InputFileTest
