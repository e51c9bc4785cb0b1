/*
 * Runs downloads against a loopback HTTP server and checks both the returned message, which is
 * empty on success, and the files left behind. Bytes collect in a ".part" file beside the target,
 * and the target appears only when the download has succeeded. A cancelled or cut transfer keeps
 * its part for a later Range request, while a wrong checksum, an exceeded size bound or a file
 * size limit removes it. The handlers run on server threads, so the state they share with a test
 * is atomic or locked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "support/loopback_server.h"
#include "velto_core/maintenance/maintenance_helpers.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/settings/dictionary_settings.h"

namespace {

namespace fs = std::filesystem;

// Builds repeatable text whose pattern shifts by one letter every 13 bytes: index 0 gives 'a', 1
// gives 'h', and 13 gives (91 + 1) % 26 = 14, 'o'. It repeats only after 338 bytes, which does not
// divide the 64 KiB chunk, so a chunk written twice or at the wrong place changes the content.
std::string body(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

const std::string kBody = body(512 * 1024);
// The 512 KiB body is eight of these chunks.
constexpr size_t kChunk = 64 * 1024;

TEST(Download, CancelledDownloadKeepsItsPartAndResumesWithARange) {
    TestSupport::LoopbackServer server;
    std::atomic<bool> cancel{false};
    std::atomic<bool> clientGaveUp{false};
    std::atomic<int> serves{0};
    std::mutex rangesMtx;
    std::vector<std::string> ranges;
    // The first answer sends one chunk and then waits until the client has cancelled, so the
    // cut happens at a known place whatever the speed of the machine.
    server.server().Get("/big", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(rangesMtx);
            ranges.push_back(req.get_header_value("Range"));
        }
        // Decided once per request and captured by value below, so the resumed request is served
        // without the wait even though the counter has moved on.
        const bool first = serves++ == 0;
        res.set_content_provider(kBody.size(), "application/octet-stream",
                                 [&, first](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // The provider is called again with a growing offset, so the
                                     // first chunk goes out before this branch is reached. The
                                     // wait is capped at 5000 sleeps, so the server thread ends
                                     // even if the client never cancels, and returning false
                                     // breaks off the answer.
                                     if (first && offset >= kChunk) {
                                         for (int i = 0; i < 5000 && !clientGaveUp; ++i)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                         return false;
                                     }
                                     // The offset is a position in the whole body, also for a
                                     // Range request, so the same line serves a full and a resumed
                                     // download. Each call writes 64 KiB at most.
                                     sink.write(kBody.data() + offset, std::min(length, kChunk));
                                     return true;
                                 });
    });
    server.start();
    auto dir = TestMaintenance::tempDir("resume");
    auto target = (dir / "big.bin").string();
    auto cancelAfterFirstBytes = [&](int percent) {
        // One chunk of eight is about 12 percent, so the first chunk is enough to trigger this.
        // Both flags are set together: cancel stops the client, and clientGaveUp releases the
        // waiting provider.
        if (percent > 0) cancel = clientGaveUp = true;
    };
    EXPECT_EQ(Update::downloadFile(server.url("/big"), target, "", cancelAfterFirstBytes, &cancel), "Download cancelled.");
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(fs::exists(target + ".part"));
    const auto partial = fs::file_size(target + ".part");
    EXPECT_GT(partial, 0u);
    EXPECT_LT(partial, kBody.size());

    // The flag belongs to the caller and has to be cleared here, or the second call would see it
    // still set and be cancelled too.
    cancel = false;
    std::vector<int> percents;
    EXPECT_EQ(Update::downloadFile(server.url("/big"), target, TestMaintenance::sha256Of(kBody),
                                   [&](int p) { percents.push_back(p); }, &cancel),
              "");
    EXPECT_EQ(TestMaintenance::readFile(target), kBody);
    EXPECT_FALSE(fs::exists(target + ".part"));
    // The handler fills this vector from a server thread, so it is read under the same lock.
    std::lock_guard lock(rangesMtx);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    // The resume starts at the first missing byte: a part of 65536 bytes asks for "bytes=65536-".
    EXPECT_EQ(ranges[1], "bytes=" + std::to_string(partial) + "-");
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
}

TEST(Download, ConnectionCutOffMidwayResumesOnTheNextCall) {
    TestSupport::LoopbackServer server;
    std::atomic<int> serves{0};
    server.server().Get("/flaky", [&](const httplib::Request&, httplib::Response& res) {
        const bool first = serves++ == 0;
        res.set_content_provider(kBody.size(), "application/octet-stream",
                                 [first](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Half of the body is 262144 bytes, so four chunks arrive and
                                     // the connection then ends short of the announced 524288.
                                     if (first && offset >= kBody.size() / 2) return false; // the line drops
                                     sink.write(kBody.data() + offset, std::min(length, kChunk));
                                     return true;
                                 });
    });
    server.start();
    auto target = (TestMaintenance::tempDir("cutoff") / "f.bin").string();
    std::string first = Update::downloadFile(server.url("/flaky"), target, "", {}, nullptr);
    EXPECT_NE(first, "");
    // A dropped line must be reported as a failure of its own, not as a cancellation by the user.
    EXPECT_NE(first, "Download cancelled.");
    EXPECT_FALSE(fs::exists(target));
    // Read before the second call, which uses up the part. This overload of file_size throws if
    // the part is missing, which also fails the test.
    const auto partial = fs::file_size(target + ".part");
    EXPECT_GT(partial, 0u);
    EXPECT_EQ(Update::downloadFile(server.url("/flaky"), target, TestMaintenance::sha256Of(kBody), {}, nullptr), "");
    EXPECT_EQ(TestMaintenance::readFile(target), kBody);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Each log entry is the path, a space and the Range header, so a request without a range ends
    // in a space.
    EXPECT_EQ(requests[0], "/flaky ");
    EXPECT_EQ(requests[1], "/flaky bytes=" + std::to_string(partial) + "-");
}

// A server that sends no ranges (a streamed answer) cannot resume a ".part" left from an
// earlier try: the download starts over instead of failing for good.
TEST(Download, ServerWithoutRangesStartsThePartOver) {
    TestSupport::LoopbackServer server;
    server.server().Get("/stream", [](const httplib::Request&, httplib::Response& res) {
        // A chunked answer has no announced length. Eight calls send the body, and the ninth finds
        // the offset at its end and calls done, without which the answer would not finish.
        res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
            if (offset < kBody.size()) {
                sink.write(kBody.data() + offset, std::min(kBody.size() - offset, kChunk));
            } else {
                sink.done();
            }
            return true;
        });
    });
    server.start();
    auto target = (TestMaintenance::tempDir("noranges") / "f.bin").string();
    // The temporary stream closes at the end of this statement, so the stale bytes are on disk
    // before the download looks for a part.
    std::ofstream(target + ".part", std::ios::binary) << "left from an earlier try";
    EXPECT_EQ(Update::downloadFile(server.url("/stream"), target, TestMaintenance::sha256Of(kBody), {}, nullptr), "");
    EXPECT_EQ(TestMaintenance::readFile(target), kBody);
}

// A part with the wrong checksum is complete but useless. If it stayed, the next call would try to
// resume from bad bytes, so it has to go along with the error.
TEST(Download, ChecksumMismatchDeletesThePartAndSaysSo) {
    TestSupport::LoopbackServer server;
    server.server().Get("/file", [](const httplib::Request&, httplib::Response& res) { res.set_content(kBody, "text/plain"); });
    server.start();
    auto target = (TestMaintenance::tempDir("sha") / "f.bin").string();
    std::string wrong(64, '0');
    std::string err = Update::downloadFile(server.url("/file"), target, wrong, {}, nullptr);
    EXPECT_NE(err.find("SHA-256"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".part"));
}

TEST(Download, FileAddressesAndMissingFilesAndServerErrors) {
    TestSupport::LoopbackServer server;
    server.start();
    auto dir = TestMaintenance::tempDir("fileurl");
    auto source = (dir / "source.txt").string();
    std::ofstream(source, std::ios::binary) << kBody;
    auto target = (dir / "copy.txt").string();
    // A file address goes through the same function as HTTP and copies the source.
    EXPECT_EQ(Update::downloadFile(Settings::fileUrl(source), target, "", {}, nullptr), "");
    EXPECT_EQ(TestMaintenance::readFile(target), kBody);
    EXPECT_NE(Update::downloadFile(Settings::fileUrl((dir / "absent").string()), (dir / "x").string(), "", {}, nullptr), "");
    // No route is registered for this path, so the server answers 404. That must give an error and
    // must not leave the error page as the target.
    EXPECT_NE(Update::downloadFile(server.url("/nothing-here"), (dir / "y").string(), "", {}, nullptr), "");
    EXPECT_FALSE(fs::exists(dir / "y"));
}

TEST(Download, Sha256Checks) {
    auto dir = TestMaintenance::tempDir("verify");
    auto path = (dir / "abc.txt").string();
    std::ofstream(path, std::ios::binary) << "abc";
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = abc;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Hex digits match in either case. An empty sum counts as a mismatch here, and so does a file
    // that cannot be read.
    const std::vector<std::pair<std::string, bool>> cases = {{abc, true}, {upper, true}, {std::string(64, '0'), false}, {"", false}};
    for (const auto& [sum, expected] : cases) EXPECT_EQ(Update::verifyFileSha256(path, sum), expected) << sum;
    EXPECT_FALSE(Update::verifyFileSha256((dir / "absent").string(), abc));
}

// A relative name replaces the last segment of the manifest's address, so manifest.json gives way
// to corpus.db3.gz under /corpus/. A full address is returned as it is.
TEST(Download, RelativeManifestAddressesResolveAgainstTheManifest) {
    EXPECT_EQ(Update::resolveUrl("http://h/corpus/manifest.json", "corpus.db3.gz"), "http://h/corpus/corpus.db3.gz");
    EXPECT_EQ(Update::resolveUrl("http://h/corpus/manifest.json", "https://o/x.gz"), "https://o/x.gz");
}

// A server that never stops sending: the download ends at the bound its manifest, the
// server's announced size or the ceiling for its kind sets, and leaves no part behind.
TEST(Download, AnEndlessAnswerIsRefusedAtItsBound) {
    // Made before the server, so that they outlive its threads: an answer may still be
    // sending when the test ends.
    std::atomic<std::uint64_t> sent{0};
    const std::string block(kChunk, 'e');
    const auto endless = [&](size_t, httplib::DataSink& sink) {
        sent += block.size();
        // The result of write is passed on, so the provider stops once the client has closed the
        // connection.
        return sink.write(block.data(), block.size());
    };
    TestSupport::LoopbackServer server;
    server.server().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", endless);
    });
    // Announces a hundred megabytes where one is expected.
    server.server().Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(100u << 20, "application/octet-stream",
                                 [&](size_t, size_t, httplib::DataSink& sink) { return endless(0, sink); });
    });
    server.start();
    const auto dir = TestMaintenance::tempDir("endless");
    const struct {
        const char* path;
        Update::SizeBound bound;
        std::uint64_t allowed;
    } cases[] = {
        {"/endless", {1u << 20, 0}, Update::allowedBytes(1u << 20)},
        {"/endless", {0, 2u << 20}, 2u << 20},
        {"/announced", {1u << 20, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.bound.expected));
        sent = 0;
        const std::string target = (dir / "model.onnx").string();
        const std::string err = Update::downloadFile(server.url(c.path), target, "", {}, nullptr, c.bound);
        EXPECT_NE(err.find("is larger than the"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(target + ".part"));
        // The server sends ahead of what the client took; it stops once the client has gone.
        EXPECT_LT(sent.load(), c.allowed + (16u << 20));
    }
    // The margin is not a fixed share of the size: 16 MiB gets 1 MiB more, while 1000 bytes get 64
    // KiB more, so small files are not held to a tiny allowance.
    EXPECT_EQ(Update::allowedBytes(16u << 20), (16u << 20) + (1u << 20));
    EXPECT_EQ(Update::allowedBytes(1000), 1000u + 64 * 1024);
}

// A download outgrows the file size limit (ulimit -f): the failure names that limit, not the
// disk, and the part is gone.
TEST(Download, AFileSizeLimitIsNamedAndLeavesNoPart) {
    TestSupport::LoopbackServer server;
    server.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kBody, "application/octet-stream");
    });
    server.start();
    const auto dir = TestMaintenance::tempDir("full-disk");
    const std::string target = (dir / "ocr_char_model.bin").string();
    std::string err;
    {
        // A quarter of the body is 131072 bytes, so the write fails partway. The inner block keeps
        // the limit object alive for the download alone, and err is declared outside it so that
        // the message outlives the limit.
        const TestMaintenance::FileSizeLimit limit(kBody.size() / 4);
        err = Update::downloadFile(server.url("/big"), target, "", {}, nullptr);
    }
    EXPECT_NE(err.find("ocr_char_model.bin would grow past the file size limit of "), std::string::npos) << err;
    EXPECT_EQ(err.find("disk space"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".part"));
}

} // namespace
