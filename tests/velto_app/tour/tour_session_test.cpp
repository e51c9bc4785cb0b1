// The tour session behind the window: where a tour starts and resumes, what leaving writes,
// how learner actions reach the pretend screen and the model, what is saved and when, and that
// a caller still holding the session (as a frame does) keeps it while an action ends the tour.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dirs.h"
#include "velto_app/app/app_state.h"
#include "velto_app/app/capture_status.h"
#include "velto_app/app/hotkey_table.h"
#include "velto_app/tour/tour_record.h"
#include "velto_app/tour/tour_session.h"
#include "velto_app/tour/tour_window.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"

namespace {

namespace fs = std::filesystem;
using namespace Tour;

std::vector<std::string> lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class TourSession : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = TestSupport::tempDir("tour-session");
        fs::create_directories(m_dir / "db");
        Settings::setDatabasePathOverrides((m_dir / "db/corpus.db3").string(), (m_dir / "db/userdict.db3").string());
        settings().reloadFromFile(config().string(), true);
        veltoCurrentMode = 0;
    }
    void TearDown() override {
        if (Window::open()) Window::leave("");
        veltoCurrentMode = 0;
    }

    static Settings::SettingsManager& settings() { return Settings::SettingsManager::get(); }
    fs::path config() const { return m_dir / "config.yml"; }
    fs::path recordFile() const { return m_dir / "db/tour_record.txt"; }
    std::vector<StepRecord> records() const {
        std::vector<StepRecord> out;
        for (const std::string& line : lines(recordFile())) {
            auto r = parseRecord(line);
            EXPECT_TRUE(r.has_value()) << line;
            if (r) out.push_back(*r);
        }
        return out;
    }
    void store(const std::map<std::string, std::string>& states) {
        for (const auto& [chapter, text] : states) settings().setString("tour." + chapter, text);
        settings().save();
    }

    fs::path m_dir;
};

TEST_F(TourSession, StartWhereLeftPicksTheChapterAndResumesItsStep) {
    const struct {
        const char* what;
        std::map<std::string, std::string> stored;
        const char* stepId;
        int index;
        bool startOverOffered;
    } cases[] = {
        {"a newcomer", {}, "reading.welcome", 0, false},
        {"reading resumed past its first step", {{"reading", "in_progress:3"}}, "reading.words", 3, true},
        {"reading resumed at its first step", {{"reading", "in_progress:0"}}, "reading.welcome", 0, false},
        {"an unfinished chapter comes before a new one",
         {{"reading", "done"}, {"card", "not_started"}, {"watch", "in_progress:1"}}, "watch.box", 1, true},
        {"then the first not started",
         {{"reading", "done"}, {"card", "skipped"}, {"watch", "not_started"}}, "watch.shortcut", 0, false},
        {"a stored step beyond the chapter starts it over", {{"card", "in_progress:7"}, {"reading", "done"}},
         "card.meanings", 0, false},
        {"everything finished starts reading again",
         {{"reading", "done"}, {"card", "skipped"}, {"watch", "done"}, {"everything", "done"}}, "reading.welcome", 0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* chapter : {"reading", "card", "watch", "everything"}) settings().remove(std::string("tour.") + chapter);
        store(c.stored);
        Window::startWhereLeft();
        const Window::Snapshot snap = Window::snapshot();
        ASSERT_TRUE(snap.open);
        EXPECT_EQ(snap.stepId, c.stepId);
        EXPECT_EQ(snap.stepIndex, c.index);
        EXPECT_EQ(snap.startOverOffered, c.startOverOffered);
        EXPECT_EQ(veltoCurrentMode.load(), 13);
        Window::leave("other_screen");
        EXPECT_FALSE(Window::open());
        EXPECT_EQ(veltoCurrentMode.load(), 0);
    }
}

TEST_F(TourSession, LeavingRecordsTheStepAndKeepsTheChapterThere) {
    for (const std::string reason : {"other_screen", "closed", ""}) {
        SCOPED_TRACE(reason);
        fs::remove(recordFile());
        store({{"reading", "in_progress:2"}});
        Window::start(ChapterId::Reading);
        ASSERT_EQ(Window::snapshot().stepId, "reading.draw");
        Window::leave(reason);
        EXPECT_FALSE(Window::open());
        EXPECT_EQ(veltoCurrentMode.load(), 0);
        const auto r = records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].chapter, "reading");
        EXPECT_EQ(r[0].step, "reading.draw");
        EXPECT_EQ(r[0].outcome, Outcome::Left);
        EXPECT_EQ(r[0].detail, reason);
        EXPECT_EQ(settings().getString("tour.reading", ""), "in_progress:2");
        // Starting again resumes where the learner left.
        Window::startWhereLeft();
        EXPECT_EQ(Window::snapshot().stepId, "reading.draw");
        Window::leave("other_screen");
    }
    // A mode other than the tour's is left as it is.
    Window::start(ChapterId::Card);
    veltoCurrentMode = 5;
    Window::leave("other_screen");
    EXPECT_EQ(veltoCurrentMode.load(), 5);
}

