// Recognition figures, the tuned pipeline side by side with the previous settings (extended
// graph optimisation, spinning threads, fixed detection size, lines one after another,
// turned columns, greedy decoding, lines cut tight to their boxes, no second look for symbols,
// model inputs copied through fresh buffers), runs alternated in one process.
//   bench_ocr [--threads N] [--runs N] [--lines N] [image.png]
//       end-to-end time on a 960 x 540 capture of N rendered lines (3, or up to 12), or on
//       the image; medians and the ratio new / previous.
//   bench_ocr --screen WxH [--size PX] [--runs N]
//       the same on a whole screen of that size (7680x4320: an 8K screen) filled with lines of
//       text PX high (the screen's height / 100 without --size), with the deadline the
//       recognition gets for a capture of that size.
//   bench_ocr --text "line|line" [--size PX] [--font NAME] [--dark] [--pitch PX] [--top PX] [--proportional]
//       the same on these lines, drawn in the set's font whose name holds NAME (in the set
//       modes --font takes several, comma-separated), their kana set proportionally with
//       --proportional.
//   bench_ocr --set [--threads N] [--keep DIR] [--font NAME] [--no-tesseract] [--no-previous] [--symbols]
//       character error rate per group of fonts, sizes, themes and directions on the tuning part
//       (text_set.h), with the median time, beside Tesseract's when it is installed (jpn for
//       lines, jpn_vert for columns); summary groups (horizontal 14-16 px, 22-32 px, dark,
//       light, vertical, per font) and the most frequent misreads follow; with --symbols, on
//       lines of the signs Japanese pages use (＞ ※ ★ 【 】 ...) instead of everyday sentences.
//   bench_ocr --held-out [same options]
//       the same on the held-out part alone: other fonts, other sentences; report choices here.
//   bench_ocr --vertical-forms [same options]
//       the tuning part's columns set with the fonts' own vertical glyphs (HarfBuzz's vert: 、。「」
//       in their vertical forms, ー upright, small kana in the top right of their cells), beside
//       Tesseract's jpn_vert.
//   bench_ocr --sideways-latin [same options]
//       the same columns of sentences with Latin words and numbers, set sideways as browsers set
//       them in vertical text, beside Tesseract's jpn_vert; then columns of dates and times whose
//       numbers of one or two digits stand upright side by side in one em (text-combine-upright),
//       summed apart as "upright digits".
//   bench_ocr --column-marks [same options]
//       columns of the tuning part whose 、 and 。 stand in the lower left of their cells, as a face
//       without vertical forms sets them ("line marks", every tuning font, size and theme); then
//       columns of katakana words drawn out with an upright ー in the thinnest tuning faces at
//       14-18 px, light and dark ("long marks"); summed per kind, font, size and theme.
//   bench_ocr --proportional [same options]
//       the tuning part's lines with their kana set proportionally, as a page with the palt
//       feature sets them (the face's palt, or each kana trimmed to its ink where it has none).
//   bench_ocr --kanji-twins [same options]
//       lines of kanji drawn like katakana (二/ニ, 夕/タ, 口/ロ, 力/カ) with a kanji on one side only, and
//       katakana words beside kanji that stay (ロシア語, 三カ月), in the tuning fonts at 14-18 px.
//   bench_ocr --small-kana [same options]
//       lines of small kana where their full-size twins could stand (いっしょ, 大っ嫌い), and of
//       full-size ones in such places that stay (しよう, 待つ時), in the tuning fonts at 14-32 px.
//   bench_ocr --latin-lines [--held-out] [same options]
//       lines of Japanese holding web and e-mail addresses, paths, versions and times, in the
//       part's fonts at 16, 18 and 22 px, beside Tesseract's jpn.
//   bench_ocr --screens DIR [same options]
//       the same on real screenshots: every DIR/NAME.png beside its DIR/NAME.txt truth, grouped
//       by NAME's first word (terminal, chromium, viewer) and its theme (-light, -dark);
//       bench/ocr/real_screens.sh makes them.
//   --columns reads only the column groups (the vertical ones) of a part, for a change to column reading;
//   --no-previous leaves the previous settings' column out (half the time); --captures N reads only
//   the first N captures of each group (six lines each; Tesseract takes 10-30 s a capture).
//   --debug shows the pass's own log (detection size, time per stage).
//   --show prints the captures the tuned pipeline misread, beside the truth; with --keep DIR it saves
//   each of them there as a PNG, to be read again alone with --debug.
//   --without graph,spin,busy,detection,cells,model,workers,table,weighed,marks,margins,tensors,symbols,second,voiced,
//   strokes,touching,parted,places,bars,letters,held,smallplace,twins,smalltext,touchtext,edges,commas,boxes,
//   hesitant leaves those tuned choices at their previous values, to see what each one brings.
//   --model FILE decodes with the character model at FILE, --model plain without one (the shipped
//   place, <bin>/db/ocr_char_model.bin, when not given; the run says which decoding it uses).
//   bench_ocr --unseen-model CORPUS.db3 FILE
//       counts a character model from the corpus as the dictionary update does, with every text
//       holding one of the bench's sentences left out, and saves it at FILE for --model: the
//       shipped model has seen the Tatoeba sentences the bench reads, which flatters those lines.
//   --against tuned compares with the tuned pipeline as it stood before the latest choices
//   (weighed, marks, symbols, second), in place of the previous settings.
//   bench_ocr --page image.png --truth lines.txt [--threads N] [--runs N]
//       the same for a screenshot of a page (bench/ocr/web_page.sh makes one).
//   bench_ocr --full-page [--lines N] [--size PX] [--font NAME,...] [--dark] [--threads N] [--runs N] [--keep DIR]
//       a page of N lines (40) of PX px text (22) in each tuning face, the sentences running on
//       from line to line, read by the shipped pipeline and by Tesseract (jpn, one uniform block)
//       in turn, which goes first alternating; medians per face and over all (wall and CPU time:
//       at one thread the CPU time is the one a loaded machine leaves steady), their ratios, and
//       each one's character errors. --keep DIR keeps each page and the pipeline's reading of it
//       (DIR/FACE.png, DIR/FACE.txt), to compare two builds' readings.
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../support/bench_help.h"
#include "../../tests/velto_app/ocr/engine/glyph_painter_helpers.h"
#include "brisktrace/brisktrace.h"
#include "char_error.h"
#include "tesseract_run.h"
#include "text_set.h"
#include "unseen_model.h"
#include "velto_app/ocr/engine/ocr_engine_factory.h"
#include "velto_app/ocr/ocr_manager.h"
#include "velto_app/ocr/engine/paddleocr_engine.h"
#include "velto_app/ocr/engine/postprocess.h"
#include "velto_app/ocr/engine/runtime_telemetry.h"
#include "velto_core/maintenance/char_model.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/paths.h"
#include "velto_core/velto_core.h"

