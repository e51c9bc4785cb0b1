/*
 * Tells the kind of installation from the folder the program is in. Paths are brought to one
 * comparable form and then matched as text against system folders, with nothing looked up on disk.
 */
#include "velto_platform/common/install.h"

#include <string>

namespace Velto::Platform::Install {
namespace {

// Fit for comparing only, as A to Z lose their case: "/Opt//Velto/" becomes "/opt/velto". A lone
// "/" is kept.
std::string comparable(const std::filesystem::path& path) {
    if (path.empty()) return {};
    std::string text = path.generic_string();
    for (char& c : text) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Runs of separators count as one.
    std::string collapsed;
    for (char c : text)
        if (!(c == '/' && !collapsed.empty() && collapsed.back() == '/')) collapsed += c;
    while (collapsed.size() > 1 && collapsed.back() == '/') collapsed.pop_back();
    return collapsed;
}

} // namespace

const char* name(Mode mode) {
    switch (mode) {
    case Mode::CurrentUser: return "current user";
    case Mode::AllUsers: return "all users";
    case Mode::BuildTree: return "build tree";
    case Mode::Package: return "package";
    }
    return "?";
}

Mode modeFromPaths(const std::filesystem::path& programFolder, const std::vector<std::filesystem::path>& systemFolders,
                   bool buildTree) {
    if (buildTree) return Mode::BuildTree;
    std::string program = comparable(programFolder);
    for (const auto& folder : systemFolders) {
        std::string root = comparable(folder);
        // An empty root would match any absolute path. The size test keeps the index below in
        // range, and means that a program folder equal to the root does not count as inside it.
        if (root.empty() || root.size() >= program.size()) continue;
        // The slash must follow the root, so "/opt" does not match "/optical/bin".
        if (program.compare(0, root.size(), root) == 0 && program[root.size()] == '/') return Mode::AllUsers;
    }
    return Mode::CurrentUser;
}

Mode modeOnLinux(const std::filesystem::path& programFolder, bool buildTree) {
    const Mode byHand = modeFromPaths(programFolder, {"/usr/local", "/opt"}, buildTree);
    // /usr/local lies inside /usr and so has to be tested first: /usr/local/bin gives AllUsers,
    // /usr/bin gives Package. A build tree also returns here, so the next call can pass false.
    if (byHand != Mode::CurrentUser) return byHand;
    return modeFromPaths(programFolder, {"/usr"}, false) == Mode::AllUsers ? Mode::Package : Mode::CurrentUser;
}

} // namespace Velto::Platform::Install
