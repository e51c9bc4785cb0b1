#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "velto_app/app/app_state.h"
#include "velto_app/ocr/ocr_manager.h"

namespace {

using namespace Velto::OCR;
using namespace std::chrono_literals;

// Waits for a condition another thread brings about; fails the test after a long limit
// instead of hanging it.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A number for the calling thread, given on its first call. Not its id: the system hands a
// thread that ended one's id (and stack) to the next thread it makes.
int threadNumber() {
    static std::atomic<int> made{0};
    thread_local const int number = ++made;
    return number;
}

// A capture whose every byte is its number, so the engine can tell captures apart; 8 x 8 pixels
// unless a size is given.
cv::Mat numbered(int id, int width = 8, int height = 8) {
    return cv::Mat(height, width, CV_8UC3, cv::Scalar(id, id, id));
}

// State shared between a test and its engine, which may outlive the manager's hold on it.
struct Control {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;          // recognize calls started
    int holdsLeft = 0;        // how many of the next calls block until released
    bool released = false;
    bool initResult = true;
    bool destroyed = false;
    std::vector<int> seen;    // capture numbers in the order recognised (warm-up is 255)
    std::vector<int> threads; // the thread each of them was recognised on (threadNumber)
    std::vector<cv::Mat> images;
    std::function<void(int)> onCapture; // may throw
    std::vector<int> primedAfter;       // recognize calls started when each priming ran
    std::vector<int> primedOn;          // the thread each priming ran on (threadNumber)
    std::function<void()> onInit;       // runs on the worker while the models "load"
    bool holding = false;               // a capture numbered 200 or more was "far larger than a page"
    mutable int askedWhileHolding = 0;  // how often the worker asked while holding was set
    std::vector<int> settledWhenIdleAfter; // the captures seen when each idle settling ran

    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool waitEntered(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return entered >= count; });
    }
};

class TestEngine : public IOCREngine {
public:
    TestEngine(std::shared_ptr<Control> control, std::string name = "test engine")
        : m_control(std::move(control)), m_name(std::move(name)) {}
    ~TestEngine() override {
        std::lock_guard lock(m_control->mutex);
        m_control->destroyed = true;
        m_control->changed.notify_all();
    }

    OCREngineResult recognize(const cv::Mat& image) override {
        const int id = image.at<cv::Vec3b>(0, 0)[0];
        std::function<void(int)> hook;
        {
            std::unique_lock lock(m_control->mutex);
            ++m_control->entered;
            m_control->seen.push_back(id);
            m_control->threads.push_back(threadNumber());
            m_control->images.push_back(image.clone());
            m_control->changed.notify_all();
            if (id != 255 && m_control->holdsLeft > 0) {
                --m_control->holdsLeft;
                m_control->changed.wait(lock, [&] { return m_control->released; });
            }
            hook = m_control->onCapture;
        }
        if (hook && id != 255) hook(id);
        if (id >= 200 && id != 255) {
            std::lock_guard lock(m_control->mutex);
            m_control->holding = true;
        }
        OCREngineResult result;
        OCRTextResult line;
        line.text = m_name + " read " + std::to_string(id);
        line.confidence = 1.0f;
        result.results.push_back(line);
        result.inferenceMs = 1.0;
        return result;
    }
    OCREngineResult recognizeRaw(const std::uint8_t*, int, int, int) override { return {}; }
    std::string name() const override { return m_name; }
    bool isReady() const override { return m_control->initResult; }
    bool init() override {
        if (m_control->onInit) m_control->onInit();
        return m_control->initResult;
    }
    void prime() override {
        std::lock_guard lock(m_control->mutex);
        m_control->primedAfter.push_back(m_control->entered);
        m_control->primedOn.push_back(threadNumber());
    }
    bool holdsForLargeCaptures() const override {
        std::lock_guard lock(m_control->mutex);
        if (m_control->holding) ++m_control->askedWhileHolding;
        return m_control->holding;
    }
    void settleWhenIdle() override {
        std::lock_guard lock(m_control->mutex);
        m_control->settledWhenIdleAfter.push_back(m_control->seen.back());
        m_control->holding = false;
        m_control->changed.notify_all();
    }

private:
    std::shared_ptr<Control> m_control;
    std::string m_name;
};