namespace {

using namespace Velto::OCR;
using Clock = std::chrono::steady_clock;

struct Options {
    int threads = defaultCpuThreads(std::thread::hardware_concurrency());
    int runs = 20;
    bool runsGiven = false;
    int lines = 3;
    bool linesGiven = false;
    bool fullPage = false;   // --full-page: a page of lines in each tuning face beside Tesseract
    bool set = false;
    bool heldOut = false;    // --held-out: the held-out part of the set alone
    bool verticalForms = false; // --vertical-forms: the tuning part's columns in the fonts' vertical glyphs
    bool sidewaysLatin = false; // --sideways-latin: those columns, of sentences with Latin set sideways
    bool latinLines = false;    // --latin-lines: lines of Japanese holding addresses, paths, versions and times
    bool columnMarks = false;   // --column-marks: columns with 、。 as lines set them, and thin upright ー
    bool proportional = false;  // --proportional: the tuning part's lines with proportional kana
    bool kanjiTwins = false;    // --kanji-twins: lines of kanji drawn like katakana beside kanji
    bool smallKana = false;     // --small-kana: lines of small kana and full-size twins in the same places
    std::string screens;     // --screens DIR: the real-screen set
    bool previous = true;    // --no-previous: only the tuned pipeline (and Tesseract)
    int captures = 0;        // --captures N: only the first N captures of each group (0: all)
    std::string page;
    std::string truth;
    std::string keep;
    std::string image;
    std::string without; // tuned choices left at their previous value, for finding what helps
    std::string against; // "tuned": the previous column is the tuned pipeline without the latest choices
    std::string model;   // --model FILE|plain: the character model decoded with (the shipped one when empty)
    std::string unseenCorpus, unseenModel; // --unseen-model CORPUS FILE: count a model without the bench's sentences
    int size = 30;
    bool sizeGiven = false;
    cv::Size screen;        // --screen WxH: a whole screen of that size
    std::vector<std::string> text; // --text "line|line|...": these lines, --pitch pixels apart from --top
    int pitch = 80;
    int top = 27;
    bool dark = false;
    std::string font;       // --font NAME: only the groups of fonts whose name holds NAME
    bool tesseract = true;  // --no-tesseract: leave Tesseract out of the error-rate modes
    bool debug = false;     // --debug: the pass's own log (detection size, time per stage)
    bool show = false;      // --show: print the tuned pipeline's misread captures beside the truth
    bool symbols = false;   // --symbols: the error-rate mode reads lines of signs (＞ ※ ★ 【 】 ...)
    bool columnsOnly = false; // --columns: only the column groups of the part
    std::string unknown;    // an option this program does not know (or one missing its value)
};

constexpr const char* kUsage =
    "usage: bench_ocr [--threads N] [--runs N] [--lines N] [IMAGE.png]\n"
    "  bench_ocr --screen WxH [--size PX]: the same on a whole screen filled with lines, with its deadline\n"
    "    end-to-end time on a 960 x 540 capture of N rendered lines (3, up to 12), or on the image;\n"
    "    the tuned pipeline beside the previous settings, medians and the ratio new / previous\n"
    "  bench_ocr --text \"line|line\" [--size PX] [--font NAME] [--dark] [--pitch PX] [--top PX] [--proportional]\n"
    "    the same on these lines, drawn in the set's font whose name holds NAME (kana set proportionally)\n"
    "  bench_ocr --set [--threads N] [--keep DIR] [--font NAME,...] [--no-tesseract] [--no-previous] [--symbols]\n"
    "    character error rate per group of fonts, sizes, themes and directions on the tuning set,\n"
    "    beside Tesseract's when installed; --symbols reads lines of signs instead of sentences\n"
    "  bench_ocr --held-out [same options]\n"
    "    the same on the held-out set: other fonts, other sentences\n"
    "  bench_ocr --vertical-forms [same options]\n"
    "    the tuning set's columns set with the fonts' own vertical glyphs, beside Tesseract's jpn_vert\n"
    "  bench_ocr --sideways-latin [same options]\n"
    "    those columns, of sentences with Latin words and numbers set sideways, beside jpn_vert;\n"
    "    then columns of dates and times with one or two digits upright in one em (\"upright digits\")\n"
    "  bench_ocr --column-marks [same options]\n"
    "    columns with 、。 where lines set them (\"line marks\"), and thin faces' upright ー (\"long marks\")\n"
    "  bench_ocr --proportional [same options]\n"
    "    the tuning set's lines with their kana set proportionally (palt), in the same groups\n"
    "  bench_ocr --kanji-twins [same options]\n"
    "    lines of kanji drawn like katakana (二/ニ, 夕/タ) beside one kanji, and katakana words that\n"
    "    stay beside kanji, in the tuning fonts at 14-18 px\n"
    "  bench_ocr --small-kana [same options]\n"
    "    lines of small kana where their full-size twins could stand, and of full-size ones there\n"
    "    that stay, in the tuning fonts at 14-32 px\n"
    "  bench_ocr --latin-lines [--held-out] [same options]\n"
    "    lines of Japanese holding addresses, paths, versions and times, in the part's fonts at 16-22 px\n"
    "  bench_ocr --screens DIR [same options]\n"
    "    the same on real screenshots, DIR/NAME.png beside DIR/NAME.txt (bench/ocr/real_screens.sh)\n"
    "  bench_ocr --page IMAGE.png --truth LINES.txt [--threads N] [--runs N]\n"
    "    the same for a screenshot of a page (bench/ocr/web_page.sh)\n"
    "  bench_ocr --full-page [--lines N] [--size PX] [--font NAME,...] [--dark] [--threads N] [--runs N] [--keep DIR]\n"
    "    a page of N lines (40) of PX px text (22) in each tuning face, read by the shipped pipeline\n"
    "    and by Tesseract in turn (3 runs each per face); medians, their ratio and the error rates\n"
    "Options:\n"
    "  --threads N       inference threads          --runs N        timed runs (20)\n"
    "  --captures N      only the first N captures of each group\n"
    "  --no-previous     leave the previous settings' column out (half the time)\n"
    "  --columns         only the column groups of the part\n"
    "  --show            print the misread captures beside the truth (with --keep DIR, saved there too)\n"
    "  --debug           the pass's own log (detection size, time per stage)\n"
    "  --without LIST    leave tuned choices at their previous values (graph,spin,busy,detection,cells,\n"
    "                    model,workers,table,weighed,marks,margins,tensors,symbols,second,voiced,\n"
    "                    strokes,touching,parted,places,bars,letters,held,smallplace,twins,smalltext,\n"
    "                    touchtext,edges,commas,boxes,\n"
    "                    hesitant)\n"
    "  --against tuned   compare with the tuned pipeline before the latest choices\n"
    "  --model FILE|plain  decode with this character model, or plainly (the shipped place by default)\n"
    "  bench_ocr --unseen-model CORPUS.db3 FILE\n"
    "    count a character model from the corpus without the bench's sentences, for --model FILE\n";

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const auto is = [&](const char* flag) { return std::strcmp(argv[i], flag) == 0 && i + 1 < argc; };
        if (is("--threads")) o.threads = std::max(1, std::atoi(argv[++i]));
        else if (is("--runs")) {
            o.runs = std::max(1, std::atoi(argv[++i]));
            o.runsGiven = true;
        } else if (is("--lines")) {
            o.lines = std::max(1, std::atoi(argv[++i]));
            o.linesGiven = true;
        }
        else if (std::strcmp(argv[i], "--full-page") == 0) o.fullPage = true;
        else if (is("--page")) o.page = argv[++i];
        else if (is("--truth")) o.truth = argv[++i];
        else if (is("--keep")) o.keep = argv[++i];
        else if (is("--without")) o.without = argv[++i];
        else if (is("--against")) o.against = argv[++i];
        else if (is("--model")) o.model = argv[++i];
        else if (std::strcmp(argv[i], "--unseen-model") == 0 && i + 2 < argc) {
            o.unseenCorpus = argv[++i];
            o.unseenModel = argv[++i];
        }
        else if (is("--size")) {
            o.size = std::atoi(argv[++i]);
            o.sizeGiven = true;
        } else if (is("--screen")) {
            int w = 0, h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0) o.screen = cv::Size(w, h);
            else o.unknown = argv[i];
        }
        else if (is("--pitch")) o.pitch = std::atoi(argv[++i]);
        else if (is("--top")) o.top = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--dark") == 0) o.dark = true;
        else if (std::strcmp(argv[i], "--no-tesseract") == 0) o.tesseract = false;
        else if (std::strcmp(argv[i], "--no-previous") == 0) o.previous = false;
        else if (std::strcmp(argv[i], "--held-out") == 0) o.heldOut = true;
        else if (std::strcmp(argv[i], "--vertical-forms") == 0) o.verticalForms = true;
        else if (std::strcmp(argv[i], "--sideways-latin") == 0) o.sidewaysLatin = true;
        else if (std::strcmp(argv[i], "--latin-lines") == 0) o.latinLines = true;
        else if (std::strcmp(argv[i], "--column-marks") == 0) o.columnMarks = true;
        else if (std::strcmp(argv[i], "--proportional") == 0) o.proportional = true;
        else if (std::strcmp(argv[i], "--kanji-twins") == 0) o.kanjiTwins = true;
        else if (std::strcmp(argv[i], "--small-kana") == 0) o.smallKana = true;
        else if (is("--screens")) o.screens = argv[++i];
        else if (is("--captures")) o.captures = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--show") == 0) o.show = true;
        else if (std::strcmp(argv[i], "--debug") == 0) o.debug = true;
        else if (std::strcmp(argv[i], "--symbols") == 0) o.symbols = true;
        else if (std::strcmp(argv[i], "--columns") == 0) o.columnsOnly = true;
        else if (is("--font")) o.font = argv[++i];
        else if (is("--text")) {
            std::string all = argv[++i];
            for (std::size_t from = 0; from <= all.size();) {
                const std::size_t bar = std::min(all.find('|', from), all.size());
                o.text.push_back(all.substr(from, bar - from));
                from = bar + 1;
            }
        }
        else if (std::strcmp(argv[i], "--set") == 0) o.set = true;
        else if (argv[i][0] == '-') o.unknown = argv[i];
        else o.image = argv[i];
    }
    return o;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

