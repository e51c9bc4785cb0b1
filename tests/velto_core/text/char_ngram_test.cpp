#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "support/file_calls.h"
#include "velto_core/text/char_ngram.h"

namespace {

namespace fs = std::filesystem;
using TextModel::CharNgram;

fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / ("velto_ngram_" + std::to_string(::getpid()) + "_" + name);
}

TEST(CharNgram, SeenSequencesAreLikelierThanUnseenOnes) {
    const CharNgram model = CharNgram::build({U"新しい本", U"新しい車", U"美しい花", U"カメラ", U"力が強い"}, 1);
    ASSERT_FALSE(model.empty());
    EXPECT_GT(model.logProb(U'新', U'し', U'い'), model.logProb(U'新', U'し', U'し'));
    // Katakana カ starts a word before メ; the kanji 力 before が.
    EXPECT_GT(model.logProb(CharNgram::kStart, U'カ', U'メ'), model.logProb(CharNgram::kStart, U'力', U'メ'));
    EXPECT_GT(model.logProb(CharNgram::kStart, U'力', U'が'), model.logProb(CharNgram::kStart, U'カ', U'が'));
    // Every character, seen or not, keeps a probability: nothing is ruled out.
    EXPECT_GT(model.logProb(U'x', U'y', U'z'), -20.0f);
    EXPECT_LT(model.logProb(U'x', U'y', U'z'), model.logProb(U'x', U'y', U'い'));
}

TEST(CharNgram, RareTriplesAreLeftOutButPairsRemain) {
    const CharNgram all = CharNgram::build({U"あいう"}, 1);
    const CharNgram pruned = CharNgram::build({U"あいう"}, 2);
    EXPECT_GT(all.logProb(U'あ', U'い', U'う'), pruned.logProb(U'あ', U'い', U'う'));
    EXPECT_GT(pruned.logProb(U'あ', U'い', U'う'), pruned.logProb(U'あ', U'い', U'え'));
}

TEST(CharNgram, SavedAndLoadedModelsScoreAlike) {
    const CharNgram model = CharNgram::build({U"新しい本", U"コーヒー", U"新しい車"}, 1);
    const fs::path path = scratch("model.bin");
    ASSERT_TRUE(model.save(path.string()));
    EXPECT_FALSE(fs::exists(path.string() + ".part"));
    CharNgram loaded;
    ASSERT_TRUE(loaded.load(path.string()));
    for (const auto& [a, b, c] : {std::tuple{U'新', U'し', U'い'}, std::tuple{U'コ', U'ー', U'ヒ'},
                                  std::tuple{CharNgram::kStart, CharNgram::kStart, U'新'}, std::tuple{U'x', U'y', U'z'}}) {
        EXPECT_FLOAT_EQ(loaded.logProb(a, b, c), model.logProb(a, b, c));
    }
    fs::remove(path);
}

TEST(CharNgram, MissingOrDamagedFilesLoadAsEmpty) {
    CharNgram model = CharNgram::build({U"新しい"}, 1);
    EXPECT_FALSE(model.load(scratch("missing.bin").string()));
    EXPECT_TRUE(model.empty());

    const CharNgram good = CharNgram::build({U"新しい本", U"新しい車"}, 1);
    const fs::path path = scratch("damaged.bin");
    ASSERT_TRUE(good.save(path.string()));
    const auto size = fs::file_size(path);
    for (const auto cut : {std::uintmax_t{3}, size / 2, size - 1}) {
        fs::resize_file(path, cut);
        CharNgram loaded;
        EXPECT_FALSE(loaded.load(path.string())) << cut;
        EXPECT_TRUE(loaded.empty());
        ASSERT_TRUE(good.save(path.string()));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a model at all";
    CharNgram other;
    EXPECT_FALSE(other.load(path.string()));
    fs::remove(path);
}

// The model reaches the disk before the rename that puts it in place, so that a crash or a
// power cut right after never leaves an empty model; a save that cannot write leaves no part.
TEST(CharNgram, SavedToDiskBeforeItIsRenamedIntoPlace) {
    const CharNgram model = CharNgram::build({U"新しい本", U"新しい車"}, 1);
    const fs::path path = scratch("synced.bin");
    TestSupport::FileCalls::take();
    ASSERT_TRUE(model.save(path.string()));
    const auto calls = TestSupport::FileCalls::take();
    const std::string part = path.string() + ".part";
    const auto synced = std::find(calls.begin(), calls.end(), "fsync " + part);
    const auto renamed = std::find(calls.begin(), calls.end(), "rename " + part + " " + path.string());
    ASSERT_NE(renamed, calls.end());
    EXPECT_LT(synced, renamed) << "not flushed before the rename";
    fs::remove(path);
    EXPECT_FALSE(model.save((scratch("missing") / "model.bin").string()));
}

// A disk that fills while the model is written: the save fails and leaves no part behind
// (a 0-byte ocr_char_model.bin.part stayed).
TEST(CharNgram, ASaveThatFindsNoRoomLeavesNoPart) {
    const CharNgram model = CharNgram::build({U"新しい本", U"新しい車", U"美しい花", U"カメラ", U"力が強い"}, 1);
    const fs::path path = scratch("full.bin");
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 16;   // a write past it fails with EFBIG, as one to a full disk with ENOSPC
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const bool saved = model.save(path.string());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path.string() + ".part"));
}

} // namespace
