// Writes the desktop entry and the icons of an installed copy: `cmake --install` runs it with the
// installation's share folder and the path its velto_app will have there.
//
//   velto_desktop_files SHARE_FOLDER EXECUTABLE
//       SHARE_FOLDER/applications/<application id>.desktop, starting EXECUTABLE, and
//       SHARE_FOLDER/icons/hicolor/NxN/apps/<application id>.png at every usual size
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "brisktrace/brisktrace.h"
#include "velto_app/shell/desktop_app_info.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_platform/common/desktop_entry.h"

namespace {

namespace fs = std::filesystem;

int writeFiles(const fs::path& share, const std::string& executable) {
    namespace Desktop = Velto::Platform::Desktop;
    // The entry of an install speaks the interface's first language; the text service's own
    // log lines have no place in the install's output.
    brisktrace::enable(brisktrace::Level::Error);
    VeltoUI::Text::initFrom("en", {}, false);
    const Desktop::AppInfo info = DesktopAppInfo::make();
    if (!Desktop::writeIcons(share, info.icon)) {
        std::fprintf(stderr, "velto_desktop_files: %s\n", Desktop::lastError().c_str());
        return 1;
    }
    const fs::path folder = share / "applications";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path entry = folder / (info.id + ".desktop");
    std::ofstream out(entry, std::ios::binary | std::ios::trunc);
    out << Desktop::entryText(info, executable);
    out.close();
    if (!out) {
        std::fprintf(stderr, "velto_desktop_files: cannot write %s\n", entry.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || argv[1][0] == '\0' || argv[2][0] != '/') {
        std::fprintf(stderr, "usage: velto_desktop_files SHARE_FOLDER /ABSOLUTE/PATH/TO/velto_app\n");
        return 2;
    }
    return writeFiles(argv[1], argv[2]);
}
