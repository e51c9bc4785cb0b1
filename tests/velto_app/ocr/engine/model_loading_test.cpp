#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <malloc.h>

#include "engine_fixture_helpers.h"
#include "glyph_painter_helpers.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/ocr/engine/paddleocr_engine.h"

namespace {

using namespace Velto::OCR;
namespace fs = std::filesystem;

std::vector<std::string> shippedLines() {
    std::ifstream file(VeltoTest::modelsDir() / "japan_dict.txt", std::ios::binary);
    std::stringstream all;
    all << file.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(all.str());
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

void writeLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::binary);
    for (std::size_t i = 0; i < lines.size(); ++i) out << lines[i] << (i + 1 < lines.size() ? "\n" : "");
}

TEST(ModelLoading, TheShippedListGetsItsSpaceClass) {
    // 4401 model classes = blank + 4399 list entries + a space the list leaves out.
    PaddleOCREngine engine(VeltoTest::shippedConfig());
    ASSERT_TRUE(engine.init());
    EXPECT_TRUE(engine.isReady());
    EXPECT_EQ(engine.characters().size(), 4400u);
    EXPECT_EQ(engine.characters().back(), " ");
    EXPECT_EQ(engine.characters()[4398], " "); // the file's own last entry, a single space
    EXPECT_EQ(engine.config().recInputHeight, 48);
    EXPECT_EQ(engine.name(), "PaddleOCR (ONNX Runtime)");
}

TEST(ModelLoading, ClassCountRule) {
    const std::vector<std::string> shipped = shippedLines();
    ASSERT_EQ(shipped.size(), 4399u);
    struct Case {
        const char* name;
        int entriesAdded; // to the shipped 4399 (model has 4401 classes)
        bool loads;
        std::size_t listSize;
    };
    const Case cases[] = {
        {"list + 2 classes: a space is appended", 0, true, 4400},
        {"list + 1 classes: taken as it is", 1, true, 4400},
        {"list + 3 classes: refused", -1, false, 0},
        {"as many classes as entries: refused", 2, false, 0},
    };
    VeltoTest::ScratchDir dir("ocr_dict_rule");
    for (const Case& c : cases) {
        std::vector<std::string> lines = shipped;
        if (c.entriesAdded < 0) lines.pop_back();
        for (int i = 0; i < c.entriesAdded; ++i) lines.push_back("x");
        const fs::path file = dir.path() / "dict.txt";
        writeLines(file, lines);
        PaddleOCRConfig config = VeltoTest::shippedConfig();
        config.recDictPath = file.string();
        PaddleOCREngine engine(config);
        EXPECT_EQ(engine.init(), c.loads) << c.name;
        EXPECT_EQ(engine.isReady(), c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(engine.characters().size(), c.listSize) << c.name;
        }
    }
}

TEST(ModelLoading, MissingOrBrokenFilesLeaveTheEngineUnavailable) {
    VeltoTest::ScratchDir dir("ocr_broken_models");
    const fs::path garbage = dir.path() / "garbage.onnx";
    std::ofstream(garbage, std::ios::binary) << "this is not a model";
    const fs::path emptyList = dir.path() / "empty.txt";
    std::ofstream(emptyList, std::ios::binary) << "";
    const std::string missing = (dir.path() / "missing.onnx").string();

    struct Case {
        const char* name;
        std::function<void(PaddleOCRConfig&)> change;
    };
    const Case cases[] = {
        {"missing detection model", [&](PaddleOCRConfig& c) { c.detModelPath = missing; }},
        {"missing recognition model", [&](PaddleOCRConfig& c) { c.recModelPath = missing; }},
        {"both missing", [&](PaddleOCRConfig& c) { c.detModelPath = c.recModelPath = missing; }},
        {"missing list", [&](PaddleOCRConfig& c) { c.recDictPath = missing; }},
        {"corrupt detection model", [&](PaddleOCRConfig& c) { c.detModelPath = garbage.string(); }},
        {"corrupt recognition model", [&](PaddleOCRConfig& c) { c.recModelPath = garbage.string(); }},
        {"a folder for a model", [&](PaddleOCRConfig& c) { c.recModelPath = dir.path().string(); }},
        {"empty list", [&](PaddleOCRConfig& c) { c.recDictPath = emptyList.string(); }},
    };
    const cv::Mat capture(64, 64, CV_8UC3, cv::Scalar(255, 255, 255));
    for (const Case& c : cases) {
        PaddleOCRConfig config = VeltoTest::shippedConfig();
        c.change(config);
        PaddleOCREngine engine(config);
        EXPECT_FALSE(engine.init()) << c.name;
        EXPECT_FALSE(engine.init()) << c.name; // a failed load is not retried
        EXPECT_FALSE(engine.isReady()) << c.name;
        const OCREngineResult result = engine.recognize(capture);
        EXPECT_TRUE(result.failed) << c.name;
        EXPECT_TRUE(result.results.empty()) << c.name;
    }
}

