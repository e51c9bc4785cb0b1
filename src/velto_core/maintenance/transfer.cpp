/*
 * Moves data over libcurl: files to disk with resume and checksum, small texts into memory, and
 * JSON by POST. Each request fills a Transfer that onData and onProgress share with the function
 * that started it; the callbacks can only stop curl, so they note the reason there and the
 * function turns it into a message afterwards. Functions that return a message use "" for success.
 * Files grow under a ".part" name and get their real name only after the size and checksum tests,
 * so the final path is not touched by a failed transfer.
 */
#include "velto_core/maintenance/transfer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include <openssl/evp.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/maintenance/curl_library.h"
#include "velto_core/maintenance/file_safety.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/input_file.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/text/printable_text.h"

namespace Update {

namespace fs = std::filesystem;

namespace {


// State of a single request, living on the stack of the function that runs it. text selects the
// mode: when set, data goes to memory and file stays unused; when null, file must be open.
struct Transfer {
    std::FILE* file = nullptr;
    // Bytes the part held before this request. Size and percentage sums start from it, so it drops
    // to 0 when the part is emptied.
    curl_off_t resumedFrom = 0;
    // Set once the first data of a resumed request has been looked at, also when the part was
    // kept, so that the status is examined only once.
    bool restarted = false;
    // Needed only for files, where onData asks for status and length; text requests return before
    // that and leave it null.
    CURL* curl = nullptr;
    const std::function<void(int)>* progress = nullptr;
    const std::function<bool()>* abort = nullptr;
    // -1 lies outside the range of percentages, so 0 is reported too.
    int lastPercent = -1;
    std::string* text = nullptr; // fetchText: collect into memory
    // Files: the most the whole file may hold, and why a write was refused.
    std::uint64_t limit = 0;
    std::uint64_t written = 0;   // this request's bytes
    bool announcedChecked = false;
    bool overLimit = false;
    // errno of a failed write, kept because curl itself reports only a general write error.
    int writeError = 0;
};

// The server's announced size is checked once, as the first bytes arrive: a file announced
// beyond its bound is refused before anything is written.
bool withinBound(Transfer* t, size_t bytes) {
    if (!t->announcedChecked) {
        t->announcedChecked = true;
        // Stays -1 when the server names no length; then only the running sum below limits the
        // file. For a resumed request the length covers just the rest: 600 bytes held and 500
        // announced make 1100, which a limit of 1000 refuses.
        curl_off_t announced = -1;
        CurlLibrary::easyGetinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0 && static_cast<std::uint64_t>(t->resumedFrom) + static_cast<std::uint64_t>(announced) > t->limit)
            return false;
    }
    return static_cast<std::uint64_t>(t->resumedFrom) + t->written + bytes <= t->limit;
}

// Returning fewer bytes than were offered makes curl end the transfer with a write error. The
// caller therefore looks at overLimit and writeError before curl's own code.
size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t->text) {
        // A chunk that would cross the limit is dropped whole, so the text does not exceed it.
        if (t->text->size() + bytes > t->limit) {
            t->overLimit = true;
            return 0;
        }
        t->text->append(data, bytes);
        return bytes;
    }
    if (t->resumedFrom > 0 && !t->restarted) {
        // A server that ignores the range sends the whole file again: start the part over.
        long code = 0;
        CurlLibrary::easyGetinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
        // 200 means the whole file, 206 the requested rest. A file address has no status, so code
        // stays 0 and the part is kept.
        if (code == 200) {
            t->restarted = true;
            std::fflush(t->file);
            // The part was opened for appending: once it is cut to zero, the next write lands at
            // its start.
            if (ftruncate(fileno(t->file), 0) != 0) return 0;
            std::fseek(t->file, 0, SEEK_SET);
            t->resumedFrom = 0;
        }
        t->restarted = true;
    }
    if (!withinBound(t, bytes)) {
        t->overLimit = true;
        return 0;
    }
    // Cleared so that a short write with no cause given becomes EIO, not some older error.
    errno = 0;
    const size_t put = std::fwrite(data, 1, bytes, t->file);
    if (put != bytes) t->writeError = errno != 0 ? errno : EIO;
    t->written += put;
    return put;
}

