/*
 * Checks the way from the command line to what the program does with it, and from log settings to
 * a log configuration. Argv turns a list of words into the argc and argv that scanOptions reads;
 * the result either carries options or has ended with an exit code and text. The hand-over cases
 * fill Options directly, so they test the choice of command apart from the scan. The log cases
 * first map setting words to a kind and a level, then build a configuration from a kind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velto_app/shell/app_log.h"
#include "velto_app/shell/app_options.h"

namespace {

// Owns the strings that argv() points into, so it must outlive each use of them. A copy would
// still point at the words of the object it was copied from.
struct Argv {
    std::vector<std::string> words;
    std::vector<char*> ptrs;
    explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
        words.insert(words.begin(), "velto_app");
        // Pointers are taken only after the insert, which moves the strings and would leave
        // earlier pointers stale. No closing null is added, so a reader must stop at argc.
        for (auto& s : words) ptrs.push_back(s.data());
    }
    int argc() { return static_cast<int>(ptrs.size()); }
    char** argv() { return ptrs.data(); }
};

TEST(Options, WholeWordsSetFlags) {
    Argv a({"--capture", "--restarted", "--log-session", "--test-crash", "--watch"});
    // "--test-crash" is among the words to show that it is accepted and does not end the scan.
    const auto r = VeltoApp::scanOptions(a.argc(), a.argv(), {});
    EXPECT_FALSE(r.ended);
    EXPECT_TRUE(r.options.capture);
    EXPECT_TRUE(r.options.watch);
    EXPECT_FALSE(r.options.menu);
    EXPECT_FALSE(r.options.quit);
    EXPECT_TRUE(r.options.restarted);
    EXPECT_TRUE(r.options.logSession);
}

// "--help" and "--version" answer and end the run; anything else that is not an option (a
// mistyped "--quit", a stray word) is refused with code 2 instead of waking the program.
TEST(Options, HelpVersionAndUnknownWordsEndTheRun) {
    // out and err are fragments to find in the answer, not the whole of it, so the text around
    // them may change. A valid option does not excuse a later stray word, and the escape byte in
    // the last row must come back as the four visible characters \x1b, so that a terminal does not
    // act on it.
    const struct {
        std::vector<std::string> words;
        int code;
        std::string out, err;
    } cases[] = {
        {{"--help"}, 0, "Usage: velto_app [option]", ""},
        {{"-h", "--quit"}, 0, "  --quit ", ""},
        {{"--help"}, 0, "  --watch                 start Watch mode, or stop it while it runs", ""},
        {{"--version"}, 0, "Veltoscope 0.70.47\n", ""},
        {{"--menu=1"}, 2, "", "velto_app: unknown option \"--menu=1\"; see velto_app --help"},
        {{"--QUIT"}, 2, "", "unknown option \"--QUIT\""},
        {{"--capture", "stray"}, 2, "", "unknown option \"stray\""},
        {{"--\x1b[2J"}, 2, "", "unknown option \"--\\x1b[2J\""},
    };
    for (const auto& c : cases) {
        Argv a(c.words);
        const auto r = VeltoApp::scanOptions(a.argc(), a.argv(), {});
        EXPECT_TRUE(r.ended) << c.words[0];
        EXPECT_EQ(r.exitCode, c.code) << c.words[0];
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Holds for "-h --quit" too: help ends the scan before the second word can set the flag.
        EXPECT_FALSE(r.options.quit);
    }
}

TEST(Options, RemovingTheDesktopEntryEndsTheScanWhereItStands) {
    // Both orders are tried, so the removal must run once whether the other option stands before
    // or after it.
    for (const auto& order : std::vector<std::vector<std::string>>{{"--remove-desktop-entry", "--log-session"},
                                                                   {"--log-session", "--remove-desktop-entry"}}) {
        Argv a(order);
        int calls = 0;
        const auto r = VeltoApp::scanOptions(a.argc(), a.argv(), [&] {
            ++calls;
            // This 1 must come back as exitCode; a 0 could not be told from a plain success.
            return 1;
        });
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(calls, 1);
    }
}

TEST(Options, HandOverCommandFollowsItsPrecedence) {
    struct Case {
        VeltoApp::Options options;
        const char* command;
        bool asks;
    };
    // The rows fill Options by position, so reordering its fields changes what they mean. Together
    // they fix the order quit, capture, watch, menu: the first row sets quit, capture and menu and
    // gives "quit", the third sets capture and watch and gives "capture". The last row sets none
    // of the four, which gives "activate" and does not count as asking.
    const Case cases[] = {
        {{false, false, true, true, true}, "quit", true},
        {{false, false, true, true, false}, "capture", true},
        {{false, false, true, false, false, true}, "capture", true},
        {{false, false, false, true, false, true}, "watch", true},
        {{false, false, false, true, false}, "menu", true},
        {{true, false, false, false, false}, "activate", false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(VeltoApp::handOverCommand(c.options), c.command);
        EXPECT_EQ(VeltoApp::asksForCommand(c.options), c.asks);
    }
}

TEST(Options, NoAnswerLineNamesTheReply) {
    EXPECT_EQ(VeltoApp::noAnswerLine(""), "Veltoscope is running but did not answer");
    EXPECT_EQ(VeltoApp::noAnswerLine("busy"), "Veltoscope is running but answered: busy");
}

TEST(LogSettings, WordsAreComparedExactly) {
    using Log::TraceType;
    // A word that is not known exactly falls back to File, so "Console" with a capital does not
    // select the console; "none" and "devnull" mean the same.
    const std::pair<const char*, TraceType> types[] = {{"console", TraceType::Console}, {"Console", TraceType::File},
                                                       {"none", TraceType::None},       {"devnull", TraceType::None},
                                                       {"file", TraceType::File},       {"", TraceType::File}};
    for (const auto& [text, type] : types) EXPECT_EQ(Log::traceTypeFromSetting(text), type) << text;
    using L = brisktrace::Level;
    // Info is the fallback for levels: "Debug" and "loud" both end there.
    const std::pair<const char*, L> levels[] = {{"verbose", L::Verbose}, {"debug", L::Debug}, {"Debug", L::Info},
                                                {"warning", L::Warning}, {"error", L::Error}, {"critical", L::Critical},
                                                {"info", L::Info},       {"loud", L::Info}};
    for (const auto& [text, level] : levels) EXPECT_EQ(Log::levelFromSetting(text), level) << text;
}

TEST(LogSettings, ConfigHasOneSinkOfTheChosenKind) {
    // The 5 and the 19 are followed through to maxFiles and reserved below; as they differ,
    // swapped fields would show.
    const Log::RotationConfig rotation{0, 5, false, 19};
    const auto none = Log::buildConfig(Log::TraceType::None, "/x/log.txt", rotation);
    EXPECT_FALSE(none.console);
    EXPECT_TRUE(none.files.empty());
    const auto console = Log::buildConfig(Log::TraceType::Console, "/x/log.txt", rotation);
    EXPECT_TRUE(console.console);
    EXPECT_TRUE(console.files.empty());
    const auto file = Log::buildConfig(Log::TraceType::File, "", rotation);
    // Must stop the test on failure, because the lines below read files[0].
    ASSERT_EQ(file.files.size(), 1u);
    EXPECT_EQ(file.files[0].path, "log.txt");
    EXPECT_EQ(file.files[0].maxFiles, 5u);
    EXPECT_EQ(file.files[0].reserved, 19u);
    EXPECT_FALSE(file.console);
}

} // namespace