cv::Mat loadPng(const std::string& path) {
    int w = 0, h = 0, n = 0;
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (rgb == nullptr) return {};
    cv::Mat bgr(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = rgb + (static_cast<std::size_t>(y) * w + x) * 3;
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(p[2], p[1], p[0]);
        }
    }
    stbi_image_free(rgb);
    return bgr;
}

bool savePng(const cv::Mat& bgr, const std::string& path) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(bgr.cols) * bgr.rows * 3);
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b& p = bgr.at<cv::Vec3b>(y, x);
            unsigned char* q = rgb.data() + (static_cast<std::size_t>(y) * bgr.cols + x) * 3;
            q[0] = p[2], q[1] = p[1], q[2] = p[0];
        }
    }
    return stbi_write_png(path.c_str(), bgr.cols, bgr.rows, 3, rgb.data(), bgr.cols * 3) != 0;
}

const char* const kSpeedLines[] = {
    "日本語の文章を読みます。", "コンピューターとテレビを買いました", "今日は２０２５年１月８日です。",
    "新しいスマートフォンは便利です！", "東京駅から電車に乗って、新宿へ行く。", "お茶を飲みながら本を読む。",
    "明日は雨が降るかもしれません。", "時間がないので、問題を後で解きます。", "どこへ行ってもビルばかりだね。",
    "一日中ずっとゲームをしていました。", "りんごとリンゴは同じ果物です。", "「おはよう」と先生に言いました。"};

cv::Mat renderedCapture(int lines, int size) {
    VeltoTest::GlyphPainter painter;
    if (!painter.ok()) return {};
    const int pitch = lines <= 3 ? 80 : 540 / lines;
    cv::Mat capture(std::max(540, pitch * lines), 960, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int i = 0; i < lines; ++i) painter.drawLine(capture, kSpeedLines[i], 57, 27 + i * pitch - (lines <= 3 ? 0 : 20), size);
    return capture;
}

