// The session report and the log say which decoding recognition uses: the beam search with the
// character model beside the dictionaries, or plain decoding and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "on_private_display.h"
#include "program_helpers.h"
#include "velto_core/text/char_ngram.h"

namespace {
using namespace ShellTest;
namespace fs = std::filesystem;

class RecognitionDecoding : public OnPrivateDisplay {};

TEST_F(RecognitionDecoding, TheSessionReportAndTheLogSayWhichDecodingIsUsed) {
    Sandbox box;
    const std::string model = (fs::path(box.databasePath()).parent_path() / "ocr_char_model.bin").string();
    fs::remove(model);
    struct Case {
        const char* name;
        void (*lay)(const std::string& path);
        std::string expected;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, "recognition: plain decoding: no character model at " + model +
             " (it is made when the dictionaries are updated or downloaded)"},
        {"damaged", [](const std::string& path) { std::ofstream(path) << "not a model"; },
         "recognition: plain decoding: the character model " + model + " is damaged"},
        {"whole",
         [](const std::string& path) {
             ASSERT_TRUE(TextModel::CharNgram::build({U"日本語の本を読む", U"橋を渡る"}, 1).save(path));
         },
         "recognition: beam decoding with the character model " + model},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.lay(model);
        std::string err;
        ASSERT_EQ(box.run({"--log-session"}, std::chrono::seconds(90), &err), 0) << err;
        EXPECT_NE(err.find(c.expected + "\n"), std::string::npos) << err;
    }

    // The engine says the same when it loads, with the last (whole) model in place.
    const pid_t app = box.start();
    EXPECT_TRUE(box.waitForLog("PaddleOCR: beam decoding with the character model " + model,
                               std::chrono::seconds(120)))
        << box.log();
    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

} // namespace