// A non-zero return makes curl stop with CURLE_ABORTED_BY_CALLBACK. Both pointers and the
// functions behind them may be empty, hence the double tests.
int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->abort && *t->abort && (*t->abort)()) return 1;
    if (t->progress && *t->progress && total > 0) {
        // curl counts only this request. With 300 bytes resumed, 200 received and 700 to come in
        // total, it is 500 * 100 / 1000 = 50. total is 0 while the size is unknown, which the test
        // above leaves out.
        int percent = static_cast<int>((t->resumedFrom + now) * 100 / (t->resumedFrom + total));
        if (percent != t->lastPercent) {
            t->lastPercent = percent;
            (*t->progress)(percent);
        }
    }
    return 0;
}

// Why the local file a file:// address names cannot be read without waiting ("" when it can,
// and for other addresses): a FIFO or a device there would hold the transfer in open().
std::string localFileProblem(const std::string& url) {
    if (url.size() < 7 || strncasecmp(url.c_str(), "file://", 7) != 0) return {};
    std::string path;
    for (std::size_t i = 7; i < url.size(); ++i) {
        // Percent escapes are decoded as curl decodes them, so the file tested is the one it will
        // open: "%20" becomes a space. A '%' without two hex digits after it stays as it is.
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            path += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += url[i];
        }
    }
    // Removes the 9 letters of the host name and keeps the slash that begins the path.
    if (path.rfind("localhost/", 0) == 0) path.erase(0, 9);
    // A missing file is left to the transfer, which names it as before.
    std::string why;
    // A refusal that sets no errno must not be mistaken for an older ENOENT, which would be passed
    // over in silence.
    errno = 0;
    const int fd = InputFile::openRegular(path, why);
    if (fd < 0) return errno == ENOENT ? std::string() : "Cannot read " + ::Text::printable(url) + ": " + why + ".";
    ::close(fd);
    return {};
}

// Settings for the fetches that follow redirects; postJson sets its own. fetchInto may narrow the
// protocols afterwards, since a later value replaces an earlier one.
void commonOptions(CURL* curl, const std::string& url) {
    CurlLibrary::easySetopt(curl, CURLOPT_URL, url.c_str());
    // Outside addresses may redirect, but only to web addresses, never to local files.
    CurlLibrary::easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
    CurlLibrary::easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    CurlLibrary::easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    CurlLibrary::easySetopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Without this an HTTP error page would be stored as if it were the requested file.
    CurlLibrary::easySetopt(curl, CURLOPT_FAILONERROR, 1L);
    CurlLibrary::easySetopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Less than 1 byte per second over 60 seconds counts as stalled. This ends a dead connection
    // without capping the total time, so a large file on a slow line can still finish.
    CurlLibrary::easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    CurlLibrary::easySetopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // Keeps curl from using signals for its timeouts, which do not mix with threads.
    CurlLibrary::easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    CurlLibrary::easySetopt(curl, CURLOPT_USERAGENT, "Veltoscope");
}

std::string hexOf(const unsigned char* digest, unsigned len) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // High four bits first, then the low four: byte 0x3f becomes "3f".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// Reads in pieces of 64 KB, so the file's size does not matter for memory. An empty result means
// the file could not be opened.
std::string fileSha256(const std::string& path) {
    VELTO_TIMED_SCOPE();
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The last read usually falls short and ends the stream, yet its bytes still count, so
        // gcount decides and not the stream's state.
        if (in.gcount() > 0) EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    EVP_MD_CTX_free(ctx);
    return hexOf(digest, len);
}

std::string sha256Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
    return hexOf(digest, len);
}

// An empty checksum fails here and does not mean "nothing to check"; callers for whom it is
// optional test for that first. Upper-case digits in it are accepted.
bool verifyFileSha256(const std::string& path, const std::string& sha256) {
    if (sha256.empty()) return false;
    std::string actual = fileSha256(path);
    return !actual.empty() && actual == lower(sha256);
}

// Leaves room for a size that is slightly out of date: a sixteenth more, but at least 64 KB. 16 MB
// allows 17 MB; 100 KB allows 164 KB, because a sixteenth would be only 6.25 KB.
std::uint64_t allowedBytes(std::uint64_t expected) {
    return expected + std::max<std::uint64_t>(expected / 16, 64 * 1024);
}

