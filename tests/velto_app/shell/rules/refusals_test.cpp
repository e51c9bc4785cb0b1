/*
 * Checks how the reason a service gives for refusing becomes text for the user. messageFor makes a
 * tray balloon and startupMessage a message for the start, while show works from the catalogue of
 * codes. What has been shown is remembered between calls, so the fixture clears that record and
 * sets the language before each test. The last test stands apart and checks the command line that
 * captureCommand builds from a path.
 */
#include <gtest/gtest.h>

#include "velto_app/shell/refusals.h"
#include "velto_app/ui_text/ui_text.h"

namespace {
namespace R = VeltoUI::Refusals;
namespace T = VeltoUI::Text;

class Refusals : public ::testing::Test {
protected:
    // The texts must be loaded before a test compares with T::tr. Without the reset, a code shown
    // by one test would stay silent in the next, and results would depend on their order.
    void SetUp() override {
        T::initFrom("en", {}, false);
        R::resetShownForTests();
    }
    void TearDown() override { T::resetForTests(); }
};

TEST_F(Refusals, TakenShortcutGivesItsBalloonOnce) {
    // The code is the part before the colon, and the balloon joins its body and its advice with a
    // line break.
    const auto m = R::messageFor("Hotkeys", "shortcut-taken: Ctrl+Alt+X", "veltoscope --capture");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->title, T::tr("tray.hotkey_unavailable.title"));
    EXPECT_EQ(m->text, std::string(T::tr("tray.hotkey_unavailable.body")) + "\n" + T::tr("tray.hotkey_unavailable.do"));
    EXPECT_FALSE(R::messageFor("Hotkeys", "shortcut-taken: Ctrl+Alt+X", "veltoscope --capture"));
}

TEST_F(Refusals, AHotkeyRefusalWithoutCodeIsTheDeclinedShortcuts) {
    const auto m = R::messageFor("Hotkeys", "the portal said no", "veltoscope --capture");
    ASSERT_TRUE(m);
    // With no known code the whole reason is quoted inside a single text, so there is no second
    // line of advice.
    EXPECT_EQ(m->text, T::fill("tray.hotkey_portal.body",
                               {{"reason", "the portal said no"}, {"command", "veltoscope --capture"}}));
    EXPECT_EQ(m->text.find('\n'), std::string::npos);
}

TEST_F(Refusals, CodesMeantElsewhereGiveNoBalloon) {
    // "no-tray" is a catalogue code, as the show test proves, yet it gives no balloon here.
    for (const char* reason : {"screen-revoked", "no-tray: nobody docks", "no-xwayland", "made-up: x", ""}) {
        EXPECT_FALSE(R::messageFor("Screen", reason, "c")) << reason;
    }
}

TEST_F(Refusals, StartupMessageOnlyForTheStartUpCode) {
    // Asked twice because, unlike a balloon, this message is not limited to one showing.
    for (int i = 0; i < 2; ++i) {
        const auto m = R::startupMessage("no-xwayland");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->title, T::tr("refusal.no_xwayland.title"));
        EXPECT_EQ(m->text, std::string(T::tr("refusal.no_xwayland.body")) + "\n" + T::tr("refusal.no_xwayland.do"));
    }
    EXPECT_FALSE(R::startupMessage(""));
    EXPECT_FALSE(R::startupMessage("no-tray"));
}

TEST_F(Refusals, ShowCountsEachCatalogCodeOnce) {
    // The results are 2 for a code outside the catalogue, 0 for a first showing and 1 for a
    // repeat.
    EXPECT_EQ(R::show("not-a-code"), 2);
    EXPECT_EQ(R::show("no-tray"), 0);
    EXPECT_EQ(R::show("no-tray"), 1);
    // Adding or removing a catalogue entry means changing this count.
    EXPECT_EQ(R::catalogue().size(), 9u);
    EXPECT_EQ(R::find(""), nullptr);
}

} // namespace

// The command named to the learner is the program itself: a shell (or a desktop's shortcut
// settings, which split it as one does) runs it as it stands.
TEST(CaptureCommand, IsTheProgramsPathWithCaptureQuotedWhereNeeded) {
    // A plain path stays bare; a space or a dollar sign puts it in single quotes, where a shell
    // expands nothing. A quote within the path closes the quoting, adds an escaped quote and opens
    // it again.
    const struct {
        const char* path;
        const char* command;
    } cases[] = {
        {"/usr/local/bin/velto_app", "/usr/local/bin/velto_app --capture"},
        {"/home/a b/Veltoscope/velto_app", "'/home/a b/Veltoscope/velto_app' --capture"},
        {"/opt/it's/velto_app", "'/opt/it'\\''s/velto_app' --capture"},
        {"/opt/$HOME/velto_app", "'/opt/$HOME/velto_app' --capture"},
    };
    for (const auto& c : cases) EXPECT_EQ(R::captureCommand(c.path), c.command) << c.path;
}
