/*
 * Opens a path, checks what the descriptor really refers to, and hands back either the descriptor
 * or the whole contents up to a limit. openRegular reports failure by its return value and a
 * reason text; read builds on it and turns failures into exceptions. Both close the descriptor
 * before reporting a failure, and after a successful openRegular the caller must close it.
 */
#include "velto_core/settings/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "velto_core/text/printable_text.h"

namespace InputFile {

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something other than a file";
}

} // namespace

int openRegular(const std::string& path, std::string& why) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // The type is taken from the open descriptor, not from the path, so it holds for the very file
    // that will be read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        // The reason is copied before close(), which may change errno.
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = std::string("it is ") + kindOf(st.st_mode) + ", not a regular file";
        ::close(fd);
        return -1;
    }
    // A regular file's reads never block; the flag goes so that callers see a plain descriptor.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string read(const std::string& path, std::uint64_t maxBytes) {
    std::string why;
    const int fd = openRegular(path, why);
    if (fd < 0) throw std::runtime_error("cannot read " + Text::printable(path) + ": " + why);
    std::string out;
    std::vector<char> buffer(std::size_t{1} << 16); // not on the stack: a thread's may be small
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any data arrived; trying again loses nothing.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            ::close(fd);
            throw std::runtime_error("cannot read " + Text::printable(path) + ": " + why);
        }
        if (got == 0) break;
        // Counts the bytes actually read, so a file that grows while being read is still stopped.
        // The test comes before the append, so out never exceeds maxBytes; a file of exactly
        // maxBytes passes.
        if (out.size() + static_cast<std::uint64_t>(got) > maxBytes) {
            ::close(fd);
            throw std::runtime_error(Text::printable(path) + " is larger than " + std::to_string(maxBytes >> 10) +
                                     " KB; it is refused as not one of ours");
        }
        out.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return out;
}

} // namespace InputFile