class Manager : public ::testing::Test {
protected:
    std::shared_ptr<Control> control = std::make_shared<Control>();
    OCRManager manager;
    std::mutex outcomesMutex;
    std::condition_variable outcomesChanged;
    std::vector<OCREngineResult> outcomes;

    void SetUp() override {
        manager.onResultReady = [this] {
            OCREngineResult r = manager.popResult();
            std::lock_guard lock(outcomesMutex);
            outcomes.push_back(std::move(r));
            outcomesChanged.notify_all();
        };
    }
    void TearDown() override {
        control->release();
        manager.stop();
    }
    // Starts with the test engine, waits until its warm-up pass has run, then sets the deadline.
    void startEngine(int deadlineMs = 10000) {
        manager.startWith(std::make_unique<TestEngine>(control), 10000);
        ASSERT_TRUE(control->waitEntered(1));
        ASSERT_TRUE(eventually([&] { return manager.inferencesStillRunning() == 0; }));
        manager.timeoutMs = deadlineMs;
    }
    bool waitOutcomes(std::size_t count) {
        std::unique_lock lock(outcomesMutex);
        return outcomesChanged.wait_for(lock, 20s, [&] { return outcomes.size() >= count; });
    }
    std::string textOf(std::size_t i) {
        std::lock_guard lock(outcomesMutex);
        return outcomes.at(i).results.empty() ? "" : outcomes.at(i).results[0].text;
    }
    bool failed(std::size_t i) {
        std::lock_guard lock(outcomesMutex);
        return outcomes.at(i).failed;
    }
    void preparesOnceOnTheWorker(bool onExpectation);
};

TEST(WarmUpImage, WhiteWithFourBlackBars) {
    const cv::Mat image = warmUpImage();
    ASSERT_EQ(image.cols, 320);
    ASSERT_EQ(image.rows, 96);
    ASSERT_EQ(image.type(), CV_8UC3);
    int black = 0;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inBar = y >= 20 && y <= 75 && (x - 16) % 72 < 24 && x >= 16 && x < 256;
            const cv::Vec3b px = image.at<cv::Vec3b>(y, x);
            EXPECT_EQ(px, inBar ? cv::Vec3b(0, 0, 0) : cv::Vec3b(255, 255, 255)) << x << "," << y;
            black += inBar;
        }
    }
    EXPECT_EQ(black, 4 * 24 * 56);
}

TEST_F(Manager, WarmsUpOnceWithoutStoringAnOutcome) {
    startEngine();
    EXPECT_TRUE(manager.isReady());
    EXPECT_EQ(manager.engineName(), "test engine");
    {
        std::lock_guard lock(control->mutex);
        ASSERT_EQ(control->images.size(), 1u);
        EXPECT_EQ(cv::countNonZero(control->images[0].reshape(1) != warmUpImage().reshape(1)), 0);
    }
    manager.submitCapture(numbered(1), 10, 20, 30, 40);
    ASSERT_TRUE(waitOutcomes(1));
    EXPECT_EQ(textOf(0), "test engine read 1");
    EXPECT_EQ(outcomes.size(), 1u); // the warm-up left nothing behind
}

TEST_F(Manager, PrimesTheEngineOnceAfterTheWarmUpBeforeAnyCapture) {
    startEngine();
    manager.submitCapture(numbered(1), 10, 20, 30, 40);
    ASSERT_TRUE(waitOutcomes(1));
    manager.submitCapture(numbered(2), 10, 20, 30, 40);
    ASSERT_TRUE(waitOutcomes(2));
    std::lock_guard lock(control->mutex);
    EXPECT_EQ(control->primedAfter, std::vector<int>{1}); // after the warm-up pass, once
    // on the thread the captures are read on
    ASSERT_EQ(control->primedOn.size(), 1u);
    ASSERT_EQ(control->threads.size(), 3u);
    EXPECT_EQ(control->primedOn[0], control->threads[1]);
    EXPECT_EQ(control->primedOn[0], control->threads[2]);
}

