/*
 * Tells how this copy was installed, from its program folder and build tree, and whether the
 * process runs as root or belongs to an administrators' group.
 */
#include "velto_platform/common/install.h"

#include <cerrno>
#include <grp.h>
#include <unistd.h>

#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/locations.h"

namespace Velto::Platform::Install {
namespace {

// The groups whose members may run commands as root on Debian and its relatives.
constexpr const char* kAdminGroups[] = {"sudo", "wheel", "admin"};

Mode detect() {
    LocationInputs inputs = Locations::processLocationInputs("Veltoscope");
    return modeOnLinux(inputs.programFolder, inputs.buildTree);
}

bool inGroup(const char* groupName, const std::vector<gid_t>& groups) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    // ERANGE means the entry, member names included, did not fit: the buffer doubles, 16384 to
    // 32768 and so on, until it does.
    while (getgrnam_r(groupName, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    // Null both for a group this system lacks and for a failed lookup; either counts as not a
    // member.
    if (!found) return false;
    for (gid_t g : groups)
        if (g == found->gr_gid) return true;
    return false;
}

} // namespace

Mode mode() {
    // Detected on the first call, then kept until the process ends.
    static const Mode detected = detect();
    return detected;
}

bool canApprove() {
    if (geteuid() == 0) return true; // already elevated
    int count = getgroups(0, nullptr);
    if (count < 0) {
        BT_ERROR("Install: the process's groups were not read (error {})\n", errno);
        return false;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count) + 1);
    count = getgroups(count, groups.data());
    if (count < 0) {
        BT_ERROR("Install: the process's groups were not read (error {})\n", errno);
        return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    // getgroups may leave out the effective group; a duplicate does not change the search.
    groups.push_back(getegid());
    for (const char* name : kAdminGroups)
        if (inGroup(name, groups)) return true;
    return false;
}

} // namespace Velto::Platform::Install