TEST_F(TourSession, StartingAgainReplacesTheSessionWithoutALeftLine) {
    Window::start(ChapterId::Reading);
    Window::onShortcut(kHotkeyCapture);   // welcome waits for Next: nothing happens
    Window::start(ChapterId::Card);
    EXPECT_EQ(Window::snapshot().stepId, "card.meanings");
    EXPECT_FALSE(fs::exists(recordFile())) << "no line for the replaced session's step";
    EXPECT_EQ(settings().getString("tour.reading", ""), "in_progress:0");
    EXPECT_EQ(settings().getString("tour.card", ""), "in_progress:0");
}

TEST_F(TourSession, ShortcutsReachTheStepThatWaitsForThem) {
    store({{"reading", "in_progress:1"}});
    for (int id : {kHotkeyDictionary, kHotkeyGrammar}) {
        Window::onShortcut(id);   // no session: nothing
    }
    Window::onShortcut(kHotkeyCapture);
    EXPECT_FALSE(Window::open());

    Window::start(ChapterId::Reading);
    ASSERT_EQ(Window::snapshot().stepId, "reading.shortcut");
    const struct {
        int id;
        const char* stepAfter;
        bool armed;
    } presses[] = {
        {kHotkeyDictionary, "reading.shortcut", false},
        {kHotkeyGrammar, "reading.shortcut", false},
        {kHotkeyWatch, "reading.shortcut", false},   // the wrong shortcut for this step
        {kHotkeyCapture, "reading.draw", true},      // the next step's scene is armed
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.id);
        Window::onShortcut(p.id);
        EXPECT_EQ(Window::snapshot().stepId, p.stepAfter);
        EXPECT_EQ(Window::snapshot().pageArmed, p.armed);
    }
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].step, "reading.shortcut");
    EXPECT_EQ(r[0].outcome, Outcome::Completed);
    // The step's demo had not been played: the learner's action interrupted it.
    EXPECT_EQ(r[0].demo, DemoSeen::Interrupted);
    EXPECT_EQ(settings().getString("tour.reading", ""), "in_progress:2");
}

// The capture shortcut on a step that does not take it (the welcome waits for Next) says what
// to do; the step that takes it says nothing of the kind.
TEST_F(TourSession, AShortcutTheStepDoesNotTakeIsToldToTheLearner) {
    Window::start(ChapterId::Reading);
    ASSERT_EQ(Window::snapshot().stepId, "reading.welcome");
    Window::onShortcut(kHotkeyCapture);
    EXPECT_EQ(Window::snapshot().stepId, "reading.welcome");
    EXPECT_TRUE(captureInProgress()) << "nothing shown";
    EXPECT_EQ(captureStatusText(), VeltoUI::Text::tr("tour.shortcut.not_here"));
    EXPECT_TRUE(captureStatusIsError());

    hideCaptureStatus();
    store({{"reading", "in_progress:1"}});
    Window::start(ChapterId::Reading);
    ASSERT_EQ(Window::snapshot().stepId, "reading.shortcut");
    Window::onShortcut(kHotkeyCapture);
    EXPECT_EQ(Window::snapshot().stepId, "reading.draw");
    EXPECT_FALSE(captureInProgress()) << captureStatusText();
}

TEST_F(TourSession, ASearchThatFindsWordsIsToldToTheModelAsFound) {
    store({{"everything", "in_progress:1"}, {"reading", "done"}, {"card", "done"}, {"watch", "done"}});
    Window::start(ChapterId::Everything);
    ASSERT_EQ(Window::snapshot().stepId, "everything.search");
    Window::learnerDid(Event::SearchTyped, " よむ");   // nothing found
    EXPECT_EQ(Window::snapshot().stepId, "everything.search");
    Window::learnerDid(Event::SearchTyped, "よむ");
    EXPECT_EQ(Window::snapshot().stepId, "everything.settings");
}

