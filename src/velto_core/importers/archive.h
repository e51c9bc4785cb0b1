#pragma once
// Reading the compressed and packed files of the dictionaries and the published corpus through
// libarchive: gzip or xz data (or plain bytes), holding a tar archive or a single file. Every
// reader throws std::runtime_error with the file's name when the data is cut off or damaged,
// so a broken download fails its import instead of importing half a dictionary; data that
// decompresses beyond its limit (a decompression bomb) is refused the same way.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Import::Archive {

// A dictionary source, decompressed, is held in memory whole: it may not grow beyond this.
inline constexpr std::uint64_t kMaxSourceBytes = std::uint64_t{1} << 30;

// Thrown when the data decompresses beyond the reader's limit.
struct TooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Layout {
    Whole,     // the decompressed data as one member, whatever it holds
    Tar,       // a tar archive, member by member
    TarOrWhole // a tar archive when it is one, else the whole data as one member
};

enum class Kind { File, Folder, Link, Other };

struct Member {
    std::string name;
    Kind kind = Kind::Other;
    std::int64_t size = 0; // as the header says; -1 when unknown (whole data)
};

class Reader {
public:
    // limit bounds the decompressed bytes read through it, over all members.
    Reader(const std::string& path, Layout layout, std::uint64_t limit = kMaxSourceBytes);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next member; false at the end of the archive.
    bool next(Member& member);
    // Up to size bytes of the current member; 0 at its end.
    std::size_t read(char* out, std::size_t size);
    // Whether the data is a tar archive (known once next() has been called).
    bool isTar() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A line of a line-based source (a dictionary's text, a table) is never longer than this: a
// longer one is damage, refused before it takes much memory.
inline constexpr std::uint64_t kMaxLineBytes = std::uint64_t{16} << 20;

// The whole file, gzip or xz data decompressed; anything else is returned as it is. With
// maxLineBytes, a line longer than that throws TooLarge as soon as it is read that far.
std::string readDecompressed(const std::string& path, std::uint64_t maxLineBytes = 0);
// Whether the file, decompressed, is a tar archive.
bool holdsTar(const std::string& path);
// Calls fn for every regular file of the tar archive at path (compressed or not); an archive
// without its closing zero blocks is cut off and throws.
void eachTarFile(const std::string& path,
                 const std::function<void(const std::string& name, const std::string& content)>& fn);

} // namespace Import::Archive
