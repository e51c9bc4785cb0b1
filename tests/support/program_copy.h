#pragma once
// A program placed in a sandbox's folder. A hard link costs no disk, where a copy of a
// program with its debug sections costs tens to hundreds of megabytes per test; a copy is
// made only where no link can be (another file system). The link shares the build's file:
// nothing may write into it or change its mode.
#include <filesystem>
#include <system_error>

namespace TestSupport {

inline void placeProgram(const std::filesystem::path& program, const std::filesystem::path& at) {
    std::error_code ec;
    std::filesystem::create_hard_link(program, at, ec);
    if (ec) std::filesystem::copy_file(program, at);
}

} // namespace TestSupport
