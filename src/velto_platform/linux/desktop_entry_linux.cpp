/*
 * Installs and removes a per-user desktop entry, along with PNG icons for it, under the user's
 * data folder. ensure() checks the id, finds the folder and the running program's path, writes the
 * icons, then compares the wanted entry text with what is on disk and writes only on a difference.
 * Entry and icons both go through readFile() for that comparison and replaceFile() for the write.
 * Failures leave their reason in one shared, mutex-guarded string, which lastError() hands out.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <png.h>

#include "velto_platform/common/desktop_entry.h"
#include "velto_platform/common/icon.h"

namespace Velto::Platform::Desktop {
namespace {

namespace fs = std::filesystem;

std::mutex g_errorMutex;
std::string g_lastError;

void setError(std::string text) {
    std::lock_guard lock(g_errorMutex);
    g_lastError = std::move(text);
}

// XDG_DATA_HOME when absolute, else ~/.local/share; empty when neither can be had.
fs::path applicationsFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return fs::path(data) / "applications";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return fs::path(home) / ".local" / "share" / "applications";
    return {};
}

// False means the file could not be opened; an empty file gives true and an empty `out`.
bool readFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// Written beside the target and renamed over it, so a reader never sees half an entry.
bool replaceFile(const fs::path& target, const std::string& text) {
    // The temporary name stays in the target's own folder because rename() cannot cross file
    // systems. mkstemp() fills in the six X's in place, so the string afterwards holds the real
    // name.
    std::string temporary = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        setError(std::string("cannot write in ") + target.parent_path().string() + ": " + std::strerror(errno));
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than asked, so `done` is both the offset of the next
        // attempt and the proof of completeness checked below.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Saved at once, as fchmod() and close() may overwrite errno before the message is built.
    const int writeErrno = errno;
    ::fchmod(fd, 0644);
    const bool closed = ::close(fd) == 0;
    if (done != text.size() || !closed) {
        setError(std::string("cannot write ") + temporary + ": " + std::strerror(done != text.size() ? writeErrno : errno));
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        setError(std::string("cannot replace ") + target.string() + ": " + std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

bool applies() { return true; }

// Stops at the first size that fails; icons already written for earlier sizes stay in place.
bool writeIcons(const fs::path& dataFolder, const std::string& name) {
    for (const int size : kIconSizes) {
        const Icon::Image image = Icon::render(size);
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(image.size);
        png.height = static_cast<png_uint_32>(image.size);
        png.format = PNG_FORMAT_RGBA;
        png_alloc_size_t bytes = 0;
        // With a null buffer libpng writes nothing and just reports in `bytes` the size needed;
        // the second call encodes into a buffer of that size.
        if (!png_image_write_to_memory(&png, nullptr, &bytes, 0, image.rgba.data(), 0, nullptr)) {
            setError(std::string("cannot encode the icon: ") + png.message);
            return false;
        }
        std::string encoded(bytes, '\0');
        if (!png_image_write_to_memory(&png, encoded.data(), &bytes, 0, image.rgba.data(), 0, nullptr)) {
            setError(std::string("cannot encode the icon: ") + png.message);
            return false;
        }
        // The second call sets `bytes` to the length really written, so any spare tail is cut
        // before comparing and saving.
        encoded.resize(bytes);
        const std::string dimension = std::to_string(size) + "x" + std::to_string(size);
        const fs::path folder = dataFolder / "icons" / "hicolor" / dimension / "apps";
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            setError("cannot create " + folder.string() + ": " + ec.message());
            return false;
        }
        const fs::path target = folder / (name + ".png");
        std::string existing;
        if (readFile(target, existing) && existing == encoded) continue;
        if (!replaceFile(target, encoded)) return false;
    }
    return true;
}

int ensure(const AppInfo& info) {
    if (!validApplicationId(info.id)) {
        setError("\"" + info.id + "\" is not an application id");
        return kFailed;
    }
    const fs::path folder = applicationsFolder();
    if (folder.empty()) {
        setError("neither XDG_DATA_HOME nor HOME names a folder");
        return kFailed;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        setError("cannot create " + folder.string() + ": " + ec.message());
        return kFailed;
    }
    std::error_code exeError;
    // The link resolves to the running executable's path, which entryText() receives.
    const fs::path executable = fs::read_symlink("/proc/self/exe", exeError);
    if (exeError) {
        setError("the program's own path is unknown: " + exeError.message());
        return kFailed;
    }
    // The icon first: an entry that names it finds it installed.
    if (!info.icon.empty()) {
        if (!validApplicationId(info.icon)) {
            setError("\"" + info.icon + "\" is not an icon name");
            return kFailed;
        }
        // The parent of the applications folder is the data folder: with
        // ~/.local/share/applications, a 48-pixel icon lands in
        // ~/.local/share/icons/hicolor/48x48/apps.
        if (!writeIcons(folder.parent_path(), info.icon)) return kFailed;
    }
    const fs::path target = folder / (info.id + ".desktop");
    const std::string text = entryText(info, executable.string());
    std::string existing;
    // Kept apart from the comparison, since it later tells kUpdated from kWritten.
    const bool existed = readFile(target, existing);
    if (existed && existing == text) return kUnchanged;
    if (!replaceFile(target, text)) return kFailed;
    return existed ? kUpdated : kWritten;
}

// Deletes the entry alone; icons written by ensure() remain.
bool remove(const std::string& id) {
    if (!validApplicationId(id)) {
        setError("\"" + id + "\" is not an application id");
        return false;
    }
    const fs::path folder = applicationsFolder();
    if (folder.empty()) return true;   // no folder, no entry
    std::error_code ec;
    // A missing file is no error for this overload, so removing an entry twice succeeds both
    // times.
    fs::remove(folder / (id + ".desktop"), ec);
    if (ec) {
        setError("cannot remove " + (folder / (id + ".desktop")).string() + ": " + ec.message());
        return false;
    }
    return true;
}

// Returns a copy made under the lock. Success does not clear the text, so it is meaningful only
// right after a failed call.
std::string lastError() {
    std::lock_guard lock(g_errorMutex);
    return g_lastError;
}

} // namespace Velto::Platform::Desktop
