#pragma once
// The one way into text recognition. A worker thread always takes the newest submitted
// capture and runs the engine on an inference thread of its own under a deadline; an
// inference that overruns is abandoned (joined later), so a stuck one never blocks later
// captures or shutdown. Results wait here until the UI thread pops them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "velto_app/ocr/engine/inference_thread.h"
#include "velto_app/ocr/engine/ocr_engine.h"

namespace Settings { class SettingsManager; }

namespace Velto::OCR {

class OCRManager {
public:
    struct Region {
        double x = 0.0;
        double y = 0.0;
        double width = 0.0;
        double height = 0.0;
        bool forWatch = false; // a look of Watch mode, whose lines only Watch shows
    };
    using EngineFactory = std::function<std::unique_ptr<IOCREngine>()>;

    // How long stop() waits for abandoned inferences before leaving them behind.
    static constexpr std::chrono::milliseconds kStopWait{2000};
    // The range of the recognition deadline ("ocr.timeout_ms"), as the settings offer it.
    static constexpr int kMinTimeoutMs = 1000;
    static constexpr int kMaxTimeoutMs = 15000;
    // The worker's thread name (at most 15 characters).
    static constexpr const char* kWorkerThreadName = "velto-ocr";

    // A capture this many pixels large or smaller is read under the configured deadline (a 4K
    // screen, 3840 x 2160); a larger one gets more time in proportion to its pixels, up to
    // kMaxDeadlineFactor times the configured deadline (an 8K screen's four times).
    static constexpr long long kDeadlinePixels = 3840LL * 2160LL;
    static constexpr int kMaxDeadlineFactor = 4;
    // The deadline of a capture of width x height pixels.
    static int deadlineFor(int width, int height, int configuredMs);

    // Captures up to a full HD screen leave what they freed in the heap for the next one; what a
    // larger capture grew goes back to the system once it is read.
    static constexpr long long kKeptCapturePixels = 1920LL * 1080LL;
    // The system allocator's trim: every thread's heap gives back the pages it holds free.
    static void trimHeap();
    // What a capture of a page takes of the heap on the thread that reads it; the thread that
    // splits its lines takes about half as much. Under the size the heap maps on its own.
    static constexpr std::size_t kCaptureHeapBytes = std::size_t{7} << 19;
    // Fills and frees a block of `bytes` on the calling thread: its pages stay at the top of that
    // thread's heap for the first capture's buffers, which would otherwise fault fresh pages in.
    static void holdHeapPages(std::size_t bytes);

    static OCRManager& get();
    OCRManager() = default;
    ~OCRManager();
    OCRManager(const OCRManager&) = delete;
    OCRManager& operator=(const OCRManager&) = delete;

    // Builds the engine from the settings and starts the worker, which loads the models.
    void start(const Settings::SettingsManager& settings);
    // The same with a given engine; reloads build their engine with the factory (the
    // settings-driven one when empty).
    void startWith(std::unique_ptr<IOCREngine> engine, int deadlineMs, EngineFactory reloadFactory = {});
    // Stops the worker and drops the engine. The worker (which may be loading the models) and
    // abandoned inferences get at most `wait` to end; any still running are left behind (detached, owning all they use) and the call
    // returns false, so that the caller can end the process without tearing the runtime
    // down under them.
    bool stop(std::chrono::milliseconds wait = kStopWait);

    // Between start and stop (also while the engine still loads).
    bool isRunning() const { return m_running.load(); }
    bool isReady() const;
    std::string engineName() const;
    // The newest capture replaces one still pending. Dropped when the manager is not running.
    void submitCapture(cv::Mat image, double x, double y, double width, double height, bool forWatch = false);
    OCREngineResult popResult();
    Region lastCaptureRegion() const;
    void requestEngineReload();
    void cancel();
    // A capture is on its way (the learner is dragging its rectangle): before the first one,
    // the worker runs prepareFirstCapture meanwhile. Later calls do nothing.
    void expectCapture();
    // Inference threads whose recognition has not returned yet.
    int inferencesStillRunning() const { return m_runningInferences->load(); }