// Two captures after a preparation hook: it runs once, before the first, on the thread the
// captures are split on. Prepared at the warm-up, or when the first capture is expected (asked
// before each capture; the second asking does nothing).
void Manager::preparesOnceOnTheWorker(bool onExpectation) {
    std::mutex mutex;
    std::vector<std::string> calls; // in order, each with the thread it ran on
    const auto note = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        calls.push_back(what + " on " + std::to_string(threadNumber()));
    };
    (onExpectation ? manager.prepareFirstCapture : manager.preparePostProcess) = [&] { note("prepare"); };
    manager.postProcess = [&](OCREngineResult&) { note("capture"); };
    startEngine();
    for (int id = 1; id <= 2; ++id) {
        if (onExpectation) {
            manager.expectCapture();
            ASSERT_TRUE(eventually([&] {
                std::lock_guard lock(mutex);
                return !calls.empty();
            }));
        }
        manager.submitCapture(numbered(id), 10, 20, 30, 40);
        ASSERT_TRUE(waitOutcomes(static_cast<std::size_t>(id)));
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(calls.size(), 3u);
    const std::string worker = calls[1].substr(std::string("capture on ").size());
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare on " + worker, "capture on " + worker, "capture on " + worker}));
}

TEST_F(Manager, PreparesThePostProcessOnceBeforeAnyCaptureOnTheThreadItRunsOn) {
    preparesOnceOnTheWorker(false);
}

TEST_F(Manager, PreparesForTheFirstCaptureOnceWhileItIsExpected) { preparesOnceOnTheWorker(true); }

// Once a capture was read, or when one is already waiting to be, preparing would only hold it up.
TEST_F(Manager, NoPreparationOnceACaptureCame) {
    struct Case {
        const char* name;
        bool readBeforeExpected; // a capture read with none expected (Watch mode's)
        bool pendingWhenExpected; // submitted while the models still load, right after the expectation
    };
    for (const Case c : {Case{"read before", true, false}, Case{"pending", false, true}}) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_unique<OCRManager>();
        auto shared = std::make_shared<Control>();
        std::atomic<int> prepared{0};
        fresh->prepareFirstCapture = [&] { ++prepared; };
        std::atomic<int> read{0};
        fresh->onResultReady = [&] { ++read; };
        if (c.pendingWhenExpected) {
            shared->onInit = [&] {
                fresh->expectCapture();
                fresh->submitCapture(numbered(1), 0, 0, 8, 8);
            };
        }
        fresh->startWith(std::make_unique<TestEngine>(shared), 10000);
        if (c.readBeforeExpected) {
            ASSERT_TRUE(eventually([&] { return fresh->isReady(); }));
            fresh->submitCapture(numbered(1), 0, 0, 8, 8);
        }
        ASSERT_TRUE(eventually([&] { return read.load() == 1; }));
        fresh->expectCapture();
        fresh->submitCapture(numbered(2), 0, 0, 8, 8);
        ASSERT_TRUE(eventually([&] { return read.load() == 2; }));
        fresh->stop();
        EXPECT_EQ(prepared.load(), 0);
    }
}

TEST_F(Manager, AStopWhileTheModelsLoadSkipsTheWarmUpAndThePriming) {
    // The models finish loading only once the stop has been asked for.
    control->onInit = [this] { ASSERT_TRUE(eventually([&] { return !manager.isRunning(); })); };
    std::atomic<bool> prepared{false};
    manager.preparePostProcess = [&] { prepared.store(true); };
    manager.startWith(std::make_unique<TestEngine>(control), 10000);
    manager.stop();
    std::lock_guard lock(control->mutex);
    EXPECT_TRUE(control->seen.empty());
    EXPECT_TRUE(control->primedAfter.empty());
    EXPECT_FALSE(prepared);
    EXPECT_TRUE(control->destroyed);
}

