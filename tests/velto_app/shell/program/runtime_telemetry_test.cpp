// The recognition runtime's own usage telemetry stays off: once the models are loaded, the
// home holds no event database of the runtime's vendor and the temporary folder no log of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "on_private_display.h"
#include "program_helpers.h"

namespace {
using namespace ShellTest;
namespace fs = std::filesystem;

class RuntimeTelemetry : public OnPrivateDisplay {};

TEST_F(RuntimeTelemetry, LoadingTheModelsLeavesNoTraceOfTheRuntimesTelemetry) {
    Sandbox box;
    const auto started = fs::file_time_type::clock::now();
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    // The runtime's log would land in /tmp whatever TMPDIR says. A log of that name may be left
    // there by an earlier process that had the same number: only one written since the start counts.
    const fs::path runtimeLog = "/tmp/mat-debug-" + std::to_string(app) + ".log";
    std::error_code ec;
    const auto written = fs::last_write_time(runtimeLog, ec);
    const bool writtenByTheProgram = !ec && written >= started;
    EXPECT_FALSE(writtenByTheProgram) << runtimeLog;
    EXPECT_FALSE(fs::exists(box.root() + "/home/.cache/Microsoft"));
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    if (writtenByTheProgram) fs::remove(runtimeLog, ec);
}

} // namespace
