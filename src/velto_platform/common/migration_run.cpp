/*
 * Carries out a migration plan file by file and keeps a JSON record of how each one ended. A file
 * is renamed when possible, otherwise copied, checked by digest and only then removed from the old
 * folder. One that cannot move becomes pending with a reason, and the others still go ahead. The
 * record is read at the start and written at the end, so a later run can finish what is left and
 * the completion is announced from the record's own flag.
 */
#include "velto_platform/common/migration.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace Velto::Platform::Migration {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// These names are written to the record as each entry's "role", so changing one changes the stored
// format.
const char* roleName(LocationRole role) {
    switch (role) {
    case LocationRole::Resources: return "Resources";
    case LocationRole::Config: return "Config";
    case LocationRole::Data: return "Data";
    case LocationRole::State: return "State";
    case LocationRole::Cache: return "Cache";
    case LocationRole::CrashDumps: return "CrashDumps";
    case LocationRole::Runtime: return "Runtime";
    }
    return "?";
}

// The digest of a file's bytes as 64 lower-case hex characters; nothing when it cannot be read.
std::optional<std::string> sha256(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // The owning pointer frees the context on every early return below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually falls short and sets the fail bit, yet its bytes still count. A
        // file of 100000 bytes is hashed as 65536 and then 34464.
        std::streamsize got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(got)) != 1) return std::nullopt;
    }
    // The loop also ends on a read error; only reaching the end of the file proves that the digest
    // covers all of it.
    if (in.bad() || !in.eof()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// A comparison that could not be made is its own answer: a file is removed only when its bytes
// are known to be at the other place too.
enum class Compare { Same, Different, Unknown };

// Sizes are compared first, which spares hashing both files when they differ. Any failure to get a
// size or a digest gives Unknown, never Same.
Compare sameContent(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    auto sizeA = fs::file_size(a, ea);
    auto sizeB = fs::file_size(b, eb);
    if (ea || eb) return Compare::Unknown;
    if (sizeA != sizeB) return Compare::Different;
    auto digestB = sha256(b);
    auto digestA = sha256(a);
    if (!digestA || !digestB) return Compare::Unknown;
    return *digestA == *digestB ? Compare::Same : Compare::Different;
}

bool present(const fs::path& p) {
    std::error_code ec;
    auto status = fs::status(p, ec);
    return !ec && fs::exists(status);
}

std::optional<std::string> removeOld(const fs::path& old) {
    std::error_code ec;
    if (fs::remove(old, ec) && !ec) return std::nullopt;
    // remove returns false without an error when there was nothing to remove; an error is filled
    // in so that the reason has a text.
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return "copied, but the old copy cannot be removed yet: " + ec.message();
}

// Empty when the file now lies at `to` and no longer at `old`; otherwise why not.
std::optional<std::string> moveOne(const fs::path& old, const fs::path& to) {
    std::error_code ec;
    fs::path folder = to.parent_path();
    fs::create_directories(folder, ec);
    if (ec) return "cannot make " + folder.string() + ": " + ec.message();
    std::error_code renameEc;
    // A rename cannot cross file systems; the copy below covers that and other failures. run calls
    // this only after finding nothing at the target, since a rename may replace an existing file.
    fs::rename(old, to, renameEc);
    if (!renameEc) return std::nullopt;

    // The copy grows under a ".part" name in the target's own folder, so a half-written file never
    // stands under the final name and the closing rename stays within one folder.
    fs::path part = to;
    part += ".part";
    std::error_code copyEc;
    fs::copy_file(old, part, fs::copy_options::overwrite_existing, copyEc);
    if (copyEc) {
        fs::remove(part, ec);
        return "cannot move (" + renameEc.message() + ") or copy it (" + copyEc.message() + ")";
    }
    switch (sameContent(old, part)) {
    case Compare::Same: break;
    case Compare::Different:
        fs::remove(part, ec);
        return std::string("its copy did not match the original");
    case Compare::Unknown:
        fs::remove(part, ec);
        return std::string("its copy could not be checked against the original");
    }
    std::error_code placeEc;
    fs::rename(part, to, placeEc);
    if (placeEc) {
        fs::remove(part, ec);
        return "cannot put the copy in place: " + placeEc.message();
    }
    // The old file goes last, once the checked copy is in place. If removal fails the file counts
    // as pending though both copies exist; a later run finds them the same and only tries the
    // removal again.
    return removeOld(old);
}

// Finds a free name beside the target: "config.yml.from-old-install" first, then
// "config.yml.from-old-install-2", "-3" and so on, so that files kept earlier are not overwritten.
fs::path keepName(const fs::path& to) {
    fs::path candidate = to;
    candidate += ".from-old-install";
    for (std::uint64_t n = 2; present(candidate); ++n) {
        candidate = to;
        candidate += ".from-old-install-" + std::to_string(n);
    }
    return candidate;
}

// Parses without exceptions. A missing, damaged or non-object record comes back as an empty
// object, which run takes as the sign to begin a new one.
json readRecord(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return json::object();
    json record = json::parse(in, nullptr, false, false);
    if (record.is_discarded() || !record.is_object()) return json::object();
    return record;
}

bool saveRecord(const fs::path& path, const json& record) {
    std::error_code ec;
    // The error is not looked at here, because opening the temporary file fails if the folder is
    // missing.
    fs::create_directories(path.parent_path(), ec);
    fs::path tmp = path;
    tmp += ".tmp";
    {
        // The stream closes at the end of this block, before the rename; Windows may refuse to
        // rename a file that is still open.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        // A path that is not valid UTF-8 must not stop the save.
        out << record.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
        out.flush();
        if (!out) return false;
    }
    // Replacing the record by rename keeps the earlier one whole if writing the new text failed.
    fs::rename(tmp, path, ec);
    return !ec;
}

std::string utcNow() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    return fmt::format("{:%FT%TZ}", fmt::gmtime(now));
}

