#pragma once
// The guided tour's state machine: the scripted chapters, the saved progress of each, the
// current step, and one record per ended step. It keeps no clock and touches no files; the
// tour window feeds it learner actions with the time and stores what it produces.
#include <charconv>
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Tour {

enum class ChapterId : int { Reading = 0, Card = 1, Watch = 2, Everything = 3 };

struct ChapterState {
    enum Kind : int { NotStarted = 0, InProgress = 1, Done = 2, Skipped = 3 };
    Kind kind = NotStarted;
    int step = 0;
    bool operator==(const ChapterState&) const = default;
};

// Learner actions a step can await; the names are also their text form in demo scripts.
enum class Event : int {
    ShortcutPressed = 0,
    BoxOverText = 1,
    BoxMissedText = 2,
    WordPointed = 3,
    CardOpened = 4,
    PitchPointed = 5,
    StrokesPointed = 6,
    KanjiPageOpened = 7,
    ExamplesOpened = 8,
    HearItClicked = 9,
    SubtitleBoxDrawn = 10,
    SubtitleAdvanced = 11,
    TrayIconClicked = 12,
    SearchTyped = 13,
    SettingsOpened = 14,
    SettingsThemeSwitched = 15,
};

enum class Outcome : int { Completed = 0, CompletedNext = 1, Skipped = 2, AutoSkipped = 3, Left = 4 };
enum class DemoSeen : int { None = 0, Watched = 1, Interrupted = 2 };

using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

struct Step {
    std::string id;
    std::string captionKey;
    Event event = Event::ShortcutPressed;
    bool awaitsEvent = false;
    std::string detail;    // empty: any detail of the event is accepted
    std::string demoId;    // empty: no demo
    std::string scene;
};

struct Chapter {
    ChapterId id = ChapterId::Reading;
    std::string titleKey;
    std::vector<Step> steps;
};

struct StepRecord {
    TimePoint time{};
    std::string chapter;
    std::string step;
    Outcome outcome = Outcome::Completed;
    double seconds = 0.0;
    std::string detail;
    DemoSeen demo = DemoSeen::None;
    int replays = 0;
};

const char* chapterKey(ChapterId id);
const char* outcomeName(Outcome outcome);
const char* demoName(DemoSeen demo);
std::string stateToString(const ChapterState& state);
ChapterState stateFromString(std::string_view text);
bool shouldAutoStart(const std::map<ChapterId, ChapterState>& states, bool tourDone);

// The whole text as an optional minus sign and one or more ASCII digits that fit T.
template <typename T>
bool readNumber(std::string_view text, T& out) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty()) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last;
}

struct Model {
    std::vector<Chapter> chapters;
    std::map<ChapterId, ChapterState> states;
    ChapterId currentChapter = ChapterId::Reading;
    bool active = false;
    TimePoint stepStarted{};
    std::vector<StepRecord> records;
    DemoSeen demo = DemoSeen::None;
    int replays = 0;

    Model(std::vector<Chapter> chapters, std::map<ChapterId, ChapterState> states);

    const Chapter* chapter(ChapterId id) const;
    void start(ChapterId id, TimePoint now);
    void startOver(TimePoint now);
    const Step* current() const;
    int stepIndex() const;
    int stepCount() const;

    bool event(Event ev, std::string_view detail, TimePoint now);
    bool next(TimePoint now);
    bool skip(TimePoint now);
    bool autoSkip(std::string reason, TimePoint now);
    bool leave(TimePoint now);

    void demoWatched();
    void demoInterrupted();
    void replayed();
    std::vector<StepRecord> takeRecords();

private:
    void advance(TimePoint now);
    void record(Outcome outcome, std::string detail, TimePoint now);
};

} // namespace Tour
