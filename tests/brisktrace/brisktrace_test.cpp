/*
 * Runs the logger against a real log file and reads that file back as text. The fixture sets the
 * logger up on a folder of its own before each test, then resets it and removes the folder. Tests
 * set a level first, log through the macros or straight through vlog, and call flush() before
 * looking for lines; the last one polls the file instead, to see lines arrive unaided.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "brisktrace/brisktrace.h"

namespace {

// Points at a counter owned by the test, so formatting the argument leaves a trace even though the
// formatter gets it as const.
struct CountingArg {
    int* formatted;
};

} // namespace

// A specialization has to sit outside the unnamed namespace, which is why that is closed above and
// opened again below. The base class supplies parse() for a plain {}.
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
        // The process id keeps test programs running at the same time out of each other's folders;
        // removing the folder next drops leftovers under a reused id.
        dir = std::filesystem::temp_directory_path() / ("brisktrace_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        brisktrace::Config config;
        brisktrace::FileSinkConfig file;
        file.path = (dir / "log.txt").string();
        config.files.push_back(file);
        // A fatal failure here makes GoogleTest skip the test body, while TearDown still runs.
        ASSERT_TRUE(brisktrace::detail::init_checked(config, 200));
    }
    void TearDown() override {
        // The reset comes first, so the folder is not deleted while the logger is still set up to
        // write into it.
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
    // Checked before flush(): the argument must have been formatted, exactly once, by the time
    // BT_ERROR returns.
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
    // One bit per level, the least severe lowest: Verbose gives all six bits (0x3f), Debug drops
    // bit 0 (0x3e), Info bits 0 and 1 (0x3c), and Critical keeps bit 5 alone (0x20).
    for (auto c : {Case{brisktrace::Level::Verbose, 0x3f}, Case{brisktrace::Level::Debug, 0x3e},
                   Case{brisktrace::Level::Info, 0x3c}, Case{brisktrace::Level::Critical, 0x20}}) {
        brisktrace::enable(c.level);
        EXPECT_EQ(brisktrace::level_mask(), c.mask) << static_cast<int>(c.level);
    }
    // 0x12 is bits 1 and 4, a set with gaps that must be kept as given, not filled up to the more
    // severe levels.
    brisktrace::set_level_mask(0x12);
    EXPECT_EQ(brisktrace::level_mask(), 0x12u);
}

TEST_F(BrisktraceTest, MessagesCarryTheirSourceAndOneLineBreak) {
    brisktrace::enable(brisktrace::Level::Debug);
    BT_DEBUG("Locations: {} and {}\n", "a", 2);
    brisktrace::wait_idle();
    brisktrace::flush();
    auto text = readAll(dir / "log.txt");
    // The location must follow on the same line, so the message's own line break has to move
    // behind it.
    EXPECT_NE(text.find("Locations: a and 2 [brisktrace_test.cpp:"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

// Values a line carries from outside (a setting, a reply, a file name) never put a control
// character into the log: a NUL, an escape sequence, a bell or a C1 command comes out as a
// visible escape, with the rest of the value after it; line breaks and tabs of a message stay.
TEST_F(BrisktraceTest, ControlCharactersInValuesAreEscapedInTheLog) {
    using namespace std::string_literals;
    brisktrace::enable(brisktrace::Level::Info);
    // The s suffix keeps the bytes after the NUL, where a plain literal would end at "Ctrl+".
    // Literals are split after \x07 and \x9b because a hex escape would otherwise swallow the hex
    // digits that follow.
    const struct {
        std::string value;
        std::string logged;
    } cases[] = {
        {"Ctrl+\0Shift+X"s, "Ctrl+\\x00Shift+X"},
        {"\x1b[2J\x07" "bell", "\\x1b[2J\\x07bell"},
        {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},
        {"broken \xff utf-8", "broken \\xff utf-8"},
        {"漢字\ttab\nnext line", "漢字\ttab\nnext line"},
    };
    for (const auto& c : cases) BT_WARN("Hotkey setting hotkeys.capture = '{}' is not a valid combination\n", c.value);
    brisktrace::flush();
    const std::string text = readAll(dir / "log.txt");
    for (const auto& c : cases)
        EXPECT_NE(text.find("= '" + c.logged + "' is not"), std::string::npos) << c.logged << " in " << text;
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\x07'), std::string::npos);
}

TEST_F(BrisktraceTest, BadFormatIsReportedNotThrown) {
    brisktrace::enable(brisktrace::Level::Info);
    // Two placeholders but one argument, a mismatch that shows up only at run time here. An
    // exception leaving vlog would fail the test.
    brisktrace::detail::vlog(brisktrace::Level::Info, BRISK_HERE, "{} {}", fmt::make_format_args("only one"));
    brisktrace::flush();
    EXPECT_NE(readAll(dir / "log.txt").find("bad log format"), std::string::npos);
}

// A running program's log tells what it did a moment ago, though nothing flushes it: each
// line, alone or in a burst, reaches the file by itself, and lines logged after a write are
// written too. A file left to explicit flushes (interval 0) stays unwritten until one comes.
TEST_F(BrisktraceTest, LinesReachTheFileShortlyWithoutAFlush) {
    // Polls without ever flushing and returns as soon as the text is there; the 30 seconds are
    // spent only when it never comes.
    const auto fileHas = [&](const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (readAll(dir / "log.txt").find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    brisktrace::Config config;
    brisktrace::FileSinkConfig file;
    file.path = (dir / "log.txt").string();
    config.files.push_back(file);
    config.flushIntervalMs = 20;
    ASSERT_TRUE(brisktrace::detail::init_checked(config, 200));
    brisktrace::enable(brisktrace::Level::Info);
    BT_INFO("Alone\n");
    EXPECT_TRUE(fileHas("Alone")) << readAll(dir / "log.txt");
    for (int i = 0; i < 200; ++i) BT_INFO("Burst {}\n", i);
    EXPECT_TRUE(fileHas("Burst 199")) << readAll(dir / "log.txt");
    BT_INFO("After the burst\n");
    EXPECT_TRUE(fileHas("After the burst")) << readAll(dir / "log.txt");

    config.flushIntervalMs = 0;
    ASSERT_TRUE(brisktrace::detail::init_checked(config, 200));
    BT_INFO("Kept\n");
    // Five times the 20 ms interval used above, so a periodic write still running would have shown
    // "Kept" by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(readAll(dir / "log.txt").find("Kept"), std::string::npos);
    brisktrace::flush();
    EXPECT_NE(readAll(dir / "log.txt").find("Kept"), std::string::npos);
}

} // namespace