// After a capture far larger than a page the engine lets go of what it holds for such captures,
// but only once captures stop coming: one that comes first is read at the speed the last had.
TEST_F(Manager, WhatALargeCaptureLeftIsLetGoOnceCapturesStop) {
    manager.idleSettleMs = 60000;
    startEngine();
    manager.submitCapture(numbered(200), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(1));
    // The worker asks the engine right before it waits, the wait's length already taken: it now
    // waits long. The next capture is read first, and the wait starts over, short.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(control->mutex);
        return control->askedWhileHolding > 0;
    }));
    manager.idleSettleMs = 100;
    manager.submitCapture(numbered(3), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(2));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(control->mutex);
        return !control->settledWhenIdleAfter.empty();
    }));
    // Nothing is held any more: no second settling, however long the wait.
    std::this_thread::sleep_for(400ms);
    std::lock_guard lock(control->mutex);
    EXPECT_EQ(control->seen, (std::vector<int>{255, 200, 3}));
    EXPECT_EQ(control->settledWhenIdleAfter, (std::vector<int>{3}));
}

TEST_F(Manager, CapturesOfAPageLeaveNothingToLetGo) {
    startEngine();
    manager.idleSettleMs = 50;
    manager.submitCapture(numbered(1), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(1));
    std::this_thread::sleep_for(300ms);
    std::lock_guard lock(control->mutex);
    EXPECT_TRUE(control->settledWhenIdleAfter.empty());
}

