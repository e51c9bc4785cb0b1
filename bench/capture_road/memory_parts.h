#pragma once
// What a program's resident memory is made of, from its memory map (/proc/PID/smaps): its own
// anonymous memory (heap, the models' pool, stacks, buffers shared with the display server),
// the OpenGL stack Mesa loads (under Xvfb, where the bench runs, its software rasteriser and the
// LLVM it compiles shaders with; a desktop with a graphics card loads its own driver there
// instead), the code and tables of the other libraries and of the program itself, and the files
// it maps to read (dictionaries, fonts). File pages count as the kernel maps them: it maps up to
// 64 kB already cached around each page read, so a file read here and there counts well beyond
// the bytes read.
#include <istream>
#include <sstream>
#include <string>

namespace MemoryParts {

struct Parts {
    long anonymousKb = 0;
    long softwareGlKb = 0;
    long codeKb = 0;
    long filesKb = 0;
    bool read = false;
};

enum class Kind { Anonymous, SoftwareGl, Code, File };

inline Kind kindOf(const std::string& path, const std::string& program) {
    if (path.empty() || path.front() == '[' || path.rfind("/SYSV", 0) == 0 || path.rfind("/memfd:", 0) == 0)
        return Kind::Anonymous;
    for (const char* gl : {"libLLVM", "/dri/", "libgallium", "libglapi", "libGLX_mesa", "libEGL_mesa", "libz3"})
        if (path.find(gl) != std::string::npos) return Kind::SoftwareGl;
    if (path == program || path.find(".so") != std::string::npos) return Kind::Code;
    return Kind::File;
}

// The parts of the resident memory in a memory map in the form of /proc/PID/smaps, of a
// process whose executable is `program`; `read` false when the map holds no mapping.
inline Parts parse(std::istream& map, const std::string& program) {
    Parts parts;
    std::string line;
    Kind kind = Kind::Anonymous;
    while (std::getline(map, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            const long kb = std::stol(line.substr(4));
            parts.read = true;
            switch (kind) {
            case Kind::Anonymous: parts.anonymousKb += kb; break;
            case Kind::SoftwareGl: parts.softwareGlKb += kb; break;
            case Kind::Code: parts.codeKb += kb; break;
            case Kind::File: parts.filesKb += kb; break;
            }
            continue;
        }
        // A mapping's first line: "start-end perms offset dev inode [path]"; its fields are
        // "Name: value" lines, whose first word ends in a colon.
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        if (!(fields >> range) || range.back() == ':') continue;
        fields >> perms >> offset >> device >> inode >> std::ws;
        std::getline(fields, path);
        kind = kindOf(path, program);
    }
    return parts;
}

} // namespace MemoryParts