// Without a cancel flag abort stays an empty function, which onProgress skips.
std::string downloadFile(const std::string& url, const std::string& path, const std::string& sha256,
                         const std::function<void(int)>& progress, const std::atomic<bool>* cancel,
                         const SizeBound& bound) {
    std::function<bool()> abort;
    if (cancel) abort = [cancel] { return cancel->load(); };
    return downloadFileWithAbort(url, path, sha256, progress, abort, bound);
}

// Runs up to two attempts, the second only when the server would not continue a part. A cancelled
// or broken transfer keeps its ".part" so that the next call can resume it; a part that is too
// large, ran out of room or fails its checksum is deleted. The handle and the file are closed
// before any result is judged, so the returns below them leak nothing.
std::string downloadFileWithAbort(const std::string& url, const std::string& path, const std::string& sha256,
                                  const std::function<void(int)>& progress, const std::function<bool()>& abort,
                                  const SizeBound& bound) {
    VELTO_TIMED_SCOPE();
    if (std::string problem = localFileProblem(url); !problem.empty()) return problem;
    std::string why;
    if (CurlLibrary::calls(&why) == nullptr) return why + ".";
    const std::string part = path + ".part";
    std::error_code ec;
    if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path(), ec);
    for (int attempt = 0; attempt < 2; ++attempt) {
        curl_off_t have = fs::exists(part, ec) ? static_cast<curl_off_t>(fs::file_size(part, ec)) : 0;
        // A known size gives the tighter bound; the ceiling serves when expected is 0.
        const std::uint64_t limit = bound.expected > 0 ? allowedBytes(bound.expected) : bound.ceiling;
        // A part beyond the bound is no start for a resume.
        if (have > 0 && static_cast<std::uint64_t>(have) > limit) {
            fs::remove(part, ec);
            have = 0;
        }
        Transfer t;
        // "ab" continues after the bytes already there, "wb" starts empty. The choice must agree
        // with the resume offset given to curl below.
        t.file = std::fopen(part.c_str(), have > 0 ? "ab" : "wb");
        if (!t.file) return "Cannot write " + part + ".";
        CURL* curl = CurlLibrary::easyInit();
        if (!curl) {
            std::fclose(t.file);
            return "The download could not start.";
        }
        t.curl = curl;
        t.resumedFrom = have;
        t.progress = &progress;
        t.abort = &abort;
        t.limit = limit;
        commonOptions(curl, url);
        CurlLibrary::easySetopt(curl, CURLOPT_WRITEFUNCTION, onData);
        CurlLibrary::easySetopt(curl, CURLOPT_WRITEDATA, &t);
        CurlLibrary::easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        CurlLibrary::easySetopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        CurlLibrary::easySetopt(curl, CURLOPT_XFERINFODATA, &t);
        if (have > 0) CurlLibrary::easySetopt(curl, CURLOPT_RESUME_FROM_LARGE, have);
        CURLcode rc = CurlLibrary::easyPerform(curl);
        long code = 0;
        CurlLibrary::easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        CurlLibrary::easyCleanup(curl);
        errno = 0;
        // Buffered bytes may reach the disk only now, so a full disk can show up here even after
        // curl reported success. An error noted earlier is kept, being the first cause.
        const bool writeFailed = std::fclose(t.file) != 0;
        if (writeFailed && t.writeError == 0) t.writeError = errno != 0 ? errno : EIO;
        if (rc == CURLE_ABORTED_BY_CALLBACK) return "Download cancelled.";
        if (t.overLimit) {
            // Resuming would only run into the same limit again.
            fs::remove(part, ec);
            BT_WARN("Update: {} sent more than the {} bytes allowed; refused\n", url, t.limit);
            return "The download of " + url + " is larger than the " + std::to_string(t.limit) +
                   " bytes it may have; it was refused and the partial file deleted.";
        }
        if (DictManagement::isNoRoomError(t.writeError)) {
            // Deleting the part also gives back the space it took.
            fs::remove(part, ec);
            BT_WARN("Update: download of {} stopped: {}\n", url, std::strerror(t.writeError));
            return "Download of " + url + " failed: " + DictManagement::noRoomMessage(path, t.writeError) + ".";
        }
        if (t.writeError != 0) return "Cannot write " + part + ": " + std::strerror(t.writeError) + ".";
        // A server that cannot send the rest (no ranges, or nothing past the end).
        if (have > 0 && (code == 416 || rc == CURLE_BAD_DOWNLOAD_RESUME || rc == CURLE_RANGE_ERROR)) {
            // The part may already hold the whole file; otherwise start over once.
            if (!sha256.empty() && verifyFileSha256(part, sha256)) break;
            // With no checksum to compare, status 416 is taken to mean that nothing lies beyond
            // the part, and the part goes on to the rename.
            if (sha256.empty() && code == 416) break;
            fs::remove(part, ec);
            // The part is gone, so the second attempt starts from 0 and does not enter this branch
            // again.
            continue;
        }
        if (rc != CURLE_OK) {
            BT_WARN("Update: download of {} failed: {}\n", url, CurlLibrary::easyStrerror(rc));
            return std::string("Download of ") + url + " failed: " + CurlLibrary::easyStrerror(rc) + ".";
        }
        break;
    }
    // Covers resumed files from their first byte, so an old part joined to a newer file is caught.
    // Deleting it makes the next call fetch everything afresh instead of resuming the same bad
    // start.
    if (!sha256.empty() && !verifyFileSha256(part, sha256)) {
        std::string actual = fileSha256(part);
        fs::remove(part, ec);
        return "The download of " + url + " is damaged (SHA-256 " + actual + ", expected " + lower(sha256) +
               "); the partial file was deleted.";
    }
    // Part and target share a folder, so the rename replaces an existing file in one step.
    fs::rename(part, path, ec);
    if (ec) return "Cannot move the download into " + path + ": " + ec.message() + ".";
    return {};
}

