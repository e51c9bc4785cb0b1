// A program that ends while the process-wide lookup service works: the worker is stopped
// before any static object is destroyed, whatever it was doing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "velto_app/lookup/snippet_helpers.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_platform/linux/child_process_linux.h"

namespace {

namespace ChildProcess = Velto::Platform::ChildProcess;

// A static object made after the service, like the caches the worker fills on first use: it
// is destroyed before the older statics, and tells whether the worker had ended by then.
struct ExitProbe {
    ~ExitProbe() {
        const char* said = SnippetProcessor::get()->stopRequested.load() ? "probe: worker stopped\n"
                                                                          : "probe: worker still running\n";
        (void)!::write(1, said, std::strlen(said));
    }
};

// The program that exits: this test program again, running only this test.
TEST(ServiceExit, DISABLED_ExitWithTheServiceAtWork) {
    const char* how = std::getenv("VELTO_SERVICE_EXIT");
    ASSERT_NE(how, nullptr);
    SnippetTest::useFixtureDictionary();
    SnippetProcessor& service = *SnippetProcessor::get();
    ASSERT_TRUE(SnippetTest::eventually([&] { return service.lockSearch().search != nullptr; }));
    static ExitProbe probe;
    if (std::string(how) == "busy") {
        // Lookups and prefetches are under way while the program ends.
        std::vector<std::string> texts;
        for (const char* t : {"日本語", "橋", "箸", "食べる", "読む", "本", "猫", "学生"}) texts.emplace_back(t);
        service.prefetch(texts);
        service.addSnippet(std::string("日本語を読む"), "");
    }
    std::exit(0);
}

TEST(ServiceExit, TheWorkerEndsBeforeStaticsAreDestroyed) {
    for (const char* how : {"idle", "busy"}) {
        SCOPED_TRACE(how);
        setenv("VELTO_SERVICE_EXIT", how, 1);
        ChildProcess::Options options;
        options.captureOutput = true;
        const auto result = ChildProcess::run({std::filesystem::read_symlink("/proc/self/exe").string(),
                                               "--gtest_filter=ServiceExit.DISABLED_ExitWithTheServiceAtWork",
                                               "--gtest_also_run_disabled_tests"},
                                              options);
        ASSERT_TRUE(result.started);
        EXPECT_TRUE(result.exited) << result.output;
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("probe: worker stopped"), std::string::npos) << result.output;
    }
    unsetenv("VELTO_SERVICE_EXIT");
}

} // namespace
