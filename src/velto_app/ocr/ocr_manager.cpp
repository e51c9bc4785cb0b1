#include "velto_app/ocr/ocr_manager.h"

#include <malloc.h>
#include <pthread.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "brisktrace/brisktrace.h"
#include "velto_app/ocr/engine/ocr_engine_factory.h"
#include "velto_app/ocr/engine/paddleocr_engine.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/crash_dump.h"

namespace Velto::OCR {

namespace {

constexpr int kMaxOverrunning = 2; // a third overrunning inference makes captures wait their turn
constexpr int kWarmUpBars[4] = {16, 88, 160, 232};

OCREngineResult failedOutcome() {
    OCREngineResult outcome;
    outcome.failed = true;
    return outcome;
}

} // namespace

cv::Mat warmUpImage() {
    cv::Mat image(96, 320, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int left : kWarmUpBars) image(cv::Rect(left, 20, 24, 56)).setTo(cv::Scalar(0, 0, 0));
    return image;
}

OCRManager& OCRManager::get() {
    static OCRManager manager;
    return manager;
}

OCRManager::~OCRManager() {
    stop();
    // A worker left behind still uses this object: it must be gone before the members are.
    if (m_workerEnded.valid()) m_workerEnded.wait();
}

std::shared_ptr<IOCREngine> OCRManager::currentEngine() const {
    std::lock_guard lock(m_engineMutex);
    return m_engine;
}

void OCRManager::installEngine(std::shared_ptr<IOCREngine> engine) {
    {
        std::lock_guard lock(m_engineMutex);
        m_engine.swap(engine);
    }
    // The previous engine goes here, outside the lock (or with its last inference).
}

void OCRManager::start(const Settings::SettingsManager& settings) {
    if (m_running.load()) {
        BT_WARN("OCRManager already running\n");
        return;
    }
    std::unique_ptr<IOCREngine> engine;
    try {
        engine = createEngine(settings);
    } catch (const std::exception& e) {
        // The runtime environment could not be made: recognition is unavailable, not fatal.
        BT_ERROR("OCRManager: the engine could not be created: {}\n", e.what());
        return;
    }
    if (!engine) {
        BT_INFO("OCR engine is disabled\n");
        return;
    }
    shippedFactory = [&settings]() -> std::unique_ptr<IOCREngine> {
        return usesUpdatedModels(settings) ? createShippedEngine(settings) : nullptr;
    };
    // 0 failed every capture; the settings screen's own range.
    startWith(std::move(engine), settings.getIntInRange("ocr.timeout_ms", 5000, kMinTimeoutMs, kMaxTimeoutMs));
}

void OCRManager::startWith(std::unique_ptr<IOCREngine> engine, int deadlineMs, EngineFactory reloadFactory) {
    if (m_running.load()) {
        BT_WARN("OCRManager already running\n");
        return;
    }
    if (!engine) {
        BT_INFO("OCR engine is disabled\n");
        return;
    }
    if (m_workerEnded.valid() && m_workerEnded.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        BT_WARN("OCRManager: the previous worker has not ended yet; not started\n");
        return;
    }
    const std::string name = engine->name();
    m_reloadFactory = std::move(reloadFactory);
    installEngine(std::shared_ptr<IOCREngine>(std::move(engine)));
    timeoutMs.store(deadlineMs);
    m_running.store(true);
    auto ended = std::make_shared<std::promise<void>>();
    m_workerEnded = ended->get_future().share();
    m_worker = std::thread([this, ended] {
        workerLoop();
        // Left behind by a stop, it lets go of the engine it may have loaded meanwhile.
        if (!m_running.load()) installEngine(nullptr);
        ended->set_value();
    });
    // Named so that the recogniser's thread can be told apart in top -H, a debugger or a test.
    pthread_setname_np(m_worker.native_handle(), kWorkerThreadName);
    BT_INFO("OCRManager started with engine: {}\n", name);
}

std::shared_ptr<IOCREngine> OCRManager::loadOrFallBack(std::shared_ptr<IOCREngine> engine) {
    if (engine && engine->init()) return engine;
    std::shared_ptr<IOCREngine> shipped = shippedFactory ? shippedFactory() : nullptr;
    if (!shipped) return nullptr;
    BT_WARN("OCRManager: the updated recognition models did not load; trying the shipped ones\n");
    if (!shipped->init()) {
        BT_WARN("OCRManager: the shipped recognition models did not load either\n");
        return nullptr;
    }
    m_fellBack.store(true);
    BT_WARN("OCRManager: the shipped recognition models are used in place of the damaged updated set\n");
    return shipped;
}

void OCRManager::workerLoop() {
    Velto::Platform::CrashDump::armThread();
    BT_DEBUG("OCRManager worker thread started\n");
    if (std::shared_ptr<IOCREngine> first = currentEngine()) {
        try {
            std::shared_ptr<IOCREngine> engine = loadOrFallBack(first);
            if (engine && engine != first) installEngine(engine);
            if (!engine) {
                BT_WARN("OCRManager: engine warm-up failed — OCR unavailable\n");
            } else {
                BT_INFO("OCRManager: engine ready ({})\n", engine->name());
                // A stop that came while the models loaded ends the worker now: the warm-up and
                // the priming would only hold up the shutdown (and a restart waiting for it).
                if (m_running.load()) warmUp(engine);
                else BT_INFO("OCRManager: stopping; warm-up skipped\n");
            }
        } catch (const std::exception& e) {
            BT_ERROR("OCRManager: the engine could not start: {}\n", e.what());
            installEngine(nullptr);
        }
    }

    while (m_running.load()) {
        // After a capture far larger than a page, the engine lets go of what it holds for such
        // captures once none came for a while.
        const int idleMs = idleSettleMs.load();
        const std::shared_ptr<IOCREngine> engine = currentEngine();
        const bool holding = engine && engine->holdsForLargeCaptures();
        std::unique_lock lock(m_stateMutex);
        const auto woken = [this] {
            return m_hasPending || m_captureExpected || m_reloadRequested.load() || !m_running.load();
        };
        if (!holding) {
            m_wake.wait(lock, woken);
        } else if (!m_wake.wait_for(lock, std::chrono::milliseconds(idleMs), woken)) {
            lock.unlock();
            engine->settleWhenIdle();
            if (returnFreedMemory) returnFreedMemory();
            BT_DEBUG("OCRManager: no capture for {} ms: what a large capture left held let go\n", idleMs);
            continue;
        }
        if (!m_running.load()) break;
        if (m_reloadRequested.exchange(false)) {
            lock.unlock();
            reloadEngine();
            continue;
        }
        if (!m_hasPending) {
            // Prepared for only while no capture waits: one already pending is read at once, as
            // preparing would only delay it.
            if (std::exchange(m_captureExpected, false) && prepareFirstCapture) {
                lock.unlock();
                const auto start = std::chrono::steady_clock::now();
                prepareFirstCapture();
                BT_DEBUG("OCRManager: prepared for the first capture in {:.1f} ms\n",
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            continue;
        }
        m_captureExpected = false;
        m_firstCaptureSeen = true;
        cv::Mat image = std::move(m_pendingImage);
        m_pendingImage = cv::Mat();
        const Region region = m_pendingRegion;
        m_hasPending = false;
        lock.unlock();
        processCapture(std::move(image), region);
    }
    m_runner.reset();
    BT_DEBUG("OCRManager worker thread exiting\n");
}

void OCRManager::warmUp(const std::shared_ptr<IOCREngine>& engine) {
    // Under the same deadline as a capture, so a stuck warm-up cannot hold up shutdown.
    const auto start = std::chrono::steady_clock::now();
    const OCREngineResult outcome = runWithDeadline(engine, warmUpImage());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    BT_INFO("OCRManager: warm-up inference {} ms, {} region(s)\n", ms.count(), outcome.results.size());
    // What loading the models and their first run freed (the model files, the runtime's graph
    // work) goes back to the system.
    if (returnFreedMemory) returnFreedMemory();
    // The warm-up image is small; a real capture's sizes are run once more here, off the road,
    // on the thread captures are read on: what a thread sets up for its first runs at those
    // sizes (its stack's pages, the runtime's own buffers) is then ready for the first capture.
    if (!m_running.load()) return;
    if (!m_runner) m_runner = std::make_unique<InferenceThread>();
    auto priming = std::make_shared<std::packaged_task<void()>>([engine] {
        engine->prime();
        holdHeapPages(kCaptureHeapBytes);
    });
    std::future<void> primed = priming->get_future();
    m_runner->post([priming] { (*priming)(); });
    primed.get();
    if (preparePostProcess && m_running.load()) preparePostProcess();
    // What the priming freed stays in the heap, and a page's worth more on the threads that read
    // and split a capture: the first capture takes its buffers from there instead of faulting in
    // fresh pages, as every later capture does.
    holdHeapPages(kCaptureHeapBytes / 2);
}

int OCRManager::deadlineFor(int width, int height, int configuredMs) {
    const long long pixels = static_cast<long long>(std::max(width, 0)) * std::max(height, 0);
    if (pixels <= kDeadlinePixels || configuredMs <= 0) return configuredMs;
    const double factor = std::min<double>(kMaxDeadlineFactor, static_cast<double>(pixels) / kDeadlinePixels);
    return static_cast<int>(std::lround(configuredMs * factor));
}

OCREngineResult OCRManager::runWithDeadline(const std::shared_ptr<IOCREngine>& engine, cv::Mat image) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> counter = m_runningInferences;
    counter->fetch_add(1);
    const int deadline = deadlineFor(image.cols, image.rows, timeoutMs.load());
    // Shared, as the thread's task list holds copyable tasks; the task is its only owner.
    auto task = std::make_shared<std::packaged_task<OCREngineResult()>>(
        [engine, image = std::move(image)] { return engine->recognize(image); });
    std::future<OCREngineResult> future = task->get_future();
    if (!m_runner) m_runner = std::make_unique<InferenceThread>();
    m_runner->post([task = std::move(task), counter, done]() mutable {
        (*task)();
        task.reset(); // lets go of the engine and the image before the flags say it is over
        counter->fetch_sub(1);
        done->store(true);
    });

    const auto wait = std::chrono::milliseconds(deadline > 0 ? deadline : 0);
    if (future.wait_for(wait) != std::future_status::ready) {
        BT_WARN("OCRManager: inference timed out after {} ms — abandoning it\n", deadline);
        std::lock_guard lock(m_abandonedMutex);
        m_abandoned.push_back({std::move(m_runner), std::move(done), std::move(future)});
        return failedOutcome();
    }
    if (m_cancelRequested.load()) {
        BT_WARN("OCRManager: inference cancelled\n");
        return failedOutcome();
    }
    return future.get();
}

void OCRManager::processCapture(cv::Mat image, const Region& region) {
    const long long pixels = static_cast<long long>(image.total());
    busy.store(true);
    m_cancelRequested.store(false);
    OCREngineResult outcome;
    try {
        reapAbandoned();
        std::shared_ptr<IOCREngine> engine = currentEngine();
        const int stillRunning = m_runningInferences->load();
        if (!engine) {
            outcome = failedOutcome();
        } else if (stillRunning > kMaxOverrunning) {
            BT_WARN("OCRManager: {} inference(s) still running past their deadline — skipping this capture\n",
                    stillRunning);
            outcome = failedOutcome();
        } else {
            outcome = runWithDeadline(engine, std::move(image));
            // The text is what the screen showed, which can be private: debug level only.
            for (const OCRTextResult& line : outcome.results) BT_DEBUG("[OCR] {}\n", line.text);
        }
        if (postProcess) postProcess(outcome);
    } catch (const std::exception& e) {
        BT_ERROR("OCRManager: this capture failed: {}\n", e.what());
        outcome = failedOutcome();
    } catch (...) {
        BT_ERROR("OCRManager: this capture failed with an error of an unknown kind\n");
        outcome = failedOutcome();
    }
    {
        std::lock_guard lock(m_stateMutex);
        m_storedResult = std::move(outcome);
        m_storedRegion = region;
        hasResult.store(true);
    }
    busy.store(false);
    if (onResultReady) onResultReady();
    // What the engine holds for a capture far larger than usual goes once the result is on its
    // way. The heap keeps what a capture of common size freed (the picture, the ink maps, the
    // scratch of the detection and of the lines) for the next one: handed back to the system
    // after every capture, it made the next fault each of those pages in again, some 600 for
    // three lines, a tenth of their time on a virtual machine. A larger capture's buffers go back
    // (a trim takes milliseconds, after the result).
    if (const std::shared_ptr<IOCREngine> engine = currentEngine()) engine->settle();
    if (pixels > kKeptCapturePixels && returnFreedMemory) returnFreedMemory();
}

void OCRManager::trimHeap() { malloc_trim(0); }

void OCRManager::holdHeapPages(std::size_t bytes) {
    void* block = std::malloc(bytes);
    if (block == nullptr) return;
    std::memset(block, 0, bytes);
    // The compiler may not drop the block as unused: its pages are the point.
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
}

void OCRManager::reapAbandoned() {
    std::lock_guard lock(m_abandonedMutex);
    auto finished = [](AbandonedInference& a) {
        if (!a.done->load()) return false;
        a.runner.reset(); // its task is over: the thread ends at once
        return true;
    };
    std::erase_if(m_abandoned, finished);
}

void OCRManager::reloadEngine() {
    BT_INFO("OCRManager: reloading engine after model update\n");
    try {
        std::shared_ptr<IOCREngine> fresh =
            loadOrFallBack(m_reloadFactory ? m_reloadFactory() : createEngine(Settings::SettingsManager::get()));
        if (!fresh) {
            BT_WARN("OCRManager: engine reload failed — OCR unavailable\n");
            installEngine(nullptr);
            return;
        }
        BT_INFO("OCRManager: engine ready ({})\n", fresh->name());
        installEngine(std::move(fresh));
    } catch (const std::exception& e) {
        BT_ERROR("OCRManager: engine reload failed: {} — OCR unavailable\n", e.what());
        installEngine(nullptr);
    }
}

bool OCRManager::stop(std::chrono::milliseconds wait) {
    if (!m_running.load()) return true;
    m_cancelRequested.store(true);
    {
        std::lock_guard lock(m_stateMutex);
        m_hasPending = false;
        m_pendingImage = cv::Mat();
    }
    m_wake.notify_all();
    {
        std::lock_guard lock(m_stateMutex);
        m_running.store(false);
    }
    m_wake.notify_all();
    const auto until = std::chrono::steady_clock::now() + wait;
    bool workerLeftBehind = false;
    if (m_worker.joinable()) {
        // Models that never finish loading (far too many threads asked for, a stalled disk)
        // must not hold the program's end.
        if (m_workerEnded.wait_until(until) == std::future_status::ready) {
            m_worker.join();
        } else {
            BT_WARN("OCRManager: the worker did not stop in time — leaving it behind\n");
            m_worker.detach();
            workerLeftBehind = true;
        }
    }

    std::vector<AbandonedInference> abandoned;
    {
        std::lock_guard lock(m_abandonedMutex);
        abandoned.swap(m_abandoned);
    }
    std::size_t leftBehind = 0;
    if (!abandoned.empty()) {
        BT_INFO("OCRManager: waiting for {} abandoned inference(s) to finish\n", abandoned.size());
        for (AbandonedInference& a : abandoned) {
            if (a.outcome.valid() && a.outcome.wait_until(until) != std::future_status::ready) {
                a.runner->leaveBehind(); // its task owns its engine, image and flags
                ++leftBehind;
                continue;
            }
            a.runner.reset();
        }
        if (leftBehind > 0) {
            BT_WARN("OCRManager: {} inference(s) still running at shutdown — leaving them behind\n", leftBehind);
        }
    }
    // A worker left behind may still install the engine it loads; it drops it as it ends.
    if (!workerLeftBehind) installEngine(nullptr);
    BT_INFO("OCRManager stopped\n");
    return leftBehind == 0 && !workerLeftBehind;
}

bool OCRManager::isReady() const {
    const std::shared_ptr<IOCREngine> engine = currentEngine();
    return engine && engine->isReady();
}

std::string OCRManager::engineName() const {
    const std::shared_ptr<IOCREngine> engine = currentEngine();
    return engine ? engine->name() : "none";
}

void OCRManager::submitCapture(cv::Mat image, double x, double y, double width, double height, bool forWatch) {
    if (!currentEngine() || !m_running.load()) {
        BT_WARN("OCRManager: cannot submit — not running\n");
        return;
    }
    {
        std::lock_guard lock(m_stateMutex);
        captureDeadlineMs.store(deadlineFor(image.cols, image.rows, timeoutMs.load()));
        m_pendingImage = std::move(image);
        m_hasPending = true;
        m_pendingRegion = {x, y, width, height, forWatch};
    }
    m_wake.notify_one();
    BT_DEBUG("OCRManager: capture submitted ({:.0f}x{:.0f} at {:.0f},{:.0f})\n", width, height, x, y);
}

OCREngineResult OCRManager::popResult() {
    std::lock_guard lock(m_stateMutex);
    hasResult.store(false);
    OCREngineResult out = std::move(m_storedResult);
    m_storedResult = OCREngineResult{};
    return out;
}

OCRManager::Region OCRManager::lastCaptureRegion() const {
    std::lock_guard lock(m_stateMutex);
    return m_storedRegion;
}

void OCRManager::requestEngineReload() {
    {
        std::lock_guard lock(m_stateMutex);
        m_reloadRequested.store(true);
    }
    m_wake.notify_all();
}

void OCRManager::expectCapture() {
    {
        std::lock_guard lock(m_stateMutex);
        if (m_firstCaptureSeen) return;
        m_firstCaptureSeen = true;
        m_captureExpected = true;
    }
    m_wake.notify_one();
}

void OCRManager::cancel() {
    m_cancelRequested.store(true);
    {
        std::lock_guard lock(m_stateMutex);
        m_hasPending = false;
        m_pendingImage = cv::Mat();
    }
    m_wake.notify_all();
}

int OCRManager::maxSide() const {
    const auto engine = std::dynamic_pointer_cast<PaddleOCREngine>(currentEngine());
    return engine ? engine->maxSide() : 960;
}

float OCRManager::detThreshold() const {
    const auto engine = std::dynamic_pointer_cast<PaddleOCREngine>(currentEngine());
    return engine ? engine->detThreshold() : 0.3f;
}

float OCRManager::recThreshold() const {
    const auto engine = std::dynamic_pointer_cast<PaddleOCREngine>(currentEngine());
    return engine ? engine->recThreshold() : 0.3f;
}

void OCRManager::setMaxSide(int value) {
    if (const auto engine = std::dynamic_pointer_cast<PaddleOCREngine>(currentEngine())) engine->setMaxSide(value);
}

void OCRManager::setDetThreshold(float value) {
    if (const auto engine = std::dynamic_pointer_cast<PaddleOCREngine>(currentEngine())) engine->setDetThreshold(value);
}

void OCRManager::setRecThreshold(float value) {
    if (const auto engine = std::dynamic_pointer_cast<PaddleOCREngine>(currentEngine())) engine->setRecThreshold(value);
}

} // namespace Velto::OCR