TEST(ModelLoading, SwappedModelsFailTheCaptureNotTheProgram) {
    // Both models have one input and one output, so loading passes; the first run fails.
    PaddleOCRConfig config = VeltoTest::shippedConfig();
    std::swap(config.detModelPath, config.recModelPath);
    PaddleOCREngine engine(config);
    engine.init();
    const cv::Mat capture(64, 64, CV_8UC3, cv::Scalar(255, 255, 255));
    const OCREngineResult result = engine.recognize(capture);
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.results.empty());
}

TEST(ModelLoading, ReinitializeLoadsAgain) {
    PaddleOCRConfig broken = VeltoTest::shippedConfig();
    broken.recDictPath = "/nonexistent/japan_dict.txt";
    broken.maxSide = 640;
    PaddleOCREngine engine(broken);
    EXPECT_FALSE(engine.init());
    EXPECT_EQ(engine.maxSide(), 640);
    PaddleOCRConfig good = VeltoTest::shippedConfig();
    good.detThreshold = 0.4f;
    EXPECT_TRUE(engine.reinitialize(good));
    EXPECT_TRUE(engine.isReady());
    EXPECT_EQ(engine.maxSide(), 960);
    EXPECT_FLOAT_EQ(engine.detThreshold(), 0.4f);
}

TEST(ModelLoading, RawBuffersAreCheckedBeforeUse) {
    PaddleOCREngine engine(VeltoTest::shippedConfig());
    ASSERT_TRUE(engine.init());
    std::vector<std::uint8_t> pixels(20 * 10 * 3, 255);
    struct Case {
        const std::uint8_t* data;
        int width, height, stride;
    };
    for (const Case& c : {Case{nullptr, 20, 10, 0}, Case{pixels.data(), 0, 10, 0}, Case{pixels.data(), 20, 0, 0},
                          Case{pixels.data(), 20, 10, -1}, Case{pixels.data(), 20, 10, 59}}) {
        const OCREngineResult result = engine.recognizeRaw(c.data, c.width, c.height, c.stride);
        EXPECT_TRUE(result.results.empty());
        EXPECT_FALSE(result.failed);
        EXPECT_EQ(result.inferenceMs, 0.0);
    }
    // Packed rows (stride 0) and padded rows are both read.
    EXPECT_GT(engine.recognizeRaw(pixels.data(), 20, 10, 0).inferenceMs, 0.0);
    std::vector<std::uint8_t> padded(64 * 10, 255);
    EXPECT_GT(engine.recognizeRaw(padded.data(), 20, 10, 64).inferenceMs, 0.0);
}

TEST(ModelLoading, LiveValuesReachTheNextPass) {
    PaddleOCREngine engine(VeltoTest::shippedConfig());
    ASSERT_TRUE(engine.init());
    engine.setMaxSide(480);
    engine.setDetThreshold(0.5f);
    engine.setRecThreshold(0.99f);
    EXPECT_EQ(engine.maxSide(), 480);
    EXPECT_FLOAT_EQ(engine.detThreshold(), 0.5f);
    EXPECT_FLOAT_EQ(engine.recThreshold(), 0.99f);
    const cv::Mat capture(300, 600, CV_8UC3, cv::Scalar(255, 255, 255));
    EXPECT_TRUE(engine.detectText(capture, 480, 0.5f).empty());
}

TEST(ModelLoading, PrimingNeitherLoadsNorChangesWhatIsRead) {
    // An engine nobody loaded stays unloaded: priming is no way to load the models.
    PaddleOCREngine idle(VeltoTest::shippedConfig());
    idle.prime();
    EXPECT_FALSE(idle.isReady());

    PaddleOCREngine engine(VeltoTest::shippedConfig());
    ASSERT_TRUE(engine.init());
    engine.prime();
    ASSERT_TRUE(engine.isReady());
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    cv::Mat capture(120, 640, CV_8UC3, cv::Scalar(255, 255, 255));
    painter.drawLine(capture, "日本語の文章を読みます。", 30, 40, 30);
    const OCREngineResult result = engine.recognize(capture);
    ASSERT_EQ(result.results.size(), 1u);
    EXPECT_EQ(result.results[0].text, "日本語の文章を読みます。");
}

