#pragma once
// Downloads over http, https and file URLs through libcurl. A download grows in "<path>.part"
// beside its target and resumes from there; the target only appears once the whole file is
// in and, when a SHA-256 is given, has been checked against it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace Update {

// How large a download may grow. A file of known size (its manifest says) may exceed it by a
// small margin; otherwise the size the server announces counts, and without that the ceiling
// for files of the kind. Beyond the bound the download is refused and its ".part" deleted.
struct SizeBound {
    std::uint64_t expected = 0;                         // 0: not known
    std::uint64_t ceiling = std::uint64_t{2} << 30;     // when nothing else bounds it
};
// The most a file of expected bytes may bring: a sixteenth more, and at least 64 KiB more.
std::uint64_t allowedBytes(std::uint64_t expected);

// Fetches url into path. Returns an empty text when the file is in place (and verified),
// exactly "Download cancelled." when *cancel became true (the ".part" file stays for a
// resume), and otherwise an English description of the failure. A SHA-256 mismatch, a file
// beyond its bound and a full disk ("not enough disk space ...") delete the ".part" file.
// progress receives whole percentages (not called when the size is unknown).
std::string downloadFile(const std::string& url, const std::string& path, const std::string& sha256,
                         const std::function<void(int)>& progress, const std::atomic<bool>* cancel,
                         const SizeBound& bound = {});
// The same, asking abort (from the transfer's thread, many times a second, whether or not the
// size is known) whether to stop; an empty abort never stops.
std::string downloadFileWithAbort(const std::string& url, const std::string& path, const std::string& sha256,
                                  const std::function<void(int)>& progress, const std::function<bool()>& abort,
                                  const SizeBound& bound = {});
// True when the file at path has that SHA-256 (hex, either case).
bool verifyFileSha256(const std::string& path, const std::string& sha256);
// The lower-case hex SHA-256 of bytes in memory.
std::string sha256Hex(const std::string& data);
// The lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string fileSha256(const std::string& path);
// The most a manifest (fetchText) and a peer's reply (postJson) may hold.
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMaxReplyBytes = std::uint64_t{16} << 20;
// Fetches a small text (a manifest) into out; empty result on success, else the failure
// ("Download cancelled." when abort said so). It gives up after 60 s in any case.
std::string fetchText(const std::string& url, std::string& out, const std::function<bool()>& abort = {});
// Posts a JSON body to an http or https address and collects the reply into out. The whole
// exchange ends within timeoutMs; *cancel (when given) ends it early. Empty result on a 2xx
// reply; otherwise the failure, starting with "refused:" when nothing listens there,
// "timeout:" when the time ran out and "cancelled:" when it was cancelled.
std::string postJson(const std::string& url, const std::string& body, long timeoutMs, std::string& out,
                     const std::atomic<bool>* cancel = nullptr);
// The address relative to a base address (a manifest's own address), as a browser resolves it
// for plain relative paths; absolute addresses are returned unchanged.
std::string resolveUrl(const std::string& base, const std::string& ref);

// The download server of updates, models and published corpora: the setting "update.server",
// by default the local folder the setup script lays out.
std::string downloadServerBase();
std::string defaultModelsManifestUrl();  // <server>/update/models.json
std::string defaultCorpusManifestUrl();  // <server>/corpus/velto_corpus_manifest.json

// fetchText over https or a file address only, redirects to https only: for manifests that
// vouch for what is downloaded next.
std::string fetchTextSecure(const std::string& url, std::string& out, const std::function<bool()>& abort = {});

} // namespace Update
