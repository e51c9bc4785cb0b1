/*
 * Feeds the recogniser's helpers input whose right answer can be worked out by hand. A text line
 * is followed on its way in, cut out of a capture and then scaled and normalised into a tensor,
 * and on its way back, from rows of class scores to text, confidence and the alternatives for each
 * character. In those rows class 0 is the blank and class k is entry k - 1 of the list. Further
 * tests cover reading that list from disk and turning UTF-8 names into paths, and the last one
 * holds the buffer-reusing way of building the tensor against the plain one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "velto_app/ocr/engine/postprocess.h"

namespace {

using namespace Velto::OCR;
namespace fs = std::filesystem;

// Rows of probabilities where each step puts `peak` on one class and spreads the rest.
std::vector<float> probabilityRows(const std::vector<int>& classes, int classCount, float peak) {
    std::vector<float> rows;
    for (int k : classes) {
        // Each row sums to one: with 7 classes and a peak of 0.8 the other six share 0.2, about
        // 0.033 each. The class count must be at least 2, and the peak above that share, or the
        // maximum falls elsewhere.
        for (int c = 0; c < classCount; ++c) rows.push_back(c == k ? peak : (1.0f - peak) / (classCount - 1));
    }
    return rows;
}

TEST(CropTextRegion, StraightensTheQuad) {
    // Blue counts columns, green counts rows: the crop's samples can be read back.
    cv::Mat capture(80, 160, CV_8UC3);
    for (int y = 0; y < capture.rows; ++y) {
        for (int x = 0; x < capture.cols; ++x) capture.at<cv::Vec3b>(y, x) = cv::Vec3b(x, y, 7);
    }
    const cv::Mat crop = cropTextRegion(capture, {{10, 20}, {109, 20}, {109, 49}, {10, 49}});
    ASSERT_EQ(crop.cols, 99);
    ASSERT_EQ(crop.rows, 29);
    ASSERT_EQ(crop.channels(), 3);
    for (int y : {0, 5, 28}) {
        for (int x : {0, 1, 50, 97, 98}) {
            const cv::Vec3b px = crop.at<cv::Vec3b>(y, x);
            // Corner samples land on the quad's corners, so 99 source units are spread over the 98
            // steps between the crop's 99 columns. Column 98 reads 10 + 98 * 99 / 98 = 109; column
            // 50 falls on 60.51 and rounds to 61.
            EXPECT_EQ(px[0], std::lround(10 + x * 99.0 / 98.0)) << x << "," << y;
            EXPECT_EQ(px[1], std::lround(20 + y * 29.0 / 28.0)) << x << "," << y;
            EXPECT_EQ(px[2], 7);
        }
    }
    EXPECT_EQ(crop.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 7));
    EXPECT_EQ(crop.at<cv::Vec3b>(28, 98), cv::Vec3b(109, 49, 7));
}

TEST(CropTextRegion, UnusableQuadsGiveNothing) {
    const cv::Mat capture(50, 50, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_TRUE(cropTextRegion(capture, {{0, 0}, {10, 0}, {10, 10}}).empty());
    EXPECT_TRUE(cropTextRegion(capture, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}).empty());
    EXPECT_TRUE(cropTextRegion(cv::Mat(), {{0, 0}, {10, 0}, {10, 10}, {0, 10}}).empty());
}

TEST(RecPreprocess, WidthFollowsTheAspectUpToTheMaximum) {
    struct Case {
        int width, height, expected;
    };
    // The width is scaled along with the height to 48 rows: 100 x 32 gives 100 * 48 / 32 = 150.
    // 5000 x 20 would need 12000 and is cut to 1280, while 1 x 100 comes to 0.48 and still gets
    // one column.
    for (const Case& c : {Case{100, 32, 150}, Case{5000, 20, 1280}, Case{1, 100, 1}, Case{33, 48, 33}, Case{10, 3, 160}}) {
        const cv::Mat line(c.height, c.width, CV_8UC3, cv::Scalar(255, 255, 255));
        const RecInput in = recPreprocess(line, 48, 1280);
        EXPECT_EQ(in.width, c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(in.validWidth, in.width);
        EXPECT_EQ(in.height, 48);
        ASSERT_EQ(in.data.size(), static_cast<std::size_t>(3) * 48 * in.width);
        EXPECT_FLOAT_EQ(in.data.front(), 1.0f);
    }
    const cv::Mat black(10, 10, CV_8UC3, cv::Scalar(0, 0, 0));
    EXPECT_FLOAT_EQ(recPreprocess(black, 48, 1280).data.back(), -1.0f);
    const RecInput none = recPreprocess(cv::Mat(), 48, 1280);
    EXPECT_TRUE(none.data.empty());
    EXPECT_EQ(none.width, 0);
}

TEST(RecPostprocess, GreedyDecoding) {
    const std::vector<std::string> list{"a", "b", "c", "d", "e"};
    struct Case {
        const char* name;
        std::vector<int> steps;
        std::string text;
    };
    // In the first case the adjacent 3s merge into one c, the blank ends that run and the next 3
    // starts another, so the text is c, c, e. Class 6 would be the sixth entry of a list of five.
    const Case cases[] = {
        {"blank separates repeats", {0, 3, 3, 0, 3, 5}, "cce"},
        {"repeats collapse", {1, 1, 1, 2, 2}, "ab"},
        {"only blanks", {0, 0, 0}, ""},
        {"class beyond the list adds nothing", {1, 6, 2}, "ab"},
    };
    for (const Case& c : cases) {
        const auto rows = probabilityRows(c.steps, 7, 0.8f);
        const RecText out = recPostprocess(rows.data(), static_cast<int>(c.steps.size()), 7, list);
        EXPECT_EQ(out.text, c.text) << c.name;
        // Each step peaks at 0.8, so the mean over the chosen steps is 0.8 however many there are.
        // With blanks alone there is nothing to average, and the result is 0.
        EXPECT_FLOAT_EQ(out.confidence, c.text.empty() ? 0.0f : 0.8f) << c.name;
    }
    EXPECT_EQ(recPostprocess(nullptr, 3, 7, list).text, "");
    EXPECT_EQ(recPostprocess(probabilityRows({1}, 7, 0.8f).data(), 0, 7, list).confidence, 0.0f);
}

TEST(RecPostprocess, ConfidenceIsTheMeanOfChosenSteps) {
    const std::vector<std::string> list{"x", "y"};
    // Steps: y (0.9), blank, y (0.5), beyond-list class 3 (0.7).
    const std::vector<float> rows{0.05f, 0.05f, 0.9f, 0.0f,  //
                                  0.6f, 0.2f, 0.1f, 0.1f,    //
                                  0.2f, 0.2f, 0.5f, 0.1f,    //
                                  0.1f, 0.1f, 0.1f, 0.7f};
    const RecText out = recPostprocess(rows.data(), 4, 4, list);
    EXPECT_EQ(out.text, "yy");
    // The mean is 2.1 / 3 = 0.7. The blank step's 0.6 stays out of it, but the step that chose the
    // beyond-list class counts although it adds no text.
    EXPECT_FLOAT_EQ(out.confidence, (0.9f + 0.5f + 0.7f) / 3.0f);
}

TEST(RecPostprocess, EachCharacterKeepsWhatElseTheRecogniserSawOverItsSteps) {
    const std::vector<std::string> list{"カ", "力", "か", "が", "ab"};
    // Steps: カ (0.7, 力 0.25), カ again (0.6, 力 0.35, か 0.0005), blank, が (0.99),
    // a two-letter entry (0.9), が (0.999).
    const std::vector<float> rows{0.05f, 0.7f, 0.25f, 0.0f, 0.0f, 0.0f,     //
                                  0.0495f, 0.6f, 0.35f, 0.0005f, 0.0f, 0.0f, //
                                  0.9f, 0.05f, 0.05f, 0.0f, 0.0f, 0.0f,      //
                                  0.01f, 0.0f, 0.0f, 0.0f, 0.99f, 0.0f,      //
                                  0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.9f,        //
                                  0.001f, 0.0f, 0.0f, 0.0f, 0.999f, 0.0f};
    const RecText out = recPostprocess(rows.data(), 6, 6, list);
    EXPECT_EQ(out.text, "カがabが");
    // There is one list for each decoded entry, not for each character of the text: "ab" is a
    // single entry, so five characters give four lists. Its own list stays in place, empty, which
    // keeps the later indexes aligned.
    ASSERT_EQ(out.choices.size(), 4u);
    // Each class at its highest over the character's steps, likeliest first, the blank and
    // classes under the floor left out.
    ASSERT_EQ(out.choices[0].size(), 2u);
    EXPECT_EQ(out.choices[0][0].code, U'カ');
    EXPECT_FLOAT_EQ(out.choices[0][0].probability, 0.7f);
    EXPECT_EQ(out.choices[0][1].code, U'力');
    // The 0.7 comes from the first step and this 0.35 from the second. The values are peaks, not a
    // distribution, and may add up to more than 1.
    EXPECT_FLOAT_EQ(out.choices[0][1].probability, 0.35f);
    ASSERT_EQ(out.choices[1].size(), 1u);
    EXPECT_EQ(out.choices[1][0].code, U'が');
    EXPECT_TRUE(out.choices[2].empty()); // an entry of more than one character has no code
    ASSERT_EQ(out.choices[3].size(), 1u);
    EXPECT_FLOAT_EQ(out.choices[3][0].probability, 0.999f);

    EXPECT_TRUE(recPostprocess(rows.data(), 6, 6, list, false).choices.empty());
}

TEST(RecPostprocess, CodeOfAnEntry) {
    EXPECT_EQ(codeOf("a"), U'a');
    EXPECT_EQ(codeOf("力"), U'力');
    // This character lies beyond U+FFFF, so the result has to hold a whole code point and not a
    // UTF-16 unit. 0 is the answer for an entry without a single code.
    EXPECT_EQ(codeOf("𠮷"), U'𠮷');
    EXPECT_EQ(codeOf("ab"), 0u);
    EXPECT_EQ(codeOf(""), 0u);
}

TEST(RecPostprocess, LogitsAreSoftmaxedOnChosenSteps) {
    const std::vector<std::string> list{"p", "q"};
    // The first row holds 0.2 and 2.0: logits for every step.
    const std::vector<float> rows{0.2f, 2.0f, 0.0f, 0.0f, 0.1f, 0.3f};
    // The second row lies wholly between 0 and 1 and could pass for probabilities on its own; the
    // 2.0 in the first row decides for both.
    const RecText out = recPostprocess(rows.data(), 2, 3, list);
    EXPECT_EQ(out.text, "pq");
    // Subtracting the row's maximum from each exponent leaves the softmax unchanged and keeps the
    // exponentials at or below 1. The two steps come to about 0.769 and 0.391, a mean of about
    // 0.580.
    const float first = 1.0f / (std::exp(0.2f - 2.0f) + std::exp(0.0f) + std::exp(0.0f - 2.0f));
    const float second = 1.0f / (std::exp(0.0f - 0.3f) + std::exp(0.1f - 0.3f) + std::exp(0.0f));
    EXPECT_FLOAT_EQ(out.confidence, (first + second) / 2.0f);

    // A single class never decodes.
    const std::vector<float> one{0.9f, 0.8f};
    EXPECT_EQ(recPostprocess(one.data(), 2, 1, list).text, "");
}

TEST(RecPostprocess, SpaceClassReadsAsSpace) {
    // The list as loading leaves it when the model has two classes more than the file.
    const std::vector<std::string> list{"日", "本", " "};
    const auto rows = probabilityRows({1, 0, 3, 2}, 4, 0.95f);
    EXPECT_EQ(recPostprocess(rows.data(), 4, 4, list).text, "日 本");
}

class TempDir : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("velto_ocr_dict_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

using LoadDictionary = TempDir;

TEST_F(LoadDictionary, OneEntryPerLine) {
    struct Case {
        std::string bytes;
        std::vector<std::string> entries;
    };
    // An entry's position decides its class, so the blank line is kept as an empty entry; without
    // it "c" would move down one class. A final newline adds no entry, a last line without one
    // still counts, and just one \r is taken off a line's end.
    const Case cases[] = {
        {"a\r\nb\n\nc", {"a", "b", "", "c"}},
        {"x\ny\n", {"x", "y"}},
        {"\xe3\x81\x82\r\n\xe3\x81\x84\r\n ", {"\xe3\x81\x82", "\xe3\x81\x84", " "}},
        {"a\r\r\n", {"a\r"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / "dict.txt";
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the file is loaded.
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_EQ(loadDictionary(file.string()), c.entries);
    }
    EXPECT_TRUE(loadDictionary((dir / "missing.txt").string()).empty());
}

// A list that is no recogniser's (an endless device, a FIFO, megabytes of text) is refused
// before it is read whole: nothing loaded, nothing waited for.
TEST_F(LoadDictionary, AnythingButASmallRegularFileIsRefused) {
    const fs::path fifo = dir / "fifo.txt";
    // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would wait
    // without end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path large = dir / "large.txt";
    {
        std::ofstream out(large, std::ios::binary);
        // Four bytes a line make 1.6 million bytes. The enclosing block closes the stream before
        // the file is loaded.
        for (int i = 0; i < 400000; ++i) out << "\xe6\xbc\xa2\n";
    }
    for (const fs::path& path : {fs::path("/dev/zero"), fifo, large}) {
        SCOPED_TRACE(path.string());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(loadDictionary(path.string()).empty());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

TEST(PathFromUtf8, LenientDecoding) {
    EXPECT_EQ(pathFromUtf8("models/ppocr/det.onnx"), fs::path("models/ppocr/det.onnx"));
    struct Case {
        std::string bytes;
        std::u16string units;
    };
    // The stray 0x80 gives its low five bits, 0, and 0x41 its low six, 1, which makes U+0001 and
    // leaves the z. For the pair, 0x1F600 - 0x10000 = 0xF600, whose upper ten bits lead to D83D
    // and lower ten to DE00.
    const Case cases[] = {
        {"ab", u"ab"},
        {"x\xe3\x81", u"x"},                     // an incomplete three-byte sequence ends the text
        {"\xf0\x9f\x98\x80", u"\xD83D\xDE00"},   // U+1F600 as a surrogate pair
        {"\x80\x41z", u"\x0001z"},               // a stray continuation byte leads a two-byte sequence
        {"\xe6\x97\xa5", u"\x65E5"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf16FromUtf8Lenient(c.bytes), c.units);
    EXPECT_EQ(pathFromUtf8("\xf0\x9f\x98\x80.txt").u16string(), u"\xD83D\xDE00.txt");
    EXPECT_EQ(pathFromUtf8("dir/\xe6\x97\xa5").string(), "dir/\xe6\x97\xa5");
}

} // namespace

TEST(RecTensor, TheSameTensorAsTheCopyingPath) {
    // Lines shorter than, as tall as and taller than the recogniser's 48 rows, in colour,
    // gray and with an alpha channel, through one pair of reused buffers.
    struct Case {
        int width, height, type;
    };
    // Both buffers go through all the cases, and the order matters: the last two need 1280 columns
    // and then 1, so values left over from the wider line would show in the size or the data.
    RecInput reused;
    Velto::OCR::Raster::Image scratch;
    for (const Case& c : {Case{300, 48, CV_8UC3}, Case{120, 20, CV_8UC3}, Case{600, 70, CV_8UC3}, Case{90, 48, CV_8UC1},
                          Case{200, 30, CV_8UC4}, Case{5000, 20, CV_8UC3}, Case{1, 100, CV_8UC3}}) {
        cv::Mat line(c.height, c.width, c.type);
        for (int y = 0; y < c.height; ++y) {
            std::uint8_t* row = line.ptr<std::uint8_t>(y);
            for (int i = 0; i < c.width * line.channels(); ++i) row[i] = static_cast<std::uint8_t>((i * 5 + y * 11) & 0xFF);
        }
        const RecInput expected = recPreprocess(line, 48, 1280);
        recTensor(line, 48, 1280, reused, scratch);
        EXPECT_EQ(reused.width, expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(reused.height, 48);
        EXPECT_EQ(reused.validWidth, expected.validWidth);
        EXPECT_EQ(reused.data, expected.data) << c.width << "x" << c.height;
    }
    // An empty line has to clear the reused output, or the caller would recognise the previous
    // line again.
    recTensor(cv::Mat(), 48, 1280, reused, scratch);
    EXPECT_TRUE(reused.data.empty());
    EXPECT_EQ(reused.width, 0);
}