// The record's entry for a file; a record of another shape than ours is mended, not trusted.
json& entryFor(json& record, const std::string& key) {
    json& files = record["files"];
    if (!files.is_array()) files = json::array();
    for (json& entry : files) {
        if (!entry.is_object()) continue;
        std::string path = entry.contains("path") && entry["path"].is_string() ? entry["path"].get<std::string>() : "";
        if (path == key) return entry;
    }
    files.push_back(json{{"path", key}});
    return files.back();
}

// Looks at the whole record, so files moved by earlier runs count too.
bool anyMoved(const json& record) {
    auto files = record.find("files");
    if (files == record.end() || !files->is_array()) return false;
    for (const json& entry : *files) {
        if (!entry.is_object()) continue;
        auto state = entry.find("state");
        if (state != entry.end() && state->is_string() && *state == "moved") return true;
    }
    return false;
}

} // namespace

// Because the destructor is declared by hand, Result gets no implicit move constructor; a return
// that is not elided copies its vectors.
Result::~Result() = default;

Result run(const Plan& plan, const fs::path& recordPath) {
    Result result;
    json record = readRecord(recordPath);
    // With nothing to move and no earlier record, no record is written. With a record present, an
    // empty plan still goes on, so that its state can become done.
    if (plan.items.empty() && record.empty()) return result;
    if (record.empty()) {
        record = json{{"version", 1},          {"from", plan.from.generic_string()}, {"started", utcNow()},
                      {"state", "pending"},    {"announced", false},                 {"files", json::array()}};
    }

    for (const Item& item : plan.items) {
        fs::path old = plan.from / item.path;
        std::string key = item.path.generic_string();
        const fs::path& to = item.to;
        std::uint64_t size = 0;
        std::string note = "moved";
        std::optional<std::string> reason;
        if (present(old)) {
            std::error_code ec;
            // Taken before the move, while the file is still at its old path. The largest 64-bit
            // value stands for a size that could not be read.
            size = fs::file_size(old, ec);
            if (ec) size = std::numeric_limits<std::uint64_t>::max();
            if (!present(to)) {
                reason = moveOne(old, to);
            } else {
                switch (sameContent(old, to)) {
                case Compare::Same: reason = removeOld(old); break;
                case Compare::Different: {
                    // The file already at the new place stays as it is, and the old one is moved
                    // beside it under a free name.
                    fs::path keep = keepName(to);
                    reason = moveOne(old, keep);
                    note = "kept beside it as " + keep.filename().string();
                    break;
                }
                case Compare::Unknown:
                    // Neither copy may go while their bytes cannot be compared.
                    reason = "it cannot be compared with the file already at its new place";
                    break;
                }
            }
        } else if (!present(to)) {
            // The planned file is at neither place, so it is not recorded and does not hold back
            // completion.
            continue;
        }

        json& entry = entryFor(record, key);
        entry["role"] = roleName(item.role);
        entry["size"] = size;
        std::string prefix = "Migration: " + plan.from.string() + " -> " + to.string() + ": " + key;
        if (reason) {
            entry["state"] = "pending";
            entry["reason"] = *reason;
            ++result.pending;
            result.pendingFiles.push_back(item.path);
            result.reasons.push_back(key + ": " + *reason);
            result.messages.push_back(prefix + " pending (" + *reason + ")");
        } else {
            entry["state"] = "moved";
            entry["reason"] = "";
            ++result.moved;
            result.messages.push_back(prefix + " " + note);
        }
    }

    result.done = result.pending == 0;
    record["state"] = result.done ? "done" : "pending";
    auto announced = record.find("announced");
    bool wasAnnounced = announced != record.end() && announced->is_boolean() && announced->get<bool>();
    // If a first run moves three files and leaves one pending, nothing is announced. The run that
    // completes the rest sets the flag, and later runs that read it stay quiet.
    if (result.done && anyMoved(record) && !wasAnnounced) {
        result.announce = true;
        record["announced"] = true;
    }
    // A failed save only adds a message; the moves are already made and the counts stand.
    if (!saveRecord(recordPath, record))
        result.messages.push_back("Migration: the record " + recordPath.string() + " could not be written");
    return result;
}

} // namespace Velto::Platform::Migration
