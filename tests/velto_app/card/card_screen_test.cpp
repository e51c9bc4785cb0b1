// When the card window's size counts as the user's own, and the card's background work: an
// analyser that cannot be built and a look-alike index that cannot be read are reported, tried
// again, and never end the program.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_dirs.h"
#include "velto_app/card/card_workers.h"
#include "velto_app/card/word_info_window.h"
#include "velto_core/settings/paths.h"

namespace {

using namespace VeltoUI::CardScreen;

TEST(SizeMemory, ImposedSizesAreAbsorbedAndUserSizesStored) {
    SizeMemory m;
    m.placed(680, 560);
    EXPECT_FALSE(m.pass(680, 560, false));
    EXPECT_EQ(m.settleFrames, 0);
    // The window system changes the size right after placement and keeps it: nothing stored.
    m.placed(680, 560);
    for (int i = 0; i < 29; ++i) EXPECT_FALSE(m.pass(700, 500, false));
    EXPECT_FALSE(m.pass(700, 500, false));
    EXPECT_EQ(m.observedWidth, 700);
    // Then the user drags a border: each new size is to be stored.
    EXPECT_TRUE(m.pass(720, 500, false));
    EXPECT_TRUE(m.pass(740, 520, false));
    EXPECT_FALSE(m.pass(740, 520, false));
    // A maximised size is never stored; the restored one is.
    EXPECT_FALSE(m.pass(1920, 1080, true));
    EXPECT_TRUE(m.pass(740, 520, false));
}

// A main database that is no database: the analyser's constructor throws on the thread that
// builds it; the failure is logged, the card goes on without it, and a later request tries
// again after a pause.
TEST(CardWorkers, AnAnalyserThatCannotBeBuiltIsReportedAndTriedAgain) {
    const auto dir = TestSupport::tempDir("analyser");
    const std::string broken = (dir / "corpus.db3").string();
    std::ofstream(broken) << std::string(4096, 'x');
    Settings::setDatabasePathOverrides(broken, (dir / "userdict.db3").string());
    EXPECT_FALSE(VeltoUI::CardWorkers::buildAnalyzer());
    EXPECT_EQ(VeltoUI::CardWorkers::analyzer(), nullptr);
    const int before = VeltoUI::CardWorkers::analyzerBuildsStarted();
    VeltoUI::CardWorkers::requestAnalyzer(); // too soon after the failure: not yet
    EXPECT_EQ(VeltoUI::CardWorkers::analyzerBuildsStarted(), before);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    VeltoUI::CardWorkers::requestAnalyzer();
    VeltoUI::CardWorkers::requestAnalyzer(); // one build at a time
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (VeltoUI::CardWorkers::analyzerBuildsStarted() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(VeltoUI::CardWorkers::analyzerBuildsStarted(), before + 1);
    VeltoUI::CardWorkers::shutdown();
    EXPECT_EQ(VeltoUI::CardWorkers::analyzer(), nullptr);
}

TEST(CardWorkers, ALookAlikeLoadThatFindsNothingIsReportedAndRetried) {
    using VeltoUI::CardWorkers::LookAlikeState;
    const std::string missing = (TestSupport::tempDir("lookalikes") / "none.db3").string();
    ASSERT_TRUE(VeltoUI::CardWorkers::startLookAlikeLoad(missing));
    EXPECT_FALSE(VeltoUI::CardWorkers::startLookAlikeLoad(missing)); // one loader at a time
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (VeltoUI::CardWorkers::lookAlikeState() == LookAlikeState::Loading && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(VeltoUI::CardWorkers::lookAlikeState(), LookAlikeState::Failed);
    // Not again at once, but after a pause.
    EXPECT_FALSE(VeltoUI::CardWorkers::startLookAlikeLoad(missing));
    std::this_thread::sleep_for(std::chrono::seconds(6));
    EXPECT_TRUE(VeltoUI::CardWorkers::startLookAlikeLoad(missing));
    VeltoUI::CardWorkers::shutdown(); // joins the loader
    EXPECT_NE(VeltoUI::CardWorkers::lookAlikeState(), LookAlikeState::Loading);
}

} // namespace
