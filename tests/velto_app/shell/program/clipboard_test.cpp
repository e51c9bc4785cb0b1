// Whatever the user copies may be private: the program reacts to a clipboard change without
// writing the copied text into its log.
#include <gtest/gtest.h>

#include "on_private_display.h"
#include "program_helpers.h"

namespace {
using namespace ShellTest;

class Clipboard : public OnPrivateDisplay {};

TEST_F(Clipboard, CopiedTextNeverReachesTheLog) {
    Sandbox box;
    box.writeConfig("log_level: verbose\n");
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    struct Case {
        const char* text;
        const char* logged;
    };
    const Case cases[] = {{"hunter2-correct-horse-battery", "Clipboard: changed (29 bytes, no Japanese)"},
                          {"pass: s3cr3t, pin 0000", "Clipboard: changed (22 bytes, no Japanese)"}};
    for (const Case& c : cases) {
        ClipboardOwner owner(c.text);
        ASSERT_TRUE(owner.ok());
        EXPECT_TRUE(box.waitForLog(c.logged)) << box.log();
        EXPECT_EQ(box.log().find(c.text), std::string::npos) << box.log();
    }
    // Japanese text goes on to the word lookup; the shell's own line names only its size.
    ClipboardOwner japanese("山と川");
    EXPECT_TRUE(box.waitForLog("Clipboard: changed (9 bytes, Japanese)")) << box.log();
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    EXPECT_EQ(box.log().find("hunter2"), std::string::npos);
}

} // namespace
