#include "velto_core/importers/archive.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include "velto_core/settings/input_file.h"

namespace Import::Archive {

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kTarBlock = 512;

bool isTarFormat(archive* a) { return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR; }

} // namespace

struct Reader::State {
    archive* a = nullptr;
    std::string path;
    Layout layout = Layout::Whole;
    std::uint64_t limit = kMaxSourceBytes;
    std::uint64_t total = 0; // decompressed bytes handed out so far
    bool tar = false;
    bool inMember = false; // a header has been read: data may follow

    int fd = -1;

    ~State() {
        if (a) archive_read_free(a);
        if (fd >= 0) ::close(fd);
    }

    [[noreturn]] void fail() const {
        const char* text = archive_error_string(a);
        const std::string why = text ? text : "unreadable data";
        // libarchive says "Truncated ..." or "... end of file" when the data stops early, and
        // liblzma "No progress is possible" when an xz stream does.
        const bool cut = why.find("runcated") != std::string::npos || why.find("end of file") != std::string::npos ||
                         why.find("premature") != std::string::npos || why.find("No progress") != std::string::npos;
        throw std::runtime_error(path + (cut ? " is cut off or damaged (" : " is damaged (") + why + ")");
    }

    // A tar archive ends with zero blocks; one without them was cut where a member ends.
    // Called with the position before the end was read and the position after it.
    void requireClosingBlocks(la_int64_t before) const {
        if (archive_filter_bytes(a, 0) - before < static_cast<la_int64_t>(kTarBlock))
            throw std::runtime_error(path + " is cut off (no end-of-archive blocks)");
    }
};

Reader::Reader(const std::string& path, Layout layout, std::uint64_t limit) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.path = path;
    s.layout = layout;
    s.limit = limit;
    s.a = archive_read_new();
    if (!s.a) throw std::runtime_error("cannot read " + path + ": out of memory");
    // Only the compressions the sources and the corpus come in; none that runs an outside program.
    archive_read_support_filter_gzip(s.a);
    archive_read_support_filter_xz(s.a);
    if (layout != Layout::Whole) archive_read_support_format_tar(s.a);
    if (layout != Layout::Tar) {
        archive_read_support_format_raw(s.a);
        archive_read_support_format_empty(s.a);
    }
    // Only a regular file, opened without waiting: a FIFO or a device is no source.
    std::string why;
    s.fd = InputFile::openRegular(path, why);
    if (s.fd < 0) throw std::runtime_error("cannot open " + path + ": " + why);
    // Opening reads the start of the data already, so a damaged stream can fail here.
    if (archive_read_open_fd(s.a, s.fd, kChunk) != ARCHIVE_OK) s.fail();
}

Reader::~Reader() = default;

bool Reader::next(Member& member) {
    State& s = *m_state;
    // The rest of the previous member and its padding, so that the position below is where
    // the next header starts.
    if (s.inMember && archive_read_data_skip(s.a) < ARCHIVE_WARN) s.fail();
    const la_int64_t before = archive_filter_bytes(s.a, 0);
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(s.a, &entry);
    if (rc == ARCHIVE_EOF) {
        if (s.tar) s.requireClosingBlocks(before);
        s.inMember = false;
        return false;
    }
    if (rc < ARCHIVE_WARN) s.fail();
    s.inMember = true;
    s.tar = isTarFormat(s.a);
    const char* name = archive_entry_pathname(entry);
    member.name = name ? name : "";
    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) || type == AE_IFLNK) member.kind = Kind::Link;
    else if (type == AE_IFREG) member.kind = Kind::File;
    else if (type == AE_IFDIR) member.kind = Kind::Folder;
    else member.kind = Kind::Other;
    member.size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    return true;
}

std::size_t Reader::read(char* out, std::size_t size) {
    State& s = *m_state;
    const la_ssize_t got = archive_read_data(s.a, out, size);
    if (got < 0) s.fail();
    s.total += static_cast<std::uint64_t>(got);
    if (s.total > s.limit)
        throw TooLarge(s.path + " decompresses to more than " + std::to_string(s.limit >> 20) +
                                 " MB; it is refused as damaged (or a decompression bomb)");
    return static_cast<std::size_t>(got);
}

bool Reader::isTar() const { return m_state->tar; }

namespace {

std::string readMember(Reader& reader, const std::string& path = {}, std::uint64_t maxLineBytes = 0) {
    std::string out;
    std::vector<char> buf(kChunk);
    std::uint64_t lineBytes = 0;
    while (const std::size_t got = reader.read(buf.data(), buf.size())) {
        if (maxLineBytes > 0) {
            const char* end = buf.data() + got;
            const char* lastBreak = nullptr;
            for (const char* p = end; p != buf.data(); --p)
                if (p[-1] == '\n') {
                    lastBreak = p - 1;
                    break;
                }
            lineBytes = lastBreak ? static_cast<std::uint64_t>(end - lastBreak - 1) : lineBytes + got;
            if (lineBytes > maxLineBytes)
                throw TooLarge(path + " has a line longer than " + std::to_string(maxLineBytes >> 20) +
                               " MB; it is refused as damaged");
        }
        out.append(buf.data(), got);
    }
    return out;
}

} // namespace

std::string readDecompressed(const std::string& path, std::uint64_t maxLineBytes) {
    Reader reader(path, Layout::Whole);
    Member member;
    if (!reader.next(member)) return {};
    return readMember(reader, path, maxLineBytes);
}

bool holdsTar(const std::string& path) {
    Reader reader(path, Layout::TarOrWhole);
    Member member;
    return reader.next(member) && reader.isTar();
}

void eachTarFile(const std::string& path,
                 const std::function<void(const std::string& name, const std::string& content)>& fn) {
    Reader reader(path, Layout::Tar);
    Member member;
    while (reader.next(member))
        if (member.kind == Kind::File) fn(member.name, readMember(reader));
}

} // namespace Import::Archive