// What a capture of common size freed stays in the heap for the next one, which would otherwise
// fault every page of it in again; what loading the models freed goes back after the warm-up's
// first run, a capture larger than a full HD screen gives its memory back once it is read, and
// so does the idle settling after one far larger than a page.
TEST_F(Manager, OnlyCapturesLargerThanAScreenGiveTheirMemoryBackAtOnce) {
    std::atomic<int> returned{0};
    manager.returnFreedMemory = [&] { ++returned; };
    manager.idleSettleMs = 60000;
    startEngine();
    // What loading the models freed goes back once, after the warm-up's first run.
    EXPECT_TRUE(eventually([&] { return returned.load() == 1; }, 2s)) << "after the warm-up";
    struct Case {
        const char* what;
        int width, height;
        int returnedAfter;
    };
    const Case cases[] = {{"a page of eight lines", 744, 558, 1},
                          {"a full HD screen", 1920, 1080, 1},
                          {"a pixel more than a full HD screen", 1921, 1080, 2},
                          {"three lines", 1420, 244, 2},
                          {"a 4K screen", 3840, 2160, 3}};
    std::size_t read = 0;
    for (const Case& c : cases) {
        manager.submitCapture(numbered(static_cast<int>(read) + 1, c.width, c.height), 0, 0, c.width, c.height);
        ASSERT_TRUE(waitOutcomes(++read)) << c.what;
        // The result is stored before the memory is given back.
        EXPECT_TRUE(eventually([&] { return returned.load() == c.returnedAfter; }, 2s)) << c.what;
    }
    // Once captures stop, the engine lets go of what it held for a capture far larger than a page.
    manager.submitCapture(numbered(200), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(++read));
    manager.idleSettleMs = 50;
    manager.submitCapture(numbered(7), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(++read));
    EXPECT_TRUE(eventually([&] { return returned.load() == 4; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(returned.load(), 4);
}

TEST_F(Manager, TheNewestPendingCaptureReplacesAnOlderOne) {
    startEngine();
    control->holdsLeft = 1;
    manager.submitCapture(numbered(1), 0, 0, 8, 8);
    ASSERT_TRUE(control->waitEntered(2));
    EXPECT_TRUE(manager.busy.load());
    manager.submitCapture(numbered(2), 0, 0, 8, 8);
    manager.submitCapture(numbered(3), 5, 6, 7, 8);
    control->release();
    ASSERT_TRUE(waitOutcomes(2));
    EXPECT_EQ(textOf(0), "test engine read 1");
    EXPECT_EQ(textOf(1), "test engine read 3");
    {
        std::lock_guard lock(control->mutex);
        EXPECT_EQ(control->seen, (std::vector<int>{255, 1, 3}));
    }
    const OCRManager::Region region = manager.lastCaptureRegion();
    EXPECT_EQ(region.x, 5);
    EXPECT_EQ(region.height, 8);
    EXPECT_TRUE(eventually([&] { return !manager.busy.load(); }));
}

TEST_F(Manager, ADeadlineAbandonsASlowEngineAndTheNextCaptureWorks) {
    startEngine(30);
    control->holdsLeft = 1;
    manager.submitCapture(numbered(1), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(1));
    EXPECT_TRUE(failed(0));
    EXPECT_EQ(textOf(0), "");
    EXPECT_EQ(manager.inferencesStillRunning(), 1);
    // On a busy machine the abandoned inference's thread can reach the engine only after the
    // deadline; it must hold the engine's one blocking slot before the next capture comes, or
    // the next capture would take that slot and wait instead.
    ASSERT_TRUE(control->waitEntered(2));

    manager.timeoutMs = 10000;
    manager.submitCapture(numbered(2), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(2));
    EXPECT_FALSE(failed(1));
    EXPECT_EQ(textOf(1), "test engine read 2");

    // The abandoned one finishes later; its outcome is never stored.
    control->release();
    EXPECT_TRUE(eventually([&] { return manager.inferencesStillRunning() == 0; }));
    manager.submitCapture(numbered(3), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(3));
    EXPECT_EQ(textOf(2), "test engine read 3");
    EXPECT_EQ(outcomes.size(), 3u);
}

// Recognition keeps one thread from capture to capture; the one an overrunning capture holds
// stays with it, and the next capture gets a thread of its own, kept again from then on.
TEST_F(Manager, CapturesAreReadOnOneThreadUntilOneOverruns) {
    startEngine(10000);
    for (int id = 1; id <= 2; ++id) {
        manager.submitCapture(numbered(id), 0, 0, 8, 8);
        ASSERT_TRUE(waitOutcomes(static_cast<std::size_t>(id)));
    }
    manager.timeoutMs = 30;
    control->holdsLeft = 1;
    manager.submitCapture(numbered(3), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(3));
    EXPECT_TRUE(failed(2));
    ASSERT_TRUE(control->waitEntered(4));
    manager.timeoutMs = 10000;
    for (int id = 4; id <= 5; ++id) {
        manager.submitCapture(numbered(id), 0, 0, 8, 8);
        ASSERT_TRUE(waitOutcomes(static_cast<std::size_t>(id)));
        EXPECT_EQ(textOf(static_cast<std::size_t>(id - 1)), "test engine read " + std::to_string(id));
    }
    control->release();
    EXPECT_TRUE(eventually([&] { return manager.inferencesStillRunning() == 0; }));

    std::lock_guard lock(control->mutex);
    ASSERT_EQ(control->seen, (std::vector<int>{255, 1, 2, 3, 4, 5}));
    const std::vector<int>& on = control->threads;
    EXPECT_EQ(on[1], on[0]); // the warm-up's thread reads the captures
    EXPECT_EQ(on[2], on[0]);
    EXPECT_EQ(on[3], on[0]); // and the one that overran
    EXPECT_NE(on[4], on[3]); // the next is read elsewhere
    EXPECT_EQ(on[5], on[4]);
    EXPECT_NE(on[0], threadNumber());
}

TEST_F(Manager, ThreeOverrunningInferencesSkipTheNextCapture) {
    startEngine(20);
    control->holdsLeft = 3;
    for (int id = 1; id <= 3; ++id) {
        manager.submitCapture(numbered(id), 0, 0, 8, 8);
        ASSERT_TRUE(waitOutcomes(static_cast<std::size_t>(id)));
        EXPECT_TRUE(failed(static_cast<std::size_t>(id - 1)));
    }
    EXPECT_EQ(manager.inferencesStillRunning(), 3);
    manager.timeoutMs = 10000;
    manager.submitCapture(numbered(4), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(4));
    EXPECT_TRUE(failed(3));
    // The abandoned inferences run on threads of their own: on a busy machine one can time out
    // before it even reaches the engine, and a later one can get there first. What counts is
    // that the three do, in any order, and the fourth never does.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(control->mutex);
        return control->seen.size() >= 4;
    }));
    {
        std::lock_guard lock(control->mutex);
        std::vector<int> seen = control->seen;
        std::sort(seen.begin() + (seen.empty() ? 0 : 1), seen.end());
        EXPECT_EQ(seen, (std::vector<int>{255, 1, 2, 3}));
    }
    control->release();
    EXPECT_TRUE(eventually([&] { return manager.inferencesStillRunning() == 0; }));
    manager.submitCapture(numbered(5), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(5));
    EXPECT_EQ(textOf(4), "test engine read 5");
}