    int maxSide() const;
    float detThreshold() const;
    float recThreshold() const;
    void setMaxSide(int value);
    void setDetThreshold(float value);
    void setRecThreshold(float value);

    // Read by the UI thread without a lock.
    std::atomic<bool> busy{false};
    std::atomic<int> timeoutMs{5000};
    // The deadline of the newest submitted capture (deadlineFor its size).
    std::atomic<int> captureDeadlineMs{5000};
    std::atomic<bool> hasResult{false};
    // How long the worker waits, after a capture far larger than a page, before the engine lets
    // go of what it holds for such captures.
    std::atomic<int> idleSettleMs{10000};

    // All four run on the worker with no manager lock held; assign before start.
    std::function<void()> onResultReady;
    std::function<void(OCREngineResult&)> postProcess;
    // Run once after the warm-up, so that what postProcess sets up on its first use on this
    // thread is ready before the first capture.
    std::function<void()> preparePostProcess;
    // Run once, when the first capture is expected and none is pending yet: what postProcess
    // reads on its first use of new text, brought in while the learner drags rather than at
    // start-up, where it would stay resident in a program left idle.
    std::function<void()> prepareFirstCapture;
    // Hands what the heap holds freed back to the system: after a capture larger than
    // kKeptCapturePixels, and once a capture far larger than a page is let go when idle.
    std::function<void()> returnFreedMemory = &trimHeap;
    // Builds the engine of the shipped models, for when the engine in use (of an updated model
    // set) does not load; empty when the engine in use already is that one. Assign before start.
    EngineFactory shippedFactory;

    // True once after an updated model set did not load and the shipped models took its place,
    // so that the learner is told.
    bool takeFallbackNotice() { return m_fellBack.exchange(false); }

private:
    struct AbandonedInference {
        std::unique_ptr<InferenceThread> runner; // still at the overrunning recognition
        std::shared_ptr<std::atomic<bool>> done;
        std::future<OCREngineResult> outcome; // ready once recognition has returned
    };

    void workerLoop();
    void warmUp(const std::shared_ptr<IOCREngine>& engine);
    void processCapture(cv::Mat image, const Region& region);
    // Runs one recognition under the deadline; a failed outcome when it overran or was cancelled.
    OCREngineResult runWithDeadline(const std::shared_ptr<IOCREngine>& engine, cv::Mat image);
    void reloadEngine();
    // Loads engine; when it fails, the shipped models' engine in its place. What loaded, or null.
    std::shared_ptr<IOCREngine> loadOrFallBack(std::shared_ptr<IOCREngine> engine);
    void reapAbandoned();
    std::shared_ptr<IOCREngine> currentEngine() const;
    void installEngine(std::shared_ptr<IOCREngine> engine);

    mutable std::mutex m_engineMutex;
    std::shared_ptr<IOCREngine> m_engine;
    EngineFactory m_reloadFactory;
    std::thread m_worker;
    // The worker's recognitions run here, one at a time; only the worker touches it. One that
    // overruns its deadline keeps it, and the next capture gets a new one.
    std::unique_ptr<InferenceThread> m_runner;
    // Ready once the worker has left its loop. A worker stuck loading the models is left
    // behind by stop() after its wait; only the destructor waits for it without limit.
    std::shared_future<void> m_workerEnded;

    std::atomic<bool> m_fellBack{false};

    mutable std::mutex m_stateMutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_reloadRequested{false};
    cv::Mat m_pendingImage;
    Region m_pendingRegion;
    bool m_hasPending = false;
    // Set by expectCapture until the worker has taken it; m_firstCaptureSeen once a capture was
    // expected or read, so the preparation runs at most once.
    bool m_captureExpected = false;
    bool m_firstCaptureSeen = false;
    OCREngineResult m_storedResult;
    Region m_storedRegion;

    std::mutex m_abandonedMutex;
    std::vector<AbandonedInference> m_abandoned;
    // Shared with the inference threads, which may outlive the manager after a shutdown.
    std::shared_ptr<std::atomic<int>> m_runningInferences = std::make_shared<std::atomic<int>>(0);
};

// The image the worker recognises once after loading, before the first capture: white,
// 320 x 96, with four black bars.
cv::Mat warmUpImage();

} // namespace Velto::OCR
