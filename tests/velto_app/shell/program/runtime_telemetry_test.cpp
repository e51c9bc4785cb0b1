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
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    // The program is started without TMPDIR, so the runtime's log would land in /tmp.
    const fs::path runtimeLog = "/tmp/mat-debug-" + std::to_string(app) + ".log";
    EXPECT_FALSE(fs::exists(runtimeLog)) << runtimeLog;
    EXPECT_FALSE(fs::exists(box.root() + "/home/.cache/Microsoft"));
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    std::error_code ec;
    fs::remove(runtimeLog, ec);
}

} // namespace