TEST_F(Manager, ShutdownWithAStuckInferenceReturns) {
    startEngine(20);
    control->holdsLeft = 1;
    manager.submitCapture(numbered(1), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(1));
    EXPECT_FALSE(manager.stop(50ms)); // the stuck inference is left behind
    EXPECT_FALSE(manager.isReady());
    EXPECT_EQ(manager.engineName(), "none");
    manager.submitCapture(numbered(2), 0, 0, 8, 8); // refused: stopped

    // The inference left behind still owns the engine; it lets go once it ends.
    control->release();
    std::unique_lock lock(control->mutex);
    EXPECT_TRUE(control->changed.wait_for(lock, 20s, [&] { return control->destroyed; }));
    EXPECT_EQ(control->seen, (std::vector<int>{255, 1}));
}

// Models that never finish loading (a thread count far beyond the machine's) leave the worker
// stuck: a stop still returns within its wait, leaving the worker behind, so that the program
// can end; the worker lets go of the engine once it is done.
TEST_F(Manager, AStopWhileTheModelsNeverFinishLoadingReturnsInTime) {
    std::atomic<bool> loading{false};
    control->onInit = [this, &loading] {
        loading = true;
        std::unique_lock lock(control->mutex);
        control->changed.wait(lock, [&] { return control->released; });
    };
    manager.startWith(std::make_unique<TestEngine>(control), 10000);
    ASSERT_TRUE(eventually([&] { return loading.load(); }));
    EXPECT_FALSE(manager.stop(50ms));
    EXPECT_FALSE(manager.isRunning());
    control->release();
    std::unique_lock lock(control->mutex);
    EXPECT_TRUE(control->changed.wait_for(lock, 20s, [&] { return control->destroyed; }));
    EXPECT_TRUE(control->seen.empty());
}

TEST_F(Manager, ShutdownJoinsAnAbandonedInferenceThatEndsInTime) {
    startEngine(20);
    control->holdsLeft = 1;
    manager.submitCapture(numbered(1), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(1));
    control->release();
    EXPECT_TRUE(manager.stop(20s));
    std::lock_guard lock(control->mutex);
    EXPECT_TRUE(control->destroyed);
}

TEST_F(Manager, FailuresAreStoredAsFailedOutcomes) {
    startEngine();
    struct Case {
        const char* name;
        std::function<void(int)> engineThrows;
        std::function<void(OCREngineResult&)> postProcessThrows;
    };
    const Case cases[] = {
        {"engine throws a std::exception", [](int) { throw std::runtime_error("boom"); }, nullptr},
        {"engine throws something else", [](int) { throw 42; }, nullptr},
        {"postProcess throws", nullptr, [](OCREngineResult&) { throw std::runtime_error("hook"); }},
    };
    std::size_t n = 0;
    for (const Case& c : cases) {
        {
            std::lock_guard lock(control->mutex);
            control->onCapture = c.engineThrows;
        }
        manager.postProcess = c.postProcessThrows;
        manager.submitCapture(numbered(static_cast<int>(n + 1)), 0, 0, 8, 8);
        ASSERT_TRUE(waitOutcomes(n + 1)) << c.name;
        EXPECT_TRUE(failed(n)) << c.name;
        EXPECT_EQ(textOf(n), "") << c.name;
        ++n;
    }
    // The worker survives all of them.
    {
        std::lock_guard lock(control->mutex);
        control->onCapture = nullptr;
    }
    manager.postProcess = nullptr;
    manager.submitCapture(numbered(9), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(n + 1));
    EXPECT_EQ(textOf(n), "test engine read 9");
}

