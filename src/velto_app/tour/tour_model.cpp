/*
 * Keeps the learner's place in the tour: which chapter runs, at which step, and how each step
 * ended. start opens a chapter; event, next, skip and autoSkip then file a record and move on
 * through advance, while leave files one and stops. These calls first ask current(), which is null
 * when no chapter is active, so outside a running chapter they change nothing. The records pile up
 * until takeRecords hands them over.
 */
#include "velto_app/tour/tour_model.h"

#include <fmt/format.h>

#include <utility>

namespace Tour {

const char* chapterKey(ChapterId id) {
    switch (id) {
    case ChapterId::Reading: return "reading";
    case ChapterId::Card: return "card";
    case ChapterId::Watch: return "watch";
    case ChapterId::Everything: return "everything";
    }
    return "reading";
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Completed: return "completed";
    case Outcome::CompletedNext: return "completed_next";
    case Outcome::Skipped: return "skipped";
    case Outcome::AutoSkipped: return "auto_skipped";
    case Outcome::Left: return "left";
    }
    return "completed";
}

const char* demoName(DemoSeen demo) {
    switch (demo) {
    case DemoSeen::None: return "-";
    case DemoSeen::Watched: return "watched";
    case DemoSeen::Interrupted: return "interrupted";
    }
    return "-";
}

std::string stateToString(const ChapterState& state) {
    switch (state.kind) {
    case ChapterState::InProgress: return fmt::format("in_progress:{}", state.step);
    case ChapterState::Done: return "done";
    case ChapterState::Skipped: return "skipped";
    default: return "not_started";
    }
}

// "in_progress:3" becomes step 3; a negative or unreadable number gives the default state. The
// upper end cannot be checked without the chapter, so start() handles a step that is too large.
ChapterState stateFromString(std::string_view text) {
    constexpr std::string_view kInProgress = "in_progress:";
    if (text == "done") return {ChapterState::Done, 0};
    if (text == "skipped") return {ChapterState::Skipped, 0};
    if (text.substr(0, kInProgress.size()) == kInProgress) {
        int step = 0;
        if (readNumber<int>(text.substr(kInProgress.size()), step) && step >= 0)
            return {ChapterState::InProgress, step};
    }
    return {};
}

// A chapter absent from the map counts as not started. Reading left halfway or skipped blocks the
// automatic start even when the tour is not marked done.
bool shouldAutoStart(const std::map<ChapterId, ChapterState>& states, bool tourDone) {
    if (tourDone) return false;
    auto it = states.find(ChapterId::Reading);
    return it == states.end() || it->second.kind == ChapterState::NotStarted;
}

Model::Model(std::vector<Chapter> chaptersIn, std::map<ChapterId, ChapterState> statesIn)
    : chapters(std::move(chaptersIn)), states(std::move(statesIn)) {
    for (const Chapter& c : chapters) states.try_emplace(c.id, ChapterState{});
}

const Chapter* Model::chapter(ChapterId id) const {
    for (const Chapter& c : chapters)
        if (c.id == id) return &c;
    return nullptr;
}

void Model::start(ChapterId id, TimePoint now) {
    const Chapter* c = chapter(id);
    if (!c) return;
    ChapterState& state = states[id];
    const int n = static_cast<int>(c->steps.size());
    // Only a chapter in progress resumes: with 4 steps, a stored step 2 is kept, while a stored 7,
    // or a chapter already done, begins at 0.
    if (state.kind != ChapterState::InProgress || state.step >= n || state.step < 0) state.step = 0;
    state.kind = ChapterState::InProgress;
    active = true;
    currentChapter = id;
    stepStarted = now;
    demo = DemoSeen::None;
    replays = 0;
    if (n == 0) {
        state.kind = ChapterState::Done;
        active = false;
    }
}

void Model::startOver(TimePoint now) {
    if (!active) return;
    states[currentChapter] = ChapterState{};
    start(currentChapter, now);
}

const Step* Model::current() const {
    if (!active) return nullptr;
    const Chapter* c = chapter(currentChapter);
    auto it = states.find(currentChapter);
    if (!c || it == states.end()) return nullptr;
    const int step = it->second.step;
    if (step < 0 || step >= static_cast<int>(c->steps.size())) return nullptr;
    return &c->steps[static_cast<std::size_t>(step)];
}

int Model::stepIndex() const {
    if (!active) return -1;
    auto it = states.find(currentChapter);
    return it == states.end() ? -1 : it->second.step;
}

int Model::stepCount() const {
    if (!active) return 0;
    const Chapter* c = chapter(currentChapter);
    return c ? static_cast<int>(c->steps.size()) : 0;
}

bool Model::event(Event ev, std::string_view detail, TimePoint now) {
    const Step* step = current();
    if (!step || !step->awaitsEvent || step->event != ev) return false;
    // A step without a detail takes any; one that asks for "capture" ignores the same event
    // carrying "watch".
    if (!step->detail.empty() && step->detail != detail) return false;
    // record must come before advance, which moves the step on and resets its start time, demo and
    // replays.
    record(Outcome::Completed, {}, now);
    advance(now);
    return true;
}

bool Model::next(TimePoint now) {
    const Step* step = current();
    if (!step || step->awaitsEvent) return false;
    record(Outcome::CompletedNext, {}, now);
    advance(now);
    return true;
}

bool Model::skip(TimePoint now) {
    // Passes over one step, not the chapter, whose state becomes Done after the last step.
    if (!current()) return false;
    record(Outcome::Skipped, {}, now);
    advance(now);
    return true;
}

bool Model::autoSkip(std::string reason, TimePoint now) {
    if (!current()) return false;
    record(Outcome::AutoSkipped, std::move(reason), now);
    advance(now);
    return true;
}

bool Model::leave(TimePoint now) {
    if (!current()) return false;
    record(Outcome::Left, {}, now);
    // The chapter stays in progress at this step, so a later start() resumes here.
    active = false;
    return true;
}

void Model::demoWatched() {
    // An interruption outweighs a watched demo: it overwrites Watched, and Watched does not
    // replace it within the step.
    if (current() && demo == DemoSeen::None) demo = DemoSeen::Watched;
}

void Model::demoInterrupted() {
    if (current()) demo = DemoSeen::Interrupted;
}

void Model::replayed() {
    if (current()) ++replays;
}

std::vector<StepRecord> Model::takeRecords() {
    std::vector<StepRecord> out = std::move(records);
    // A moved-from vector is valid but its contents are unspecified, so it is emptied for the next
    // records.
    records.clear();
    return out;
}

void Model::advance(TimePoint now) {
    if (!active) return;
    ChapterState& state = states[currentChapter];
    ++state.step;
    const Chapter* c = chapter(currentChapter);
    if (c && state.step < static_cast<int>(c->steps.size())) {
        stepStarted = now;
        demo = DemoSeen::None;
        replays = 0;
        return;
    }
    state = {ChapterState::Done, 0};
    active = false;
}

void Model::record(Outcome outcome, std::string detail, TimePoint now) {
    const Step* step = current();
    if (!step || !active) return;
    StepRecord r;
    r.time = now;
    r.chapter = chapterKey(currentChapter);
    r.step = step->id;
    r.outcome = outcome;
    // Takes the tick count as nanoseconds: 2500000000 gives 2.5. A `now` earlier than the step's
    // start is recorded as 0.
    const double seconds = static_cast<double>((now - stepStarted).count()) / 1e9;
    r.seconds = seconds < 0 ? 0.0 : seconds;
    r.detail = std::move(detail);
    r.demo = demo;
    r.replays = replays;
    records.push_back(std::move(r));
}

} // namespace Tour
