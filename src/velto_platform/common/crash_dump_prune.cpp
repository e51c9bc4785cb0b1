/*
 * Deletes a program's older dumps and keeps the newest. prune lists the matching files with their
 * times, surplus sorts them and picks those beyond the count, and prune removes what it gets back.
 * File-system errors land in error codes and go unreported.
 */
#include <algorithm>
#include <limits>
#include <system_error>

#include "velto_platform/common/crash_dump.h"

namespace Velto::Platform::CrashDump {

namespace fs = std::filesystem;

// With times 5, 9 and 9 and a keep of 2, both 9s stay and the path of the 5 is returned. The path
// decides between equal times, so the result does not depend on the listing's order.
std::vector<fs::path> surplus(std::vector<DumpFile> dumps, std::uint64_t keep) {
    std::sort(dumps.begin(), dumps.end(), [](const DumpFile& a, const DumpFile& b) {
        if (a.time != b.time) return a.time > b.time;
        return a.path > b.path;
    });
    std::vector<fs::path> out;
    for (size_t i = 0; i < dumps.size(); ++i)
        if (i >= keep) out.push_back(dumps[i].path);
    return out;
}

void prune(const fs::path& folder, const std::string& programName, std::uint64_t keep) {
    const std::string prefix = programName + "-";
    std::vector<DumpFile> dumps;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that is missing or unreadable has nothing to prune; an error while stepping
    // through the listing ends the listing.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        std::error_code entryError;
        if (!fs::is_regular_file(path, entryError)) continue;
        const std::string name = path.filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || path.extension() != ".dmp") continue;
        const auto written = fs::last_write_time(path, entryError);
        // The smallest time sorts a file with an unreadable time behind the others, so it is among
        // the first to go.
        const std::int64_t time = entryError ? std::numeric_limits<std::int64_t>::min()
                                             : static_cast<std::int64_t>(written.time_since_epoch().count());
        dumps.push_back({path, time});
    }
    for (const auto& path : surplus(std::move(dumps), keep)) {
        // A dump that cannot be removed is passed over, and the rest are still tried.
        std::error_code removeError;
        fs::remove(path, removeError);
    }
}

} // namespace Velto::Platform::CrashDump
