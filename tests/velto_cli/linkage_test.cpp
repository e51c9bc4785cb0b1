#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The libraries a 64-bit ELF program names in its dynamic section (DT_NEEDED): what the loader
// opens before main, besides what those pull in.
std::vector<std::string> neededLibraries(const fs::path& program) {
    // Read in one piece: the sanitized build's program is tens of megabytes, and a byte at a
    // time through a stream iterator took seconds there.
    std::ifstream in(program, std::ios::binary);
    std::vector<char> bytes(static_cast<std::size_t>(fs::file_size(program)));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in) bytes.clear();
    std::vector<std::string> needed;
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) return needed;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    const auto section = [&](std::size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC) continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        for (std::size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, bytes.data() + at, sizeof entry);
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag == DT_NEEDED) needed.emplace_back(bytes.data() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

// A console tool starts without the desktop's libraries: loading them took most of its start-up.
TEST(CliLinkage, NeedsNoWindowOrDesktopBusLibraries) {
    const std::vector<std::string> needed = neededLibraries(fs::path(VELTO_BIN_DIR) / "velto_cli");
    ASSERT_FALSE(needed.empty());
    bool namesTheC = false;
    for (const std::string& library : needed) {
        namesTheC = namesTheC || library.starts_with("libc.so");
        for (const char* desktop : {"libX", "libglfw", "libdbus", "libfontconfig", "libGL", "libEGL"}) {
            EXPECT_FALSE(library.starts_with(desktop)) << library;
        }
    }
    EXPECT_TRUE(namesTheC); // the reading of the dynamic section itself works
}

} // namespace