TEST(ModelLoading, TheSecondRecogniserWaitsForASignToRead) {
    // The start's warm-up reads bars that no line is kept from: the second recogniser (tens of
    // megabytes) stays unloaded until a kept line has a character worth a second look.
    PaddleOCREngine engine(VeltoTest::shippedConfig());
    ASSERT_TRUE(engine.init());
    EXPECT_TRUE(engine.recognize(warmUpImage()).results.empty());
    engine.prime();
    EXPECT_FALSE(engine.symbolReaderLoaded());
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    cv::Mat capture(200, 960, CV_8UC3, cv::Scalar(255, 255, 255));
    painter.drawLine(capture, "※詳しくは下記をご覧ください。", 57, 60, 16);
    const OCREngineResult result = engine.recognize(capture);
    ASSERT_EQ(result.results.size(), 1u);
    EXPECT_EQ(result.results[0].text, "※詳しくは下記をご覧ください。");
    EXPECT_TRUE(engine.symbolReaderLoaded());
}

TEST(ModelLoading, WorkingMemoryIsOneRegionTouchedOnlyAsUsed) {
    PaddleOCREngine engine(VeltoTest::shippedConfig());
    EXPECT_EQ(engine.workingMemory().reservedBytes, 0);   // nothing loaded, nothing to count
    ASSERT_TRUE(engine.init());
    engine.prime();
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    cv::Mat capture(600, 1400, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int line = 0; line < 8; ++line) painter.drawLine(capture, "新しい仕事を始めるのは難しいです", 40, 20 + 70 * line, 40);
    ASSERT_FALSE(engine.recognize(capture).results.empty());
    // Reserved at once: a page of 8 lines never makes the pool grow by further regions, each of
    // which would stay resident whole once touched.
    const WorkingMemory memory = engine.workingMemory();
    EXPECT_EQ(memory.regions, 1);
    EXPECT_GE(memory.reservedBytes, std::int64_t{256} << 20);
    EXPECT_GT(memory.peakInUseBytes, 0);
    EXPECT_LT(memory.peakInUseBytes, memory.reservedBytes);
}

// A whole 8K screen with small text is detected at a size that needs more working memory than
// the pool's first region: the pool grows by a region of hundreds of megabytes for it. Once the
// capture is read that growth goes back to the system; the first region stays for the next.
TEST(ModelLoading, TheWorkingMemoryAHugeCaptureGrewByIsGivenBack) {
    PaddleOCREngine engine(VeltoTest::shippedConfig());
    ASSERT_TRUE(engine.init());
    engine.prime();
    const std::int64_t settled = engine.workingMemory().reservedBytes;
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    cv::Mat screen(4320, 7680, CV_8UC3, cv::Scalar(255, 255, 255));
    // Lines of 21 px at opposite corners: the text spans the screen and is small.
    painter.drawLine(screen, "新しい仕事を始めるのは難しいです", 60, 120, 21);
    painter.drawLine(screen, "毎朝コーヒーを飲みながら新聞を読む", 7200, 4200, 21);
    const OCREngineResult result = engine.recognize(screen);
    ASSERT_FALSE(result.results.empty());
    const WorkingMemory memory = engine.workingMemory();
    EXPECT_GT(memory.peakInUseBytes, settled) << "the capture did not need more than the first region";
    // (Within a few megabytes: the runtime keeps some small blocks of its own beside the pool.)
    EXPECT_LT(memory.reservedBytes, settled + (std::int64_t{32} << 20));
    EXPECT_EQ(memory.regions, 1);
}

// The process's anonymous resident memory in kB, as the kernel counts it.
long residentAnonymousKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0) return std::strtol(line.c_str() + 8, nullptr, 10);
    return -1;
}

// Reads a page and returns the anonymous memory held once it is read and the heap has handed back
// what it freed: the floor a large capture's memory must come back to.
long readPageAndSettle(PaddleOCREngine& engine, VeltoTest::GlyphPainter& painter) {
    cv::Mat page(160, 900, CV_8UC3, cv::Scalar(255, 255, 255));
    painter.drawLine(page, "新しい仕事を始めるのは難しいです", 20, 60, 40);
    const OCREngineResult result = engine.recognize(page);
    EXPECT_FALSE(result.results.empty());
    if (!result.results.empty()) {
        EXPECT_NE(result.results.front().text.find("仕事"), std::string::npos) << result.results.front().text;
    }
    engine.settle();
    malloc_trim(0);
    return residentAnonymousKb();
}

