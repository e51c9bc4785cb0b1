#include "velto_core/maintenance/corpus_unpack.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include <lzma.h>
#include <zlib.h>

#include "velto_core/metrics/metrics.h"

namespace DictManagement {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kChunk = 1 << 16;

struct Cancelled {};

// A decompressing reader over a file: gzip (concatenated members too), xz, or plain bytes.
class Stream {
public:
    explicit Stream(const std::string& path) : m_path(path) {
        m_file = std::fopen(path.c_str(), "rb");
        if (!m_file) throw std::runtime_error("cannot open " + path);
        m_in.resize(kChunk);
        fill();
        const auto* b = reinterpret_cast<const unsigned char*>(m_in.data());
        if (m_have >= 2 && b[0] == 0x1f && b[1] == 0x8b) {
            m_kind = Kind::Gzip;
            if (inflateInit2(&m_z, 15 + 32) != Z_OK) throw std::runtime_error("zlib could not start for " + path);
            m_zOpen = true;
        } else if (m_have >= 6 && std::memcmp(b, "\xFD" "7zXZ\0", 6) == 0) {
            m_kind = Kind::Xz;
            if (lzma_stream_decoder(&m_x, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
                throw std::runtime_error("xz could not start for " + path);
            m_xOpen = true;
        }
    }
    ~Stream() {
        if (m_zOpen) inflateEnd(&m_z);
        if (m_xOpen) lzma_end(&m_x);
        if (m_file) std::fclose(m_file);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Up to size bytes; fewer only at the end of the data. A damaged stream throws.
    size_t read(char* out, size_t size) {
        size_t got = 0;
        while (got < size && !m_done) {
            switch (m_kind) {
            case Kind::Plain: got += readPlain(out + got, size - got); break;
            case Kind::Gzip: got += readGzip(out + got, size - got); break;
            case Kind::Xz: got += readXz(out + got, size - got); break;
            }
        }
        return got;
    }

private:
    enum class Kind { Plain, Gzip, Xz };

    void fill() {
        m_pos = 0;
        m_have = std::fread(m_in.data(), 1, m_in.size(), m_file);
        if (m_have == 0 && std::ferror(m_file)) throw std::runtime_error("cannot read " + m_path);
        m_eof = m_have == 0;
    }

    size_t readPlain(char* out, size_t size) {
        if (m_pos == m_have) fill();
        if (m_eof) {
            m_done = true;
            return 0;
        }
        const size_t n = std::min(size, m_have - m_pos);
        std::memcpy(out, m_in.data() + m_pos, n);
        m_pos += n;
        return n;
    }

    size_t readGzip(char* out, size_t size) {
        if (m_pos == m_have) {
            fill();
            if (m_eof) {
                if (!m_memberEnded) throw std::runtime_error(m_path + " is cut off or damaged (gzip data ends early)");
                m_done = true;
                return 0;
            }
        }
        m_z.next_in = reinterpret_cast<Bytef*>(m_in.data() + m_pos);
        m_z.avail_in = static_cast<uInt>(m_have - m_pos);
        m_z.next_out = reinterpret_cast<Bytef*>(out);
        m_z.avail_out = static_cast<uInt>(size);
        if (m_memberEnded) {
            inflateReset(&m_z); // another gzip member continues the same file
            m_memberEnded = false;
        }
        const int rc = inflate(&m_z, Z_NO_FLUSH);
        m_pos = m_have - m_z.avail_in;
        if (rc == Z_STREAM_END) {
            m_memberEnded = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            throw std::runtime_error(m_path + " is damaged (gzip data)");
        }
        return size - m_z.avail_out;
    }

    size_t readXz(char* out, size_t size) {
        lzma_action action = LZMA_RUN;
        if (m_pos == m_have && !m_eof) fill();
        if (m_eof) action = LZMA_FINISH;
        m_x.next_in = reinterpret_cast<const uint8_t*>(m_in.data() + m_pos);
        m_x.avail_in = m_have - m_pos;
        m_x.next_out = reinterpret_cast<uint8_t*>(out);
        m_x.avail_out = size;
        const lzma_ret rc = lzma_code(&m_x, action);
        m_pos = m_have - m_x.avail_in;
        const size_t produced = size - m_x.avail_out;
        if (rc == LZMA_STREAM_END) {
            m_done = true;
        } else if (rc != LZMA_OK && !(rc == LZMA_BUF_ERROR && produced > 0)) {
            throw std::runtime_error(m_path + (m_eof ? " is cut off or damaged (xz data ends early)" : " is damaged (xz data)"));
        }
        return produced;
    }

    std::string m_path;
    std::FILE* m_file = nullptr;
    Kind m_kind = Kind::Plain;
    std::vector<char> m_in;
    size_t m_pos = 0, m_have = 0;
    bool m_eof = false, m_done = false, m_memberEnded = false;
    z_stream m_z{};
    bool m_zOpen = false;
    lzma_stream m_x = LZMA_STREAM_INIT;
    bool m_xOpen = false;
};

unsigned long long octal(const char* p, size_t n) {
    unsigned long long v = 0;
    for (size_t i = 0; i < n && p[i]; ++i) {
        if (p[i] == ' ') continue;
        if (p[i] < '0' || p[i] > '7') break;
        v = v * 8 + static_cast<unsigned>(p[i] - '0');
    }
    return v;
}

bool headerChecks(const char* h) {
    unsigned long long sum = 0;
    for (size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    return sum == octal(h + 148, 8);
}

bool isTarHeader(const char* h, size_t have) { return have == kBlock && std::memcmp(h + 257, "ustar", 5) == 0 && headerChecks(h); }

// Copies size bytes of the stream into path (or skips them when path is empty), then the
// padding up to the next block.
void copyMember(Stream& in, unsigned long long size, const fs::path& path, const std::function<bool()>& cancelled,
                const std::string& name) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(nullptr, &std::fclose);
    if (!path.empty()) {
        out.reset(std::fopen(path.c_str(), "wb"));
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }
    std::vector<char> buf(kChunk);
    const unsigned long long padded = (size + kBlock - 1) / kBlock * kBlock;
    unsigned long long left = padded;
    while (left > 0) {
        if (cancelled && cancelled()) throw Cancelled{};
        const size_t want = static_cast<size_t>(std::min<unsigned long long>(left, buf.size()));
        const size_t got = in.read(buf.data(), want);
        if (got < want) throw std::runtime_error("the corpus archive is cut off (member " + name + ")");
        const unsigned long long done = padded - left;
        if (out && done < size) {
            const size_t data = static_cast<size_t>(std::min<unsigned long long>(got, size - done));
            if (std::fwrite(buf.data(), 1, data, out.get()) != data) throw std::runtime_error("cannot write " + path.string());
        }
        left -= got;
    }
    if (out && std::fclose(out.release()) != 0) throw std::runtime_error("cannot write " + path.string());
}

void unpackTar(Stream& in, const char* first, const fs::path& folder, const std::function<bool()>& cancelled) {
    std::vector<char> header(first, first + kBlock);
    std::string longName;
    while (true) {
        const char* h = header.data();
        bool zero = true;
        for (size_t i = 0; i < kBlock && zero; ++i) zero = h[i] == 0;
        if (zero) return; // the end-of-archive blocks
        if (!headerChecks(h)) throw std::runtime_error("the corpus archive is damaged (bad tar header)");
        const unsigned long long size = octal(h + 124, 12);
        const char type = h[156];
        std::string name(h, strnlen(h, 100));
        const std::string prefix(h + 345, strnlen(h + 345, 155));
        if (!prefix.empty()) name = prefix + "/" + name;
        if (!longName.empty()) {
            name = longName;
            longName.clear();
        }
        if (type == 'L') {
            std::string text(static_cast<size_t>(std::min<unsigned long long>(size, 4096)), '\0');
            if (size > 4096) throw std::runtime_error("the corpus archive has an overlong member name");
            const size_t padded = (text.size() + kBlock - 1) / kBlock * kBlock;
            std::vector<char> buf(padded);
            if (in.read(buf.data(), padded) < padded) throw std::runtime_error("the corpus archive is cut off");
            longName.assign(buf.data(), strnlen(buf.data(), text.size()));
        } else if (type == 'x' || type == 'g') {
            copyMember(in, size, {}, cancelled, name); // extended headers: nothing here needs them
        } else {
            std::string clean = name;
            while (clean.rfind("./", 0) == 0) clean.erase(0, 2);
            if (type == '5') {
                while (!clean.empty() && clean.back() == '/') clean.pop_back();
                if (clean.empty()) {
                    copyMember(in, size, {}, cancelled, name);
                } else {
                    if (!safeMemberName(clean)) throw std::runtime_error("the corpus archive names an unsafe member \"" + name + "\"");
                    fs::create_directories(folder / clean);
                }
            } else if (type == '0' || type == '\0') {
                if (!safeMemberName(clean)) throw std::runtime_error("the corpus archive names an unsafe member \"" + name + "\"");
                const fs::path target = folder / clean;
                fs::create_directories(target.parent_path());
                copyMember(in, size, target, cancelled, name);
            } else {
                throw std::runtime_error("the corpus archive holds a link or special file \"" + name + "\"");
            }
        }
        if (in.read(header.data(), kBlock) < kBlock) throw std::runtime_error("the corpus archive is cut off");
    }
}

} // namespace

bool safeMemberName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    for (const auto& part : fs::path(name))
        if (part == "..") return false;
    return true;
}

std::string unpackCorpus(const std::string& archive, const std::string& folder, const std::function<bool()>& cancelled) {
    VELTO_TIMED_SCOPE();
    std::error_code ec;
    const fs::path dir(folder);
    fs::remove_all(dir, ec);
    try {
        fs::create_directories(dir);
        Stream in(archive);
        std::vector<char> first(kBlock);
        const size_t have = in.read(first.data(), kBlock);
        if (isTarHeader(first.data(), have)) {
            unpackTar(in, first.data(), dir, cancelled);
        } else {
            // A bare database: the first bytes and the rest of the stream.
            const fs::path target = dir / kCorpusMember;
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(target.c_str(), "wb"), &std::fclose);
            if (!out) throw std::runtime_error("cannot write " + target.string());
            std::vector<char> buf(kChunk);
            std::memcpy(buf.data(), first.data(), have);
            size_t n = have;
            while (n > 0) {
                if (cancelled && cancelled()) throw Cancelled{};
                if (std::fwrite(buf.data(), 1, n, out.get()) != n) throw std::runtime_error("cannot write " + target.string());
                n = in.read(buf.data(), buf.size());
            }
            if (std::fclose(out.release()) != 0) throw std::runtime_error("cannot write " + target.string());
        }
        if (!fs::is_regular_file(dir / kCorpusMember, ec))
            throw std::runtime_error(std::string("the corpus archive holds no ") + kCorpusMember);
        return {};
    } catch (const Cancelled&) {
        fs::remove_all(dir, ec);
        return "Download cancelled.";
    } catch (const std::exception& e) {
        fs::remove_all(dir, ec);
        return e.what();
    }
}

} // namespace DictManagement