struct Engines {
    std::unique_ptr<PaddleOCREngine> previous;
    std::unique_ptr<PaddleOCREngine> tuned;
};

PaddleOCRConfig baseConfig(int threads) {
    PaddleOCRConfig config;
    config.detModelPath = Settings::resolveShippedFile("models/ppocr/det.onnx");
    config.recModelPath = Settings::resolveShippedFile("models/ppocr/rec.onnx");
    config.recDictPath = Settings::resolveShippedFile("models/ppocr/japan_dict.txt");
    config.symbolModelPath = Settings::resolveShippedFile("models/ppocr/zh_rec.onnx");
    config.symbolListPath = Settings::resolveShippedFile("models/ppocr/zh_dict.txt");
    config.cpuThreads = threads;
    return config;
}

// The tuned pipeline before its latest choices.
void withoutLatest(PaddleOCRConfig& config) {
    config.pipeline.marksByText = false;
}

// The character model decoded with: the given file, none for "plain", the shipped place otherwise.
std::string modelPath(const std::string& model) {
    if (model == "plain") return {};
    return model.empty() ? DictManagement::characterModelPath() : model;
}

std::string decodingLine(const std::string& model) {
    const std::string path = modelPath(model);
    if (path.empty()) return "plain (--model plain)";
    std::error_code ec;
    return std::filesystem::exists(path, ec) ? "with the character model " + path : "plain: no character model at " + path;
}

// The shipped pipeline, less the tuned choices named in `without`, decoding with `model` (modelPath).
PaddleOCRConfig tunedConfig(int threads, const std::string& without, const std::string& model) {
    PaddleOCRConfig tuned = baseConfig(threads);
    tuned.languageModelPath = modelPath(model);
    const auto off = [&](const char* name) { return without.find(name) != std::string::npos; };
    if (off("graph")) tuned.pipeline.fullGraphOptimisation = false;
    if (off("spin")) tuned.pipeline.spinning = true;
    if (off("busy")) tuned.pipeline.detectionSpinning = false;
    if (off("detection")) tuned.pipeline.textSizedDetection = false;
    if (off("cells")) tuned.pipeline.columnCells = false;
    if (off("model")) tuned.pipeline.languageModel = false;
    if (off("workers")) tuned.pipeline.lineWorkers = 1;
    if (off("table")) tuned.pipeline.lookAlikeTable = false;
    if (off("weighed")) tuned.pipeline.weighedLookAlikes = false;
    if (off("marks")) tuned.pipeline.markTwins = false;
    if (off("margins")) tuned.pipeline.lineMargins = false;
    if (off("tensors")) tuned.pipeline.directTensors = false;
    if (off("symbols")) tuned.pipeline.symbolCheck = false;
    if (off("second")) tuned.pipeline.secondOpinion = false;
    if (off("voiced")) tuned.pipeline.voicedMarks = false;
    if (off("strokes")) tuned.pipeline.risingStroke = false;
    if (off("touching")) tuned.pipeline.touchingMarks = false;
    if (off("parted")) tuned.pipeline.partedKana = false;
    if (off("places")) tuned.pipeline.markPlaces = false;
    if (off("bars")) tuned.pipeline.columnBars = false;
    if (off("letters")) tuned.pipeline.uprightLetters = false;
    if (off("held")) tuned.pipeline.cellsHeld = false;
    if (off("smallplace")) tuned.pipeline.smallKanaPlaces = false;
    if (off("twins")) tuned.pipeline.kanjiTwinsByText = false;
    if (off("smalltext")) tuned.pipeline.smallKanaByText = false;
    if (off("touchtext")) tuned.pipeline.touchingMarksByText = false;
    if (off("edges")) tuned.pipeline.plainEdgesAsPage = false;
    if (off("commas")) tuned.pipeline.droppedCommas = false;
    if (off("boxes")) tuned.pipeline.boxBars = false;
    if (off("hesitant")) tuned.pipeline.marksByText = false;
    return tuned;
}

bool makeEngines(const Options& options, Engines& engines) {
    const int threads = options.threads;
    PaddleOCRConfig previous = baseConfig(threads);
    previous.pipeline.fullGraphOptimisation = false;
    previous.pipeline.spinning = true;
    previous.pipeline.textSizedDetection = false;
    previous.pipeline.columnCells = false;
    previous.pipeline.languageModel = false;
    previous.pipeline.lineWorkers = 1;
    previous.pipeline.lookAlikeTable = false;
    previous.pipeline.weighedLookAlikes = false;
    previous.pipeline.markTwins = false;
    previous.pipeline.lineMargins = false;
    previous.pipeline.directTensors = false;
    previous.pipeline.symbolCheck = false;
    previous.pipeline.secondOpinion = false;
    previous.pipeline.voicedMarks = false;
    previous.pipeline.risingStroke = false;
    previous.pipeline.touchingMarks = false;
    previous.pipeline.partedKana = false;
    previous.pipeline.markPlaces = false;
    previous.pipeline.columnBars = false;
    previous.pipeline.uprightLetters = false;
    previous.pipeline.cellsHeld = false;
    previous.pipeline.smallKanaPlaces = false;
    const PaddleOCRConfig tuned = tunedConfig(threads, options.without, options.model);
    if (options.against == "tuned") {
        previous = baseConfig(threads);
        previous.languageModelPath = tuned.languageModelPath;
        withoutLatest(previous);
    }
    engines.previous = std::make_unique<PaddleOCREngine>(previous);
    engines.tuned = std::make_unique<PaddleOCREngine>(tuned);
    if (!engines.previous->init() || !engines.tuned->init()) {
        std::fprintf(stderr, "the models did not load from %s\n", previous.detModelPath.c_str());
        return false;
    }
    return true;
}