// AddressSanitizer's allocator keeps freed blocks in pools of its own: what it leaves resident
// says nothing of what the program holds with the system's allocator.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryIsTheProgramsOwn = false;
#else
constexpr bool kResidentMemoryIsTheProgramsOwn = true;
#endif

// Reads a screen of `width` x `height` with a line of `textPx` text at two opposite corners: the
// text spans the screen.
void readTextAtTheCorners(PaddleOCREngine& engine, VeltoTest::GlyphPainter& painter, int width, int height, int textPx) {
    cv::Mat screen(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
    painter.drawLine(screen, "新しい仕事を始めるのは難しいです", 60, 120, textPx);
    painter.drawLine(screen, "毎朝コーヒーを飲みながら新聞を読む", width - 480, height - 120, textPx);
    ASSERT_FALSE(engine.recognize(screen).results.empty());
}

// What was held after a page is held again once a large capture's memory is let go.
void expectHeldAsAfterAPage(long afterPage, long settled) {
    // (The runtime's own per-thread buffers and the allocator keep up to some 15 MB of the largest
    // run; the detection buffers alone were over 40 MB.)
    if (kResidentMemoryIsTheProgramsOwn) {
        EXPECT_LT(settled, afterPage + 24 * 1024) << "what the capture grew is still held (" << afterPage / 1024
                                                  << " MB after a page, " << settled / 1024 << " MB after the screen)";
    }
}

// The pool's first region is never given back by the runtime, and a whole 8K screen touches it
// nearly whole. Once the capture is read (settle) the engine lets that region go and takes a
// fresh one, and the buffers the capture grew are not kept for the next: the program holds what
// it held after a page. It still reads, from a pool of one region again.
TEST(ModelLoading, TheWorkingMemoryAHugeCaptureTouchedIsLetGoOnceItIsRead) {
    PaddleOCREngine engine(VeltoTest::shippedConfig());
    ASSERT_TRUE(engine.init());
    engine.prime();
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    const long afterPage = readPageAndSettle(engine, painter);
    ASSERT_NO_FATAL_FAILURE(readTextAtTheCorners(engine, painter, 7680, 4320, 21));
    const long read = residentAnonymousKb();
    engine.settle();
    malloc_trim(0);
    const long settled = residentAnonymousKb();
    EXPECT_LT(settled, read - 100 * 1024) << "the working memory the capture touched is still held (" << read / 1024
                                          << " MB before, " << settled / 1024 << " MB after)";
    expectHeldAsAfterAPage(afterPage, settled);
    readPageAndSettle(engine, painter);
    EXPECT_EQ(engine.workingMemory().regions, 1);
}

// A whole full HD screen of text touches some 200 MB of the pool's first region, which the
// runtime keeps: a next capture as large reads as fast. Once captures stop coming
// (settleWhenIdle) the engine lets the region go and takes a fresh one: the program holds what it
// held after a page, and still reads.
TEST(ModelLoading, TheWorkingMemoryAWholeScreenTouchedIsLetGoWhenIdle) {
    PaddleOCREngine engine(VeltoTest::shippedConfig());
    ASSERT_TRUE(engine.init());
    engine.prime();
    VeltoTest::GlyphPainter painter;
    ASSERT_TRUE(painter.ok());
    const long afterPage = readPageAndSettle(engine, painter);
    EXPECT_FALSE(engine.holdsForLargeCaptures());
    ASSERT_NO_FATAL_FAILURE(readTextAtTheCorners(engine, painter, 1920, 1080, 16));
    engine.settle();
    EXPECT_EQ(engine.workingMemory().regions, 1);
    ASSERT_TRUE(engine.holdsForLargeCaptures());
    const long held = residentAnonymousKb();
    engine.settleWhenIdle();
    malloc_trim(0);
    const long settled = residentAnonymousKb();
    EXPECT_FALSE(engine.holdsForLargeCaptures());
    EXPECT_LT(settled, held - 100 * 1024) << "the working memory the capture touched is still held (" << held / 1024
                                          << " MB before, " << settled / 1024 << " MB after)";
    expectHeldAsAfterAPage(afterPage, settled);
    readPageAndSettle(engine, painter);
    EXPECT_FALSE(engine.holdsForLargeCaptures());
}

} // namespace
