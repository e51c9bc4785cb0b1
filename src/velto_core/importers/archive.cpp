#include "velto_core/importers/archive.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <lzma.h>
#include <zlib.h>

namespace Import::Archive {

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string data(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (!in) throw std::runtime_error("cannot read " + path);
    return data;
}

bool isGzip(const std::string& data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f && static_cast<unsigned char>(data[1]) == 0x8b;
}

bool isXz(const std::string& data) {
    static const unsigned char magic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
    return data.size() >= 6 && std::memcmp(data.data(), magic, 6) == 0;
}

std::string inflateGzip(const std::string& data, const std::string& path) {
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) throw std::runtime_error("zlib could not start for " + path);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    std::string out;
    std::vector<char> buf(1 << 16);
    int rc = Z_OK;
    while (true) {
        zs.next_out = reinterpret_cast<Bytef*>(buf.data());
        zs.avail_out = static_cast<uInt>(buf.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf.data(), buf.size() - zs.avail_out);
        if (rc == Z_STREAM_END) {
            // Concatenated gzip members continue the same file.
            if (zs.avail_in == 0) break;
            inflateReset(&zs);
            continue;
        }
        if (rc != Z_OK) break;
        if (zs.avail_in == 0 && zs.avail_out != 0) break;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error(path + " is cut off or damaged (gzip data ends early)");
    return out;
}

std::string decompressXz(const std::string& data, const std::string& path) {
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&strm, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
        throw std::runtime_error("xz could not start for " + path);
    strm.next_in = reinterpret_cast<const uint8_t*>(data.data());
    strm.avail_in = data.size();
    std::string out;
    std::vector<uint8_t> buf(1 << 16);
    lzma_ret rc = LZMA_OK;
    lzma_action action = LZMA_RUN;
    while (true) {
        if (strm.avail_in == 0) action = LZMA_FINISH;
        strm.next_out = buf.data();
        strm.avail_out = buf.size();
        rc = lzma_code(&strm, action);
        out.append(reinterpret_cast<char*>(buf.data()), buf.size() - strm.avail_out);
        if (rc == LZMA_STREAM_END) break;
        if (rc != LZMA_OK) break;
    }
    lzma_end(&strm);
    if (rc != LZMA_STREAM_END) throw std::runtime_error(path + " is cut off or damaged (xz data ends early)");
    return out;
}

} // namespace

std::string readMaybeGzip(const std::string& path) {
    std::string data = readFile(path);
    return isGzip(data) ? inflateGzip(data, path) : data;
}

std::string readMaybeXz(const std::string& path) {
    std::string data = readFile(path);
    return isXz(data) ? decompressXz(data, path) : data;
}

std::string readDecompressed(const std::string& path) {
    std::string data = readFile(path);
    if (isGzip(data)) return inflateGzip(data, path);
    if (isXz(data)) return decompressXz(data, path);
    return data;
}

void eachTarFile(const std::string& tar, const std::string& sourceName,
                 const std::function<void(const std::string& name, const std::string& content)>& fn) {
    size_t pos = 0;
    auto octal = [](const char* p, size_t n) {
        unsigned long long v = 0;
        for (size_t i = 0; i < n && p[i]; ++i) {
            if (p[i] == ' ') continue;
            if (p[i] < '0' || p[i] > '7') break;
            v = v * 8 + static_cast<unsigned>(p[i] - '0');
        }
        return v;
    };
    std::string longName;
    while (pos + 512 <= tar.size()) {
        const char* h = tar.data() + pos;
        bool zero = true;
        for (int i = 0; i < 512 && zero; ++i) zero = h[i] == 0;
        if (zero) return; // end-of-archive blocks
        unsigned long long sum = 0;
        for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
        if (sum != octal(h + 148, 8)) throw std::runtime_error(sourceName + " is damaged (bad tar header)");
        unsigned long long size = octal(h + 124, 12);
        char type = h[156];
        std::string name(h, strnlen(h, 100));
        std::string prefix(h + 345, strnlen(h + 345, 155));
        if (!prefix.empty()) name = prefix + "/" + name;
        if (!longName.empty()) {
            name = longName;
            longName.clear();
        }
        size_t dataPos = pos + 512;
        if (dataPos + size > tar.size()) throw std::runtime_error(sourceName + " is cut off (tar member " + name + ")");
        if (type == 'L') {
            longName.assign(tar.data() + dataPos, strnlen(tar.data() + dataPos, size));
        } else if (type == '0' || type == '\0') {
            fn(name, tar.substr(dataPos, size));
        }
        pos = dataPos + ((size + 511) / 512) * 512;
    }
    if (pos < tar.size()) throw std::runtime_error(sourceName + " is cut off (partial tar block)");
    // Every tar ends with zero blocks; without them the archive was cut at a member boundary.
    throw std::runtime_error(sourceName + " is cut off (no end-of-archive blocks)");
}

} // namespace Import::Archive