// The lines in reading order: columns right to left, lines top to bottom.
std::string readingOrder(const OCREngineResult& result) {
    std::vector<const OCRTextResult*> lines;
    for (const OCRTextResult& l : result.results) lines.push_back(&l);
    const auto centre = [](const OCRTextResult* l) {
        const BoxBounds b = boundsOf(DetectedBox{l->box, 0, 0});
        return cv::Point2f(b.x + b.width / 2, b.y + b.height / 2);
    };
    const bool columns = std::count_if(lines.begin(), lines.end(), [](auto* l) { return l->vertical; }) * 2 >
                         static_cast<long>(lines.size());
    std::stable_sort(lines.begin(), lines.end(), [&](auto* a, auto* b) {
        const cv::Point2f ca = centre(a), cb = centre(b);
        if (columns) return ca.x > cb.x;
        const BoxBounds ba = boundsOf(DetectedBox{a->box, 0, 0});
        if (std::abs(ca.y - cb.y) > ba.height / 2) return ca.y < cb.y;
        return ca.x < cb.x;
    });
    std::string out;
    for (auto* l : lines) out += l->text + "\n";
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

int speedMode(const Options& options) {
    cv::Mat capture =
        options.image.empty() ? renderedCapture(std::clamp(options.lines, 1, 12), options.size) : loadPng(options.image);
    if (!options.text.empty()) {
        std::string fontPath = VeltoTest::kJapaneseFont;
        for (const BenchOcr::Font& font : BenchOcr::fonts()) {
            if (!options.font.empty() && std::string(font.name).find(options.font) != std::string::npos) {
                fontPath = font.path;
                break;
            }
        }
        VeltoTest::GlyphPainter painter(fontPath);
        painter.setKanaProportionally(options.proportional);
        capture = cv::Mat(540, 960, CV_8UC3, cv::Scalar(255, 255, 255));
        for (std::size_t i = 0; i < options.text.size(); ++i) {
            painter.drawLine(capture, options.text[i], 57, options.top + options.pitch * static_cast<int>(i), options.size);
        }
        if (options.dark) capture.convertTo(capture, -1, -(225.0 - 30.0) / 255.0, 225.0);
    }
    if (options.screen.area() > 0) {
        VeltoTest::GlyphPainter painter;
        const int size = options.sizeGiven ? options.size : std::max(12, options.screen.height / 100);
        capture = cv::Mat(options.screen, CV_8UC3, cv::Scalar(255, 255, 255));
        // Lines of sentences across the screen's width, from an eighth down to the bottom.
        const int perLine = std::max(1, options.screen.width * 7 / 10 / (size * 17));
        for (int i = 0; options.screen.height / 8 + (i + 1) * size * 2 <= options.screen.height; ++i) {
            std::string line;
            for (int k = 0; k < perLine; ++k) line += kSpeedLines[(i + k * 5) % 12];
            painter.drawLine(capture, line, options.screen.width / 10, options.screen.height / 8 + i * size * 2, size);
        }
        std::printf("screen %dx%d, text %d px: the recognition's deadline is %d ms (%d ms configured)\n",
                    options.screen.width, options.screen.height, size,
                    OCRManager::deadlineFor(options.screen.width, options.screen.height, 5000), 5000);
    }
    if (capture.empty()) {
        std::fprintf(stderr, "no image: %s\n", options.image.empty() ? "the Japanese font did not load" : options.image.c_str());
        return 1;
    }
    Engines engines;
    if (!makeEngines(options, engines)) return 1;
    engines.previous->recognize(capture); // warm-up, not counted
    OCREngineResult tunedResult = engines.tuned->recognize(capture);
    OCREngineResult previousResult;
    std::vector<double> previousMs, tunedMs;
    for (int i = 0; i < options.runs; ++i) {
        // Alternate which goes first, so neither always runs on a warmer cache.
        for (int k = 0; k < 2; ++k) {
            const bool tuned = (i + k) % 2 == 0;
            const auto start = Clock::now();
            OCREngineResult r = (tuned ? engines.tuned : engines.previous)->recognize(capture);
            (tuned ? tunedMs : previousMs).push_back(msSince(start));
            (tuned ? tunedResult : previousResult) = std::move(r);
        }
    }
    std::printf("capture %dx%d, %zu line(s) read, %d thread(s), %d alternated run(s) each\n", capture.cols, capture.rows,
                tunedResult.results.size(), options.threads, options.runs);
    std::printf("decoding: %s\n", decodingLine(options.model).c_str());
    std::printf("end-to-end median: previous %.1f ms, tuned %.1f ms, ratio %.2f\n", median(previousMs),
                median(tunedMs), median(tunedMs) / median(previousMs));
    for (const OCRTextResult& line : tunedResult.results) {
        const BoxBounds b = boundsOf(DetectedBox{line.box, 0, 0});
        std::printf("%.3f  [%.0f,%.0f %.0fx%.0f]%s  %s\n", line.confidence, b.x, b.y, b.width, b.height,
                    line.vertical ? " vertical" : "", line.text.c_str());
    }
    return tunedResult.failed ? 1 : 0;
}

struct Tally {
    BenchOcr::ErrorCount previous, tuned, tesseract;
    std::vector<double> previousMs, tunedMs, tesseractMs;
    std::map<std::string, int> misreads; // "drawn -> read" by the tuned pipeline
    int tesseractTimeouts = 0;
    void add(const Tally& o) {
        tesseractTimeouts += o.tesseractTimeouts;
        previous += o.previous;
        tuned += o.tuned;
        tesseract += o.tesseract;
        previousMs.insert(previousMs.end(), o.previousMs.begin(), o.previousMs.end());
        tunedMs.insert(tunedMs.end(), o.tunedMs.begin(), o.tunedMs.end());
        tesseractMs.insert(tesseractMs.end(), o.tesseractMs.begin(), o.tesseractMs.end());
        for (const auto& [pair, n] : o.misreads) misreads[pair] += n;
    }
};

void printRow(const std::string& label, const Tally& t, bool tesseract) {
    const bool previous = !t.previousMs.empty();
    std::printf("%-44s ", label.c_str());
    if (previous) std::printf("%6.2f %% ", 100.0 * t.previous.rate());
    else std::printf("     -   ");
    std::printf("%6.2f %% ", 100.0 * t.tuned.rate());
    if (tesseract) std::printf("%6.2f %% ", 100.0 * t.tesseract.rate());
    else std::printf("     -   ");
    std::printf("  %7.1f %7.1f", median(t.previousMs), median(t.tunedMs));
    if (tesseract) std::printf(" %7.1f", median(t.tesseractMs));
    std::printf("  %s", !tesseract ? "" : t.tuned.edits <= t.tesseract.edits ? "" : "worse than Tesseract");
    if (t.tesseractTimeouts > 0) std::printf(" (Tesseract stopped after %d s on %d)", BenchOcr::kTesseractSeconds, t.tesseractTimeouts);
    std::printf("\n");
}

void printHeader(bool tesseract) {
    std::printf("%-44s %8s %8s %8s   %7s %7s %7s\n", "group", "CER prev", "CER new", tesseract ? "CER tess" : "", "ms prev",
                "ms new", tesseract ? "ms tess" : "");
}

// The most frequent of the tuned pipeline's misreads, "drawn>read" (an empty side: dropped or added).
void printMisreads(const std::string& label, const Tally& t, std::size_t most) {
    std::vector<std::pair<int, std::string>> ranked;
    for (const auto& [pair, n] : t.misreads) ranked.emplace_back(n, pair);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (ranked.size() > most) ranked.resize(most);
    std::printf("%-32s", label.c_str());
    for (const auto& [n, pair] : ranked) std::printf(" %s x%d", pair.c_str(), n);
    std::printf("\n");
}

struct Run {
    const Options& options;
    Engines engines;
    bool tesseract = false;
    std::string folder;
    int index = 0;
    bool warmed = false;
};

// One capture read by both pipelines (which goes first alternates) and by Tesseract.
void readCapture(Run& run, const cv::Mat& image, const std::string& truth, const std::string& label,
                 const std::string& tesseractLanguage, int psm, Tally& tally) {
    if (!run.warmed) {
        if (run.options.previous) run.engines.previous->recognize(image);
        run.engines.tuned->recognize(image);
        run.warmed = true;
    }
    for (int k = 0; k < 2; ++k) {
        const bool tuned = (run.index + k) % 2 == 0;
        if (!tuned && !run.options.previous) continue;
        const auto start = Clock::now();
        const OCREngineResult r = (tuned ? run.engines.tuned : run.engines.previous)->recognize(image);
        (tuned ? tally.tunedMs : tally.previousMs).push_back(msSince(start));
        const std::string read = readingOrder(r);
        const BenchOcr::ErrorCount errors = BenchOcr::countErrors(read, truth);
        (tuned ? tally.tuned : tally.previous) += errors;
        if (!tuned || errors.edits == 0) continue;
        for (const BenchOcr::Misread& m : BenchOcr::misreads(read, truth)) ++tally.misreads[m.drawn + ">" + m.read];
        if (run.options.show) std::printf("  %s, misread:\n%s  truth:\n%s", label.c_str(), read.c_str(), truth.c_str());
        // Kept, to be read again alone (bench_ocr FILE.png --debug).
        if (run.options.show && !run.options.keep.empty()) {
            const std::string png = run.folder + "/misread_" + std::to_string(run.index) + ".png";
            savePng(image, png);
            std::printf("  kept as %s\n", png.c_str());
        }
    }
    if (run.tesseract) {
        const std::string png = run.folder + "/capture_" + std::to_string(run.index) + ".png";
        savePng(image, png);
        const BenchOcr::TesseractRead t = BenchOcr::runTesseract(png, tesseractLanguage, psm, run.options.threads);
        tally.tesseract += BenchOcr::countErrors(t.text, truth);
        tally.tesseractMs.push_back(t.ms);
        tally.tesseractTimeouts += t.timedOut ? 1 : 0;
        std::filesystem::remove(png);
    }
    ++run.index;
}

bool startRun(Run& run) {
    if (!makeEngines(run.options, run.engines)) return false;
    run.tesseract = run.options.tesseract && BenchOcr::tesseractInstalled();
    run.folder = run.options.keep.empty() ? (std::filesystem::temp_directory_path() / "velto_bench_ocr").string()
                                          : run.options.keep;
    std::filesystem::create_directories(run.folder);
    std::printf("previous: %s\n", !run.options.previous          ? "left out"
                                  : run.options.against == "tuned" ? "the tuned pipeline before its latest choices"
                                                                   : "the settings before tuning");
    std::printf("decoding: %s\n", decodingLine(run.options.model).c_str());
    std::printf("%d thread(s); Tesseract %s (its time includes its start-up)\n", run.options.threads,
                run.tesseract ? "installed" : run.options.tesseract ? "not installed" : "left out");
    printHeader(run.tesseract);
    return true;
}

void printSummary(const std::map<std::string, Tally>& summary, bool tesseract) {
    std::printf("\nsummary\n");
    printHeader(tesseract);
    for (const auto& [label, tally] : summary) printRow(label, tally, tesseract);
    std::printf("\nmost frequent misreads of the tuned pipeline (drawn>read)\n");
    for (const auto& [label, tally] : summary) {
        if (tally.tuned.edits > 0 && label.rfind("all", 0) == 0) printMisreads(label, tally, 30);
    }
    for (const auto& [label, tally] : summary) {
        if (tally.tuned.edits > 0 && label.rfind("font ", 0) == 0) printMisreads(label, tally, 10);
    }
}

// Whether the font's name holds one of the comma-separated names.
bool namesAny(const std::string& font, const std::string& names) {
    for (std::size_t from = 0; from <= names.size();) {
        const std::size_t comma = std::min(names.find(',', from), names.size());
        if (comma > from && font.find(names.substr(from, comma - from)) != std::string::npos) return true;
        from = comma + 1;
    }
    return false;
}

int setMode(const Options& options) {
    const BenchOcr::Part part = options.heldOut ? BenchOcr::Part::HeldOut : BenchOcr::Part::Tuning;
    std::printf("part: %s%s, %zu sentences\n", options.heldOut ? "held-out" : "tuning",
                options.sidewaysLatin   ? " (columns with Latin set sideways)"
                : options.latinLines    ? " (lines with Latin inside)"
                : options.proportional  ? " (lines with proportional kana)"
                : options.kanjiTwins    ? " (lines of kanji twins of katakana)"
                : options.smallKana     ? " (lines of small kana and their twins)"
                : options.verticalForms ? " (columns in the fonts' vertical forms)"
                : options.columnMarks   ? " (columns of line marks and long marks)"
                                        : "",
                options.sidewaysLatin ? BenchOcr::sidewaysLatinSentences().size()
                : options.latinLines  ? BenchOcr::latinLineSentences(part).size()
                : options.kanjiTwins  ? BenchOcr::kanjiTwinSentences().size()
                : options.smallKana   ? BenchOcr::smallKanaSentences().size()
                : options.columnMarks ? BenchOcr::sentences(part).size() + BenchOcr::longMarkSentences().size()
                                      : BenchOcr::sentences(part).size());
    Run run{options};
    if (!startRun(run)) return 1;
    std::map<std::string, Tally> summary;
    const std::vector<BenchOcr::Group> groups = options.sidewaysLatin   ? BenchOcr::sidewaysLatinGroups()
                                                : options.latinLines    ? BenchOcr::latinLineGroups(part)
                                                : options.proportional  ? BenchOcr::proportionalGroups()
                                                : options.kanjiTwins    ? BenchOcr::kanjiTwinGroups()
                                                : options.smallKana     ? BenchOcr::smallKanaGroups()
                                                : options.verticalForms ? BenchOcr::verticalFormGroups()
                                                : options.columnMarks   ? BenchOcr::columnMarkGroups()
                                                                        : BenchOcr::groups(part);
    for (const BenchOcr::Group& group : groups) {
        if (!options.font.empty() && !namesAny(group.font->name, options.font)) continue;
        if (options.columnsOnly && !group.vertical) continue;
        Tally tally;
        std::vector<BenchOcr::Capture> captures = BenchOcr::render(group, part, options.symbols);
        if (options.captures > 0 && captures.size() > static_cast<std::size_t>(options.captures)) captures.resize(options.captures);
        for (const BenchOcr::Capture& capture : captures) {
            readCapture(run, capture.image, joined(capture.lines), group.label(), group.vertical ? "jpn_vert" : "jpn",
                        group.vertical ? 5 : 6, tally);
        }
        printRow(group.label(), tally, run.tesseract);
        std::fflush(stdout);
        if (group.uprightDigits) {
            // Kept apart, so that the sideways part's figures stay those of its own sentences.
            summary["upright digits"].add(tally);
            summary[group.pixelSize >= 22 ? "upright digits 22-32 px" : "upright digits 14-16 px"].add(tally);
            continue;
        }
        if (group.lineMarks || group.longMarks || group.kanjiTwins || group.smallKana) {
            const std::string kind = group.lineMarks    ? "line marks"
                                     : group.longMarks  ? "long marks"
                                     : group.kanjiTwins ? "kanji twins"
                                                        : "small kana";
            summary["all"].add(tally);
            summary[kind].add(tally);
            summary[kind + ", font " + group.font->name].add(tally);
            summary[kind + (group.dark ? ", dark" : ", light")].add(tally);
            summary[kind + ", " + std::to_string(group.pixelSize) + " px"].add(tally);
            continue;
        }
        const std::string direction = group.vertical ? "vertical" : "horizontal";
        summary["all"].add(tally);
        summary[std::string("font ") + group.font->name].add(tally);
        summary[std::string("font ") + group.font->name + ", " + direction].add(tally);
        summary[group.dark ? "dark" : "light"].add(tally);
        summary[(group.dark ? "dark, " : "light, ") + direction].add(tally);
        if (!group.vertical) {
            summary[group.pixelSize >= 22 ? "horizontal 22-32 px" : "horizontal 14-16 px"].add(tally);
            summary["horizontal " + std::to_string(group.pixelSize) + " px"].add(tally);
        } else {
            summary["vertical"].add(tally);
            summary[group.pixelSize >= 22 ? "vertical 22-32 px" : "vertical 14-16 px"].add(tally);
        }
    }
    printSummary(summary, run.tesseract);
    return 0;
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

int pageMode(const Options& options) {
    const cv::Mat page = loadPng(options.page);
    const std::vector<std::string> truth = readLines(options.truth);
    if (page.empty() || truth.empty()) {
        std::fprintf(stderr, "need --page image.png and --truth lines.txt\n");
        return 1;
    }
    Engines engines;
    if (!makeEngines(options, engines)) return 1;
    engines.previous->recognize(page);
    engines.tuned->recognize(page);
    Tally tally;
    std::string tunedText, previousText;
    const int runs = std::min(options.runs, 10);
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool tuned = (i + k) % 2 == 0;
            const auto start = Clock::now();
            const OCREngineResult r = (tuned ? engines.tuned : engines.previous)->recognize(page);
            (tuned ? tally.tunedMs : tally.previousMs).push_back(msSince(start));
            (tuned ? tunedText : previousText) = readingOrder(r);
        }
    }
    const std::string reference = joined(truth);
    tally.tuned = BenchOcr::countErrors(tunedText, reference);
    tally.previous = BenchOcr::countErrors(previousText, reference);
    const bool tesseract = options.tesseract && BenchOcr::tesseractInstalled();
    std::string tesseractText;
    if (tesseract) {
        for (int i = 0; i < runs; ++i) {
            const BenchOcr::TesseractRead t = BenchOcr::runTesseract(options.page, "jpn", 3, options.threads);
            tally.tesseractMs.push_back(t.ms);
            tesseractText = t.text;
        }
        tally.tesseract = BenchOcr::countErrors(tesseractText, reference);
    }
    std::printf("page %dx%d, %d thread(s), %d alternated run(s) each\n", page.cols, page.rows, options.threads, runs);
    printHeader(tesseract);
    printRow("web page", tally, tesseract);
    std::printf("\nread by the tuned pipeline:\n%s", tunedText.c_str());
    std::printf("\nread with the previous settings:\n%s", previousText.c_str());
    if (tesseract) std::printf("\nread by Tesseract:\n%s", tesseractText.c_str());
    return 0;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

void printPageRow(const std::string& label, const Tally& t, const std::vector<double>& cpu,
                  const std::vector<double>& tesseractCpu) {
    std::printf("%-24s %7.2f %% %7.2f %%   %8.1f %8.1f %6.2f   %8.1f %8.1f %6.2f\n", label.c_str(),
                100.0 * t.tuned.rate(), 100.0 * t.tesseract.rate(), median(t.tunedMs), median(t.tesseractMs),
                median(t.tunedMs) / median(t.tesseractMs), median(cpu), median(tesseractCpu),
                median(cpu) / median(tesseractCpu));
    std::fflush(stdout);
}

// A page of lines in each tuning face (or the named ones), read by the shipped pipeline and by
// Tesseract in turn: the time of a whole page against a reader made for pages.
int fullPageMode(const Options& options) {
    const int lines = options.linesGiven ? options.lines : 40;
    const int size = options.sizeGiven ? options.size : 22;
    const int runs = options.runsGiven ? options.runs : 3;
    if (!BenchOcr::tesseractInstalled()) {
        std::fprintf(stderr, "--full-page measures against Tesseract, which is not installed\n");
        return 1;
    }
    PaddleOCREngine engine(tunedConfig(options.threads, options.without, options.model));
    if (!engine.init()) {
        std::fprintf(stderr, "the models did not load\n");
        return 1;
    }
    const std::string folder = options.keep.empty()
                                   ? (std::filesystem::temp_directory_path() / "velto_bench_ocr_page").string()
                                   : options.keep;
    std::filesystem::create_directories(folder);
    std::printf("pages of %d line(s) of %d px%s, %d thread(s), %d alternated run(s) per face; Tesseract jpn --psm 6 "
                "(its time includes its start-up)\n",
                lines, size, options.dark ? ", dark" : "", options.threads, runs);
    std::printf("%-24s %9s %9s   %8s %8s %6s   %8s %8s %6s\n", "face", "CER ours", "CER tess", "ms ours", "ms tess",
                "ratio", "cpu ours", "cpu tess", "ratio");
    Tally all;
    std::vector<double> allCpu, allTesseractCpu;
    bool warmed = false;
    for (const BenchOcr::Font& font : BenchOcr::fonts()) {
        if (font.part != BenchOcr::Part::Tuning || (!options.font.empty() && !namesAny(font.name, options.font))) continue;
        std::error_code ec;
        if (!std::filesystem::exists(font.path, ec)) continue;
        const BenchOcr::Capture page = BenchOcr::renderPage(font, lines, size, options.dark);
        if (page.image.empty()) continue;
        const std::string name = folder + "/" + font.name;
        savePng(page.image, name + ".png");
        const std::string truth = joined(page.lines);
        engine.recognize(page.image); // warm-up, not counted
        if (!warmed) BenchOcr::runTesseract(name + ".png", "jpn", 6, options.threads); // its files into the cache
        warmed = true;
        Tally tally;
        std::vector<double> cpu, tesseractCpu;
        std::string ours, theirs;
        for (int i = 0; i < runs; ++i) {
            for (int k = 0; k < 2; ++k) {
                if ((i + k) % 2 == 0) {
                    const double cpuBefore = processCpuMs();
                    const auto start = Clock::now();
                    const OCREngineResult r = engine.recognize(page.image);
                    tally.tunedMs.push_back(msSince(start));
                    cpu.push_back(processCpuMs() - cpuBefore);
                    ours = readingOrder(r);
                } else {
                    const BenchOcr::TesseractRead t = BenchOcr::runTesseract(name + ".png", "jpn", 6, options.threads);
                    tally.tesseractMs.push_back(t.ms);
                    tesseractCpu.push_back(t.cpuMs);
                    tally.tesseractTimeouts += t.timedOut ? 1 : 0;
                    theirs = t.text;
                }
            }
        }
        tally.tuned = BenchOcr::countErrors(ours, truth);
        tally.tesseract = BenchOcr::countErrors(theirs, truth);
        std::ofstream(name + ".txt") << ours;
        printPageRow(font.name, tally, cpu, tesseractCpu);
        all.add(tally);
        allCpu.insert(allCpu.end(), cpu.begin(), cpu.end());
        allTesseractCpu.insert(allTesseractCpu.end(), tesseractCpu.begin(), tesseractCpu.end());
    }
    if (all.tunedMs.empty()) {
        std::fprintf(stderr, "no tuning face is installed%s\n", options.font.empty() ? "" : " by those names");
        return 1;
    }
    printPageRow("all", all, allCpu, allTesseractCpu);
    // Where the pipeline's time went: the models' runs, counted over every read (warm-ups included).
    if (options.debug) std::printf("\n%s", Velto::Metrics::report().c_str());
    if (all.tesseractTimeouts > 0) std::printf("Tesseract stopped after %d s on %d\n", BenchOcr::kTesseractSeconds, all.tesseractTimeouts);
    if (options.keep.empty()) std::filesystem::remove_all(folder);
    return 0;
}

// The real-screen set: DIR/NAME.png beside DIR/NAME.txt, NAME as "<kind>-...-<light|dark>".
int screensMode(const Options& options) {
    std::vector<std::filesystem::path> shots;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(options.screens, ec)) {
        const std::filesystem::path truth = std::filesystem::path(entry.path()).replace_extension(".txt");
        if (entry.path().extension() == ".png" && std::filesystem::exists(truth)) shots.push_back(entry.path());
    }
    std::sort(shots.begin(), shots.end());
    if (shots.empty()) {
        std::fprintf(stderr, "no NAME.png with NAME.txt in %s (bench/ocr/real_screens.sh makes them)\n",
                     options.screens.c_str());
        return 1;
    }
    Run run{options};
    if (!startRun(run)) return 1;
    std::map<std::string, Tally> summary;
    for (const std::filesystem::path& shot : shots) {
        const cv::Mat image = loadPng(shot.string());
        const std::vector<std::string> truth = readLines(std::filesystem::path(shot).replace_extension(".txt").string());
        const std::string name = shot.stem().string();
        if (image.empty() || truth.empty()) continue;
        Tally tally;
        readCapture(run, image, joined(truth), name, "jpn", 3, tally);
        printRow(name, tally, run.tesseract);
        std::fflush(stdout);
        summary["all real screens"].add(tally);
        summary[name.substr(0, name.find('-'))].add(tally);
        summary[name.find("-dark") != std::string::npos ? "dark" : "light"].add(tally);
    }
    printSummary(summary, run.tesseract);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Velto::OCR::RuntimeTelemetry::keepOff();
    if (BenchHelp::asked(argc, argv, kUsage)) return 0;
    const Options options = parse(argc, argv);
    if (!options.unknown.empty()) return BenchHelp::refuse(argv[0], options.unknown.c_str(), kUsage);
    brisktrace::enable(options.debug ? brisktrace::Level::Debug : brisktrace::Level::Warning);
    Settings::configurePaths(VeltoCoreConfig{});
    if (!options.unseenCorpus.empty()) return BenchOcr::countUnseenModel(options.unseenCorpus, options.unseenModel) ? 0 : 1;
    if (options.set || options.heldOut || options.verticalForms || options.sidewaysLatin || options.latinLines ||
        options.columnMarks || options.kanjiTwins || options.smallKana || (options.proportional && options.text.empty())) {
        return setMode(options);
    }
    if (!options.screens.empty()) return screensMode(options);
    if (!options.page.empty()) return pageMode(options);
    if (options.fullPage) return fullPageMode(options);
    return speedMode(options);
}
