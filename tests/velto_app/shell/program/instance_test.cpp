// A second start meets the running copy through the single-instance lock and its command channel.
#include <gtest/gtest.h>

#include <cstdlib>

#include "program_helpers.h"

namespace {
using namespace ShellTest;

class SecondStart : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
    }
};

TEST_F(SecondStart, CaptureReachesTheRunningCopyAndQuitEndsIt) {
    Sandbox box;
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();

    std::string err;
    EXPECT_EQ(box.run({"--capture"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_TRUE(box.waitForLog("Command channel: capture")) << box.log();
    EXPECT_TRUE(box.waitForLog("OCR requested")) << box.log();

    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    const std::string log = box.log();
    EXPECT_NE(log.find("Command channel: quit"), std::string::npos) << log;
    EXPECT_NE(log.find("Exiting..."), std::string::npos) << log;
}

TEST_F(SecondStart, QuitWithNoCopyRunningStartsNothing) {
    Sandbox box;
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_TRUE(box.log().empty());
}

TEST_F(SecondStart, RemovingTheDesktopEntryEndsTheRunAtOnce) {
    Sandbox box;
    std::string err;
    EXPECT_EQ(box.run({"--remove-desktop-entry", "--log-session"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(err, "Removed.\n");
}

// The session report names the speech back end that reads aloud on this machine.
TEST_F(SecondStart, TheSessionReportNamesTheSpeechBackEnd) {
    Sandbox box;
    std::string err;
    EXPECT_EQ(box.run({"--log-session"}, std::chrono::seconds(90), &err), 0) << err;
    const bool openJtalk = std::system("command -v open_jtalk >/dev/null 2>&1") == 0 &&
                           std::system("ls /usr/share/hts-voice/*/*.htsvoice >/dev/null 2>&1") == 0;
    const bool espeak = std::system("command -v espeak-ng >/dev/null 2>&1") == 0;
    const std::string expected = openJtalk ? "speech=open-jtalk " : espeak ? "speech=espeak-ng " : "speech=none ";
    EXPECT_NE(err.find(expected), std::string::npos) << err;
}

} // namespace
