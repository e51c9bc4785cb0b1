#include "velto_platform/linux/runtime_folder_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/locations.h"
#include "velto_platform/common/product.h"

namespace Velto::Platform::RuntimeFolder {

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
std::string g_problem;

LocationInputs inputs() { return Locations::processLocationInputs(kProductName); }

fs::path resolved(LocationRole role) {
    fs::path folder = Locations::get(role);
    // Before the folder service starts (the single-instance lock comes first), the same rules
    // answer from the facts of the process.
    return folder.empty() ? resolveLocation(role, inputs()) : folder;
}

} // namespace

std::string claim(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return folder.string() + " cannot be made: " + std::strerror(errno);
    // Opened without following a link, then checked and narrowed through that one handle, so
    // that what is checked is what is used.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return folder.string() + " is a symbolic link";
        return folder.string() + " is not a folder that can be opened: " + std::strerror(error);
    }
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = folder.string() + " cannot be examined: " + std::strerror(errno);
    else if (st.st_uid != ::geteuid())
        why = folder.string() + " belongs to another user (" + std::to_string(st.st_uid) + ")";
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        why = folder.string() + " cannot be made private: " + std::strerror(errno);
    ::close(fd);
    return why;
}

Choice choose(const std::vector<fs::path>& candidates) {
    Choice choice;
    for (const fs::path& folder : candidates) {
        const std::string why = claim(folder);
        if (why.empty()) {
            choice.folder = folder;
            return choice;
        }
        if (!choice.problem.empty()) choice.problem += "; ";
        choice.problem += why;
    }
    return choice;
}

fs::path get() {
    const fs::path preferred = resolved(LocationRole::Runtime);
    if (inputs().buildTree) {
        // A copy in its build tree keeps everything in that tree, which is not a folder of its own.
        std::error_code ec;
        fs::create_directories(preferred, ec);
        return preferred;
    }
    std::error_code ec;
    fs::create_directories(preferred.parent_path(), ec); // a runtime folder named but not made yet
    std::vector<fs::path> candidates = {preferred};
    // Only a folder in the shared temporary folder can be someone else's; its stand-in lies in
    // this user's own cache folder.
    if (preferred.parent_path() == fs::path("/tmp")) {
        const fs::path spareParent = resolveLocation(LocationRole::Cache, inputs()).parent_path();
        fs::create_directories(spareParent, ec);
        candidates.push_back(spareParent / "runtime");
    }
    const Choice choice = choose(candidates);
    std::lock_guard lock(g_mutex);
    if (choice.problem != g_problem && !choice.problem.empty()) {
        if (choice.folder.empty())
            BT_ERROR("Runtime folder: none is safe to use: {}\n", choice.problem);
        else
            BT_WARN("Runtime folder: {}; {} is used instead\n", choice.problem, choice.folder.string());
    }
    g_problem = choice.problem;
    return choice.folder;
}

std::string problem() {
    std::lock_guard lock(g_mutex);
    return g_problem;
}

} // namespace Velto::Platform::RuntimeFolder
