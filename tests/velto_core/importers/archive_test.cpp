#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <zlib.h>

#include "support/temp_dirs.h"
#include "velto_core/importers/archive.h"
#include "velto_core/importers/bad_lines.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"

namespace {

namespace fs = std::filesystem;
namespace Archive = Import::Archive;

std::string writeFile(const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
    return path.string();
}

std::string writeGzip(const fs::path& path, const std::string& data) {
    gzFile gz = gzopen(path.c_str(), "wb9");
    gzwrite(gz, data.data(), static_cast<unsigned>(data.size()));
    gzclose(gz);
    return path.string();
}

// Data that decompresses far beyond what the reader allows is refused as it is read, never
// held whole: a gzip of zeros (a decompression bomb in small) and a plain file alike.
TEST(ArchiveReader, DataBeyondTheLimitIsRefusedWhileReading) {
    const fs::path dir = TestSupport::tempDir("archive-limit");
    const std::string zeros(4 << 20, '\0');
    const struct {
        const char* why;
        std::string path;
    } cases[] = {
        {"gzip bomb", writeGzip(dir / "bomb.gz", zeros)},
        {"plain file", writeFile(dir / "plain.bin", zeros)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_LT(fs::file_size(c.path), zeros.size() + 1);
        Archive::Reader reader(c.path, Archive::Layout::Whole, 1 << 20);
        Archive::Member member;
        ASSERT_TRUE(reader.next(member));
        std::vector<char> buf(1 << 16);
        std::uint64_t read = 0;
        try {
            while (const std::size_t got = reader.read(buf.data(), buf.size())) read += got;
            ADD_FAILURE() << "read " << read << " bytes past the limit";
        } catch (const Archive::TooLarge& e) {
            EXPECT_NE(std::string(e.what()).find("decompresses to more than 1 MB"), std::string::npos) << e.what();
            EXPECT_LE(read, std::uint64_t{1} << 20);
        }
    }
    // Within the limit the whole data comes through.
    EXPECT_EQ(Archive::readDecompressed(cases[0].path), zeros);
    EXPECT_FALSE(Archive::holdsTar(cases[0].path));
}

// A Tatoeba line of megabytes is damage: it is skipped and counted as a bad line, never split
// or analysed whole, and the good pairs around it are imported.
TEST(TatoebaImport, AnOverlongLineIsSkippedAsDamaged) {
    const fs::path dir = TestSupport::tempDir("tatoeba-long");
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "eng\tjpn\tSentence " + std::to_string(i) + ".\t\xe6\x96\x87" + std::to_string(i) + "\xe3\x80\x82\n";
    text += "eng\tjpn\tLong.\t" + std::string(2 << 20, 'a') + "\n";
    text += "eng\tjpn\tLast.\t\xe7\xb5\x82\xe3\x82\x8f\xe3\x82\x8a\xe3\x80\x82\n";
    const std::string tsv = writeFile(dir / "pairs.tsv", text);
    SQLite::Database db((dir / "corpus.db3").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    Search::Schema::ensureMeta(db);
    Import::BadLines::take();
    EXPECT_EQ(Import::importTatoeba(db, tsv, ""), 201);
    EXPECT_EQ(Import::BadLines::take().count, 1u);
}

// A line-based source holding one line of many megabytes is refused as soon as the line has
// grown past the limit, not after the whole file was read into memory.
TEST(ArchiveReader, AnOverlongLineRefusesALineBasedSourceEarly) {
    const fs::path dir = TestSupport::tempDir("archive-line");
    const std::string line(Archive::kMaxLineBytes + (1 << 20), 'x');
    const std::string plain = writeFile(dir / "one-line.txt", "head\n" + line + "\ntail\n");
    const std::string packed = writeGzip(dir / "one-line.txt.gz", "head\n" + line);
    for (const std::string& path : {plain, packed}) {
        try {
            Archive::readDecompressed(path, Archive::kMaxLineBytes);
            ADD_FAILURE() << path << " was read whole";
        } catch (const Archive::TooLarge& e) {
            EXPECT_NE(std::string(e.what()).find("has a line longer than 16 MB"), std::string::npos) << e.what();
        }
    }
    // Lines up to the limit, however many, are read; without a line limit the file is read whole.
    std::string lines;
    for (int i = 0; i < 3; ++i) lines += std::string(Archive::kMaxLineBytes / 2, 'y') + "\n";
    const std::string many = writeFile(dir / "lines.txt", lines);
    EXPECT_EQ(Archive::readDecompressed(many, Archive::kMaxLineBytes).size(), lines.size());
    EXPECT_EQ(Archive::readDecompressed(plain).size(), line.size() + 11);
}

} // namespace