TEST_F(Manager, HooksRunOnTheWorkerBeforeAndAfterStoring) {
    static_assert(std::is_same_v<decltype(veltoCurrentMode), std::atomic<int>>,
                  "the screen mode is written from the OCR worker");
    manager.postProcess = [](OCREngineResult& r) {
        for (OCRTextResult& line : r.results) line.displayText = "[" + line.text + "]";
    };
    std::promise<OCREngineResult> popped;
    manager.onResultReady = [&] {
        if (veltoCurrentMode.load() != 9) veltoCurrentMode.store(2);
        EXPECT_TRUE(manager.hasResult.load());
        EXPECT_FALSE(manager.busy.load());
        popped.set_value(manager.popResult());
    };
    veltoCurrentMode.store(0);
    startEngine();
    manager.submitCapture(numbered(4), 1, 2, 3, 4);
    auto future = popped.get_future();
    ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    const OCREngineResult result = future.get();
    ASSERT_EQ(result.results.size(), 1u);
    EXPECT_EQ(result.results[0].displayText, "[test engine read 4]");
    EXPECT_EQ(veltoCurrentMode.load(), 2);
    EXPECT_FALSE(manager.hasResult.load());
    EXPECT_TRUE(manager.popResult().results.empty()); // nothing new waits
    veltoCurrentMode.store(0);
    manager.onResultReady = nullptr;
}

TEST_F(Manager, AnEngineThatFailsToLoadStaysNotReady) {
    control->initResult = false;
    manager.startWith(std::make_unique<TestEngine>(control), 10000);
    EXPECT_FALSE(manager.isReady());
    EXPECT_EQ(manager.engineName(), "test engine"); // kept, so the shell can say the models failed
    manager.submitCapture(numbered(1), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(1));
    std::lock_guard lock(control->mutex);
    EXPECT_EQ(control->seen, (std::vector<int>{1})); // no warm-up on a failed engine
}

TEST_F(Manager, StoppedOrDisabledManagersRefuseCaptures) {
    manager.submitCapture(numbered(1), 0, 0, 8, 8);
    manager.startWith(nullptr, 5000);
    EXPECT_FALSE(manager.isReady());
    EXPECT_EQ(manager.engineName(), "none");
    EXPECT_EQ(manager.maxSide(), 960);
    EXPECT_FLOAT_EQ(manager.detThreshold(), 0.3f);
    EXPECT_FLOAT_EQ(manager.recThreshold(), 0.3f);
    manager.setMaxSide(100); // nothing to change
    EXPECT_EQ(manager.maxSide(), 960);
    EXPECT_TRUE(manager.stop());

    startEngine();
    manager.startWith(std::make_unique<TestEngine>(control, "second"), 5000); // already running
    EXPECT_EQ(manager.engineName(), "test engine");
    EXPECT_EQ(manager.maxSide(), 960); // not a PaddleOCR engine
    std::lock_guard lock(outcomesMutex);
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(Manager, ReloadReplacesOrRemovesTheEngine) {
    auto second = std::make_shared<Control>();
    int builds = 0;
    manager.startWith(std::make_unique<TestEngine>(control), 10000, [&]() -> std::unique_ptr<IOCREngine> {
        ++builds;
        if (builds == 1) return std::make_unique<TestEngine>(second, "reloaded");
        return nullptr;
    });
    ASSERT_TRUE(control->waitEntered(1));
    manager.requestEngineReload();
    ASSERT_TRUE(eventually([&] { return manager.engineName() == "reloaded"; }));
    manager.submitCapture(numbered(6), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(1));
    EXPECT_EQ(textOf(0), "reloaded read 6");
    {
        std::lock_guard lock(second->mutex);
        EXPECT_EQ(second->seen, (std::vector<int>{6})); // no warm-up after a reload
    }
    manager.requestEngineReload();
    ASSERT_TRUE(eventually([&] { return manager.engineName() == "none"; }));
    EXPECT_FALSE(manager.isReady());
    manager.submitCapture(numbered(7), 0, 0, 8, 8);
    EXPECT_TRUE(manager.stop());
    std::lock_guard lock(outcomesMutex);
    EXPECT_EQ(outcomes.size(), 1u);
}

} // namespace