namespace {

// One small text into memory; with tlsOnly neither the address nor a redirect may leave TLS
// (a file address is local).
std::string fetchInto(const std::string& url, std::string& out, const std::function<bool()>& abort, bool tlsOnly) {
    VELTO_TIMED_SCOPE();
    // Cleared before any check, so old content does not pass for a reply. After a failure out may
    // still hold the beginning of the text.
    out.clear();
    if (std::string problem = localFileProblem(url); !problem.empty()) return problem;
    std::string why;
    if (CurlLibrary::calls(&why) == nullptr) return why + ".";
    CURL* curl = CurlLibrary::easyInit();
    if (!curl) return "The download could not start.";
    Transfer t;
    t.text = &out;
    t.limit = kMaxManifestBytes;
    t.abort = &abort;
    commonOptions(curl, url);
    if (tlsOnly) {
        // Must follow commonOptions, whose wider lists it replaces.
        CurlLibrary::easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https,file");
        CurlLibrary::easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    }
    CurlLibrary::easySetopt(curl, CURLOPT_WRITEFUNCTION, onData);
    CurlLibrary::easySetopt(curl, CURLOPT_WRITEDATA, &t);
    CurlLibrary::easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    CurlLibrary::easySetopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    CurlLibrary::easySetopt(curl, CURLOPT_XFERINFODATA, &t);
    // Caps the whole request, unlike the stall test for files, because a small text should arrive
    // quickly.
    CurlLibrary::easySetopt(curl, CURLOPT_TIMEOUT, 60L);
    CURLcode rc = CurlLibrary::easyPerform(curl);
    CurlLibrary::easyCleanup(curl);
    if (rc == CURLE_ABORTED_BY_CALLBACK) return "Download cancelled.";
    if (t.overLimit)
        return "Cannot read " + ::Text::printable(url) + ": it is larger than " + std::to_string(kMaxManifestBytes >> 20) +
               " MB, far more than a manifest holds.";
    if (rc != CURLE_OK) return "Cannot read " + ::Text::printable(url) + ": " + CurlLibrary::easyStrerror(rc) + ".";
    return {};
}

} // namespace

std::string fetchText(const std::string& url, std::string& out, const std::function<bool()>& abort) {
    return fetchInto(url, out, abort, false);
}