// The search step's caption asks the learner to type a word (its last word in Latin letters, in
// each interface language); typed letter by letter, as a learner types it, the word is found and
// the step ends.
TEST_F(TourSession, TheSearchFindsWhatItsCaptionAsksTheLearnerToType) {
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        VeltoUI::Text::initFrom(language, {}, false);
        const std::string caption = VeltoUI::Text::tr("tour.everything.search.caption");
        std::string asked;
        const std::regex latin("[A-Za-z]+");
        for (std::sregex_iterator it(caption.begin(), caption.end(), latin), end; it != end; ++it) asked = it->str();
        ASSERT_FALSE(asked.empty()) << caption;
        store({{"everything", "in_progress:1"}, {"reading", "done"}, {"card", "done"}, {"watch", "done"}});
        Window::start(ChapterId::Everything);
        ASSERT_EQ(Window::snapshot().stepId, "everything.search");
        std::string typed;
        for (char c : asked) {
            typed += c;
            Window::learnerDid(Event::SearchTyped, typed);
        }
        EXPECT_EQ(Window::snapshot().stepId, "everything.settings") << "typed " << typed;
        Window::leave("");
        VeltoUI::Text::resetForTests();
    }
}

TEST_F(TourSession, SettingsAndRecordFileAreWrittenOnlyWhenThereIsSomethingNew) {
    Window::start(ChapterId::Reading);
    EXPECT_FALSE(fs::exists(recordFile())) << "starting ends no step";
    Window::leave("other_screen");
    ASSERT_TRUE(fs::exists(config()));
    fs::remove(config());
    Window::saveStates(Window::loadStates());
    EXPECT_FALSE(fs::exists(config())) << "unchanged states do not write the settings";
    auto states = Window::loadStates();
    states[ChapterId::Watch] = ChapterState{ChapterState::Done, 0};
    Window::saveStates(states);
    EXPECT_TRUE(fs::exists(config()));
    EXPECT_EQ(settings().getString("tour.watch", ""), "done");
}

TEST_F(TourSession, CaptionsShowTheLearnersOwnShortcuts) {
    EXPECT_EQ(Window::settingShortcut("hotkeys.capture"), "Ctrl+Alt+X");   // never changed
    settings().setString("hotkeys.watch", "Ctrl+Shift+F9");
    EXPECT_EQ(Window::shownKey("hotkeys.watch"), "Ctrl+Shift+F9");
    EXPECT_EQ(Window::shownKey("hotkeys.unknown"), "");
    settings().setString("hotkeys.unknown", "Alt+Q");
    EXPECT_EQ(Window::settingShortcut("hotkeys.unknown"), "Alt+Q");
}

// Every action below ends the tour while the caller still holds the session and the step it
// acted on, as a frame of the window does; both stay readable until the caller lets go.
TEST_F(TourSession, EndingTheTourLeavesTheSessionToWhoeverStillHoldsIt) {
    const struct {
        const char* what;
        std::function<void()> end;
        Outcome outcome;
    } endings[] = {
        // Finish on the chapter's last step, as the window's button does.
        {"the last step done",
         [] {
             const auto s = Window::openSession();
             if (s->model->next(Window::systemNow())) Window::afterStepEnded();
         },
         Outcome::CompletedNext},
        {"left", [] { Window::leave("closed"); }, Outcome::Left},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.what);
        fs::remove(recordFile());
        store({{"watch", "in_progress:4"}});
        Window::start(ChapterId::Watch);
        const std::shared_ptr<Window::Session> held = Window::openSession();
        ASSERT_TRUE(held);
        const Step* step = held->model->current();
        ASSERT_NE(step, nullptr);
        e.end();
        EXPECT_FALSE(Window::open());
        EXPECT_EQ(Window::openSession(), nullptr);
        EXPECT_EQ(veltoCurrentMode.load(), 0);
        // What the caller holds is still the session it began with.
        EXPECT_EQ(step->id, "watch.done");
        EXPECT_EQ(held->stepId, "watch.done");
        EXPECT_FALSE(held->model->active);
        // Later calls from that caller find no session and do nothing.
        Window::showStep();
        Window::playDemo();
        Window::learnerDid(Event::WordPointed, "yomu");
        const auto r = records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].step, "watch.done");
        EXPECT_EQ(r[0].outcome, e.outcome);
    }
    EXPECT_EQ(settings().getString("tour.watch", ""), "in_progress:4");
}

// Only the first call of a run may open the tour; this one finds it done, and so does nothing
// even once the setting says otherwise.
TEST_F(TourSession, AutoStartAsksOncePerRun) {
    settings().setBool("app.tour_done", true);
    Window::maybeAutoStart();
    EXPECT_FALSE(Window::open());
    settings().setBool("app.tour_done", false);
    Window::maybeAutoStart();
    EXPECT_FALSE(Window::open());
}

} // namespace
