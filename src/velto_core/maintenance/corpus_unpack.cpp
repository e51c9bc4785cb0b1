/*
 * Streams an archive into an emptied folder and turns each failure into a returned message.
 * unpackCorpus settles a byte limit and opens the reader with it; unpackMembers then walks the
 * members, vets their names and has copyMember write each file chunk by chunk. A yes from the
 * cancel callback travels up as an exception, as errors do, and each handler in unpackCorpus
 * removes the folder before it returns the text.
 */
#include "velto_core/maintenance/corpus_unpack.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "velto_core/importers/archive.h"
#include "velto_core/maintenance/file_safety.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/text/printable_text.h"

namespace DictManagement {

namespace fs = std::filesystem;
namespace Archive = Import::Archive;

namespace {

// Bounds both the memory a copy needs and the bytes written between two cancel checks.
constexpr std::size_t kChunk = 1 << 16;
// A published corpus is well under a gigabyte; anything that unpacks far beyond is refused
// before it fills the disk. The unpacking also leaves this much of the disk free.
constexpr std::uint64_t kMaxCorpusBytes = std::uint64_t{8} << 30;
constexpr std::uint64_t kKeepFree = std::uint64_t{256} << 20;

// Not derived from std::exception, so the general handler cannot take a cancel for a failure.
struct Cancelled {};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Copies the current member into path.
void copyMember(Archive::Reader& in, const fs::path& path, const std::function<bool()>& cancelled) {
    File out(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!out) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    // Reads errno when it is called, so call it straight after the failed write or close.
    auto writeFailed = [&] {
        return isNoRoomError(errno) ? noRoomMessage(path.string(), errno) : "cannot write " + path.string() + ": " + std::strerror(errno);
    };
    std::vector<char> buf(kChunk);
    while (true) {
        if (cancelled && cancelled()) throw Cancelled{};
        const std::size_t got = in.read(buf.data(), buf.size());
        // An empty member still leaves an empty file, since fopen has already created it.
        if (got == 0) break;
        if (std::fwrite(buf.data(), 1, got, out.get()) != got) throw std::runtime_error(writeFailed());
    }
    // Buffered bytes may reach the disk only at the close, so a full disk can first show here.
    // release() keeps the deleter from closing the file a second time.
    if (std::fclose(out.release()) != 0) throw std::runtime_error(writeFailed());
}

void unpackMembers(Archive::Reader& in, const fs::path& folder, const std::function<bool()>& cancelled) {
    Archive::Member member;
    while (in.next(member)) {
        if (!in.isTar()) {
            // A bare database: the whole stream.
            copyMember(in, folder / kCorpusMember, cancelled);
            continue;
        }
        // "././data/" becomes "data/" and then "data".
        std::string clean = member.name;
        while (clean.rfind("./", 0) == 0) clean.erase(0, 2);
        while (!clean.empty() && clean.back() == '/') clean.pop_back();
        // Such an entry is the target folder itself. A file whose name strips to nothing goes on
        // and is refused below as an empty name.
        if (member.kind == Archive::Kind::Folder && clean.empty()) continue; // "./"
        // Refused rather than skipped: a link "a" pointing elsewhere would carry a later member
        // "a/x" out of the folder.
        if (member.kind != Archive::Kind::File && member.kind != Archive::Kind::Folder)
            throw std::runtime_error("the corpus archive holds a link or special file \"" + ::Text::printable(member.name) + "\"");
        if (!safeMemberName(clean))
            throw std::runtime_error("the corpus archive names an unsafe member \"" + ::Text::printable(member.name) + "\"");
        if (member.kind == Archive::Kind::Folder) {
            fs::create_directories(folder / clean);
            continue;
        }
        const fs::path target = folder / clean;
        // An archive may name a file without listing its folder first. When a name comes twice,
        // the later file overwrites the earlier.
        fs::create_directories(target.parent_path());
        copyMember(in, target, cancelled);
    }
}

// How much the corpus may unpack to in folder: the fixed limit, or less when the disk has
// less room (keeping some free).
std::uint64_t unpackLimit(const fs::path& folder, bool& byDisk) {
    std::error_code ec;
    const fs::space_info space = fs::space(folder, ec);
    byDisk = false;
    if (ec) return kMaxCorpusBytes;
    // Must come before the subtraction, which would wrap to a huge unsigned number.
    if (space.available <= kKeepFree) {
        byDisk = true;
        return 0;
    }
    // With 1 GiB available the room is 768 MiB and byDisk is set; with 100 GiB the fixed 8 GiB
    // holds.
    const std::uint64_t room = space.available - kKeepFree;
    byDisk = room < kMaxCorpusBytes;
    return byDisk ? room : kMaxCorpusBytes;
}

// Reads the whole decompressed data, without keeping it; throws TooLarge past limit.
void requireWithin(const std::string& archive, std::uint64_t limit) {
    Archive::Reader whole(archive, Archive::Layout::Whole, limit);
    Archive::Member member;
    std::vector<char> buf(kChunk);
    // The bytes are dropped; the reads only drive the reader to its limit or to the end.
    while (whole.next(member))
        while (whole.read(buf.data(), buf.size()) > 0) {
        }
}

} // namespace

bool safeMemberName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
    // characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    // Compares whole components: "a..b/c" passes, "a/../b" is refused although it would stay
    // inside.
    for (const auto& part : fs::path(name))
        if (part == "..") return false;
    return true;
}

std::uint64_t fairUnpackedBytes(std::uint64_t archiveBytes) {
    // The 1 MiB floor gives small archives room: 10 KiB may unpack to 64 MiB, 100 MiB to 6400 MiB.
    return std::max<std::uint64_t>(archiveBytes, 1 << 20) * 64;
}

std::string unpackCorpus(const std::string& archive, const std::string& folder, const std::function<bool()>& cancelled,
                         std::uint64_t maxBytes) {
    VELTO_TIMED_SCOPE();
    std::error_code ec;
    const fs::path dir(folder);
    // Done before the disk is measured, so the room of the old files counts as free.
    fs::remove_all(dir, ec);
    bool byDisk = false;
    try {
        // The folder must exist before unpackLimit asks for its space; on an error that falls back
        // to the fixed limit.
        fs::create_directories(dir);
        std::uint64_t limit = unpackLimit(dir, byDisk);
        if (maxBytes > 0 && maxBytes < limit) {
            limit = maxBytes;
            // The caller's bound is now the tighter one, so exceeding it must not be reported as a
            // full disk.
            byDisk = false;
        }
        Archive::Reader in(archive, Archive::Layout::TarOrWhole, limit);
        unpackMembers(in, dir, cancelled);
        if (!fs::is_regular_file(dir / kCorpusMember, ec)) {
            // Zeros read as the end of an empty tar archive: a bomb of them is told by its size.
            requireWithin(archive, limit);
            throw std::runtime_error(std::string("the corpus archive holds no ") + kCorpusMember);
        }
        return {};
    } catch (const Cancelled&) {
        fs::remove_all(dir, ec);
        return "Download cancelled.";
    } catch (const Archive::TooLarge& e) {
        fs::remove_all(dir, ec);
        if (byDisk) return noRoomMessage((dir / kCorpusMember).string());
        return e.what();
    } catch (const std::exception& e) {
        fs::remove_all(dir, ec);
        return e.what();
    }
}

} // namespace DictManagement