// Does not set CURLOPT_FAILONERROR, so the body of an error reply still lands in out while the
// status is reported as a failure. Refusal, timeout and cancellation each begin with a word of
// their own, which tells them apart from the other messages.
std::string postJson(const std::string& url, const std::string& body, long timeoutMs, std::string& out,
                     const std::atomic<bool>* cancel) {
    out.clear();
    std::string why;
    if (CurlLibrary::calls(&why) == nullptr) return why + ".";
    CURL* curl = CurlLibrary::easyInit();
    if (!curl) return "The request could not start.";
    Transfer t;
    t.text = &out;
    t.limit = kMaxReplyBytes;
    // Must live until easyPerform returns, since the Transfer keeps only its address.
    const std::function<bool()> cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    t.abort = &cancelled;
    CurlLibrary::easySetopt(curl, CURLOPT_URL, url.c_str());
    // A peer on the desktop: plain web addresses only, no redirects anywhere else.
    CurlLibrary::easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    CurlLibrary::easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    CurlLibrary::easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    CurlLibrary::easySetopt(curl, CURLOPT_USERAGENT, "Veltoscope");
    CurlLibrary::easySetopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Connecting gets at most 5 seconds and no more than the whole request: 2000 stays 2000, 30000
    // becomes 5000.
    CurlLibrary::easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, 5000L));
    CurlLibrary::easySetopt(curl, CURLOPT_POST, 1L);
    // curl keeps this pointer without copying, so body must stay unchanged during the request. The
    // explicit size lets it contain zero bytes.
    CurlLibrary::easySetopt(curl, CURLOPT_POSTFIELDS, body.data());
    CurlLibrary::easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_slist* headers = CurlLibrary::slistAppend(nullptr, "Content-Type: application/json");
    CurlLibrary::easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    CurlLibrary::easySetopt(curl, CURLOPT_WRITEFUNCTION, onData);
    CurlLibrary::easySetopt(curl, CURLOPT_WRITEDATA, &t);
    CurlLibrary::easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    CurlLibrary::easySetopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    CurlLibrary::easySetopt(curl, CURLOPT_XFERINFODATA, &t);
    const CURLcode rc = CurlLibrary::easyPerform(curl);
    long code = 0;
    CurlLibrary::easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    CurlLibrary::easyCleanup(curl);
    // curl uses the list without taking it over, so it is freed here, after the handle that refers
    // to it.
    CurlLibrary::slistFreeAll(headers);
    if (rc == CURLE_COULDNT_CONNECT) return std::string("refused: nothing answers at ") + url + ".";
    if (rc == CURLE_OPERATION_TIMEDOUT) return std::string("timeout: ") + url + " did not answer in time.";
    if (rc == CURLE_ABORTED_BY_CALLBACK) return "cancelled: the request was cancelled.";
    if (rc != CURLE_OK) return std::string("Cannot reach ") + url + ": " + CurlLibrary::easyStrerror(rc) + ".";
    if (code < 200 || code > 299) return url + " answered with HTTP status " + std::to_string(code) + ".";
    return {};
}

// A ref with "://" is complete and returned as is; otherwise it replaces what follows the last
// slash of base: "set/list.json" and "det.onnx" give "set/det.onnx". A base without a slash leaves
// ref unchanged.
std::string resolveUrl(const std::string& base, const std::string& ref) {
    if (ref.find("://") != std::string::npos) return ref;
    size_t slash = base.find_last_of('/');
    if (slash == std::string::npos) return ref;
    return base.substr(0, slash + 1) + ref;
}

// Final slashes are removed because the manifest paths appended to the result begin with one.
// Without a setting, a "server" folder under the dependencies folder is used.
std::string downloadServerBase() {
    std::string base = Settings::SettingsManager::get().getString(
        "update.server", Settings::fileUrl((fs::path(Settings::depsDir()) / "server").string()));
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string defaultModelsManifestUrl() { return downloadServerBase() + "/update/models.json"; }

std::string defaultCorpusManifestUrl() { return downloadServerBase() + "/corpus/velto_corpus_manifest.json"; }

// A plain http address is refused by curl itself and comes back as an ordinary "Cannot read"
// message.
std::string fetchTextSecure(const std::string& url, std::string& out, const std::function<bool()>& abort) {
    return fetchInto(url, out, abort, true);
}

} // namespace Update