namespace {

TEST_F(Manager, AnUpdatedSetThatFailsToLoadFallsBackToTheShippedOneAndSaysSo) {
    auto shipped = std::make_shared<Control>();
    control->initResult = false; // the damaged updated set
    std::atomic<int> shippedBuilds = 0; // counted on the manager's worker
    manager.shippedFactory = [&]() -> std::unique_ptr<IOCREngine> {
        ++shippedBuilds;
        return std::make_unique<TestEngine>(shipped, "shipped");
    };
    manager.startWith(std::make_unique<TestEngine>(control), 10000, [&]() -> std::unique_ptr<IOCREngine> {
        return std::make_unique<TestEngine>(control, "reloaded");
    });
    ASSERT_TRUE(shipped->waitEntered(1)); // the shipped engine's warm-up
    EXPECT_TRUE(manager.isReady());
    EXPECT_EQ(manager.engineName(), "shipped");
    EXPECT_TRUE(manager.takeFallbackNotice());
    EXPECT_FALSE(manager.takeFallbackNotice()); // told once
    ASSERT_TRUE(eventually([&] { return manager.inferencesStillRunning() == 0; }));
    manager.submitCapture(numbered(3), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(1));
    EXPECT_EQ(textOf(0), "shipped read 3");

    // A reload after an update whose set does not load either ends on the shipped models again,
    // not with recognition switched off.
    // The first shipped engine stays ready while the reload runs, so the wait is for the notice,
    // which comes only once the second one has loaded.
    manager.requestEngineReload();
    ASSERT_TRUE(eventually([&] { return manager.takeFallbackNotice(); }));
    EXPECT_EQ(shippedBuilds.load(), 2);
    EXPECT_TRUE(eventually([&] { return manager.isReady() && manager.engineName() == "shipped"; }));
}

TEST_F(Manager, WithoutShippedModelsToFallBackOnAFailedLoadIsNotANotice) {
    control->initResult = false;
    manager.shippedFactory = []() -> std::unique_ptr<IOCREngine> { return nullptr; }; // the set in use is the shipped one
    manager.startWith(std::make_unique<TestEngine>(control), 10000);
    manager.submitCapture(numbered(1), 0, 0, 8, 8);
    ASSERT_TRUE(waitOutcomes(1));
    EXPECT_FALSE(manager.isReady());
    EXPECT_FALSE(manager.takeFallbackNotice());
}

} // namespace

// A capture of a screen larger than 4K is read under a deadline that grows with its pixels (an
// 8K screen's whole-screen capture failed at the configured 5 s every time), up to four times
// the configured one; smaller captures keep the configured deadline.
TEST(CaptureDeadline, GrowsWithAScreenLargerThan4K) {
    const struct {
        int width, height, configured, expected;
    } cases[] = {
        {960, 540, 5000, 5000},   {1920, 1080, 5000, 5000},  {3840, 2160, 5000, 5000},
        {5120, 2880, 5000, 8889}, {7680, 4320, 5000, 20000}, {7680, 4320, 2000, 8000},
        {15360, 8640, 5000, 20000}, {0, 0, 5000, 5000},      {-5, 7680, 5000, 5000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OCRManager::deadlineFor(c.width, c.height, c.configured), c.expected)
            << c.width << "x" << c.height << " at " << c.configured;
}

TEST_F(Manager, AHugeCaptureIsGivenTheDeadlineOfItsSize) {
    startEngine(5000);
    manager.submitCapture(cv::Mat(4320, 7680, CV_8UC1, cv::Scalar(255)), 0, 0, 7680, 4320);
    EXPECT_EQ(manager.captureDeadlineMs.load(), 20000);
    ASSERT_TRUE(waitOutcomes(1));
    EXPECT_FALSE(failed(0));
    manager.submitCapture(numbered(2), 0, 0, 8, 8);
    EXPECT_EQ(manager.captureDeadlineMs.load(), 5000);
    ASSERT_TRUE(waitOutcomes(2));
}
