#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "brisktrace/brisktrace.h"

namespace {

struct CountingArg {
    int* formatted;
};

} // namespace

template <>
struct fmt::formatter<CountingArg> : fmt::formatter<std::string_view> {
    auto format(const CountingArg& arg, fmt::format_context& ctx) const {
        ++*arg.formatted;
        return fmt::formatter<std::string_view>::format("counted", ctx);
    }
};

namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BrisktraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("brisktrace_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        brisktrace::Config config;
        brisktrace::FileSinkConfig file;
        file.path = (dir / "log.txt").string();
        config.files.push_back(file);
        ASSERT_TRUE(brisktrace::detail::init_checked(config, 200));
    }
    void TearDown() override {
        brisktrace::reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

TEST_F(BrisktraceTest, MaskIsTestedBeforeFormatting) {
    int formatted = 0;
    brisktrace::enable(brisktrace::Level::Warning);
    BT_INFO("hidden {}\n", CountingArg{&formatted});
    EXPECT_EQ(formatted, 0);
    BT_ERROR("shown {}\n", CountingArg{&formatted});
    EXPECT_EQ(formatted, 1);
    brisktrace::flush();
    auto text = readAll(dir / "log.txt");
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_NE(text.find("shown counted"), std::string::npos);
}

TEST_F(BrisktraceTest, EnableSetsTheLevelAndAllMoreSevere) {
    struct Case {
        brisktrace::Level level;
        std::uint32_t mask;
    };
    for (auto c : {Case{brisktrace::Level::Verbose, 0x3f}, Case{brisktrace::Level::Debug, 0x3e},
                   Case{brisktrace::Level::Info, 0x3c}, Case{brisktrace::Level::Critical, 0x20}}) {
        brisktrace::enable(c.level);
        EXPECT_EQ(brisktrace::level_mask(), c.mask) << static_cast<int>(c.level);
    }
    brisktrace::set_level_mask(0x12);
    EXPECT_EQ(brisktrace::level_mask(), 0x12u);
}

TEST_F(BrisktraceTest, MessagesCarryTheirSourceAndOneLineBreak) {
    brisktrace::enable(brisktrace::Level::Debug);
    BT_DEBUG("Locations: {} and {}\n", "a", 2);
    brisktrace::wait_idle();
    brisktrace::flush();
    auto text = readAll(dir / "log.txt");
    EXPECT_NE(text.find("Locations: a and 2 [brisktrace_test.cpp:"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST_F(BrisktraceTest, BadFormatIsReportedNotThrown) {
    brisktrace::enable(brisktrace::Level::Info);
    brisktrace::detail::vlog(brisktrace::Level::Info, BRISK_HERE, "{} {}", fmt::make_format_args("only one"));
    brisktrace::flush();
    EXPECT_NE(readAll(dir / "log.txt").find("bad log format"), std::string::npos);
}

} // namespace
