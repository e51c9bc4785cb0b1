// Where the card window goes and how big it is on entry, when its size counts as the user's
// own, and the card's background work: an analyser that cannot be built and a look-alike
// index that cannot be read are reported, tried again, and never end the program.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_dirs.h"
#include "velto_app/card/card_workers.h"
#include "velto_app/card/word_info_window.h"
#include "velto_core/settings/paths.h"

namespace {

using namespace VeltoUI::CardScreen;

struct SizeCase {
    Area work;
    int keptWidth, keptHeight;
    int width, height;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.keptWidth << "x" << c.keptHeight << " in " << c.work.width << "x" << c.work.height;
}

class EnterSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(EnterSize, KeptSizeWithinTheWorkArea) {
    const SizeCase& c = GetParam();
    const Area a = enterSize(c.work, c.keptWidth, c.keptHeight);
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, EnterSize,
                         ::testing::Values(SizeCase{{0, 0, 1920, 1080}, 680, 560, 680, 560},
                                           SizeCase{{0, 0, 1920, 1080}, 2000, 560, 1920, 560},
                                           SizeCase{{0, 0, 1920, 1080}, 300, 100, 520, 360},
                                           SizeCase{{0, 0, 400, 300}, 680, 560, 520, 360}));

struct PlaceCase {
    const char* name;
    double regionX, regionY, regionW, regionH;
    int x, y;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class EnterPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(EnterPlace, BesideTheCaptureOrAtThePointer) {
    const PlaceCase& c = GetParam();
    const Area work{0, 0, 1920, 1080};
    const Area a = enterPlace(work, 680, 560, 500, 300, c.regionX, c.regionY, c.regionW, c.regionH);
    EXPECT_EQ(a.x, c.x) << c.name;
    EXPECT_EQ(a.y, c.y) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnterPlace,
    ::testing::Values(PlaceCase{"no capture: at the pointer", 0, 0, 0, 0, 500, 300},
                      PlaceCase{"capture on the right: card on its left", 1500, 100, 300, 50, 1500 - 680 - 24, 100},
                      PlaceCase{"capture on the left: card on its right", 100, 100, 300, 50, 424, 100},
                      PlaceCase{"equal room: on the right", 810, 100, 300, 50, 1134, 100},
                      PlaceCase{"near the bottom: clamped", 100, 1000, 300, 50, 424, 1080 - 560},
                      PlaceCase{"no room either side: clamped into the area", 0, 0, 1920, 50, 1240, 0}));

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
