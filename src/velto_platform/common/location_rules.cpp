/*
 * Decides which folder serves each role, such as configuration, logs or cache, from a
 * LocationInputs value alone. resolveLocation picks one rule set, for a build tree, Windows, macOS
 * or the XDG layout, and that set maps the role to a path. The rules only compose paths and create
 * no folders. Environment variables are read through the function in the inputs, so the rules of
 * one platform can be run on another.
 */
#include "velto_platform/common/location_rules.h"

namespace Velto::Platform {
namespace fs = std::filesystem;

namespace {

// True for a folder of the form X.app/Contents/MacOS, checked from the innermost name outwards;
// the names must match in exact case.
bool inBundle(const fs::path& p) {
    if (p.filename() != "MacOS") return false;
    fs::path contents = p.parent_path();
    if (contents.filename() != "Contents") return false;
    return contents.parent_path().filename().extension() == ".app";
}

std::optional<std::string> lookup(const LocationInputs& inputs, const char* name) {
    // Without a getenv function each variable counts as unset.
    if (!inputs.getenv) return std::nullopt;
    return inputs.getenv(name);
}

// An unset variable and one set to nothing both give an empty string, so callers need a single
// test for "use the fallback".
std::string nonEmpty(const LocationInputs& inputs, const char* name) {
    auto value = lookup(inputs, name);
    return value ? *value : std::string();
}

// Only an absolute value counts; a relative one would depend on the working directory.
fs::path xdg(const LocationInputs& inputs, const char* name, const fs::path& fallback) {
    std::string value = nonEmpty(inputs, name);
    if (value.empty()) return fallback;
    fs::path path(value);
    // On Windows a path such as C:\x has both roots, while "/x" has no root name, so the leading
    // slash is tested separately.
    if ((path.has_root_name() && path.has_root_directory()) || value.front() == '/') return path;
    return fallback;
}

fs::path home(const LocationInputs& inputs) {
    std::string value = nonEmpty(inputs, "HOME");
    return value.empty() ? fs::path("/tmp") : fs::path(value);
}

fs::path sharedTempRuntime(const LocationInputs& inputs) {
    // /tmp is shared by all users, so the user tag in the name keeps their runtime folders apart.
    return fs::path("/tmp") / (inputs.appName + "-" + inputs.userTag);
}

fs::path onBuildTree(LocationRole role, const LocationInputs& inputs) {
    // Roles not named below share the build folder itself.
    fs::path b = buildTreeFolder(inputs.programFolder);
    switch (role) {
    case LocationRole::Cache: return b / "updates";
    case LocationRole::CrashDumps: return b / "crashdumps";
    default: return b;
    }
}

fs::path onWindows(LocationRole role, const LocationInputs& inputs) {
    const fs::path& p = inputs.programFolder;
    // Without a local application data folder, the files go under the program folder.
    fs::path l = inputs.localAppData.empty() ? p : inputs.localAppData / inputs.appName;
    switch (role) {
    case LocationRole::Resources: return p;
    case LocationRole::Config: return inputs.roamingAppData.empty() ? p : inputs.roamingAppData / inputs.appName;
    case LocationRole::State: return l / "logs";
    case LocationRole::Cache: return l / "updates";
    case LocationRole::CrashDumps: return l / "crashdumps";
    default: return l;
    }
}

fs::path onMac(LocationRole role, const LocationInputs& inputs) {
    const fs::path& p = inputs.programFolder;
    const std::string& a = inputs.appName;
    fs::path lib = home(inputs) / "Library";
    switch (role) {
    // In a bundle the program lies in Contents/MacOS and its resources beside it in
    // Contents/Resources.
    case LocationRole::Resources: return inBundle(p) ? p.parent_path() / "Resources" : p;
    case LocationRole::State: return lib / "Logs" / a;
    case LocationRole::Cache: return lib / "Caches" / a / "updates";
    // This is the system's own folder for crash reports, so the application name is not added.
    case LocationRole::CrashDumps: return lib / "Logs" / "DiagnosticReports";
    case LocationRole::Runtime:
        return inputs.userTemp.empty() ? sharedTempRuntime(inputs) : inputs.userTemp / (a + "-runtime");
    default: return lib / "Application Support" / a;
    }
}

fs::path onXdg(LocationRole role, const LocationInputs& inputs) {
    const fs::path& p = inputs.programFolder;
    const std::string& a = inputs.appName;
    fs::path h = home(inputs);
    // Worked out before the switch because both logs and crash dumps build on it.
    fs::path state = xdg(inputs, "XDG_STATE_HOME", h / ".local" / "state") / a;
    switch (role) {
    case LocationRole::Resources: {
        // An AppImage sets APPDIR to its mount point, and resources are then looked up inside it.
        // Otherwise they are found relative to the program: /usr/bin leads to
        // /usr/share/veltoscope.
        std::string appDir = nonEmpty(inputs, "APPDIR");
        if (!appDir.empty()) return fs::path(appDir) / "usr" / "share" / "veltoscope";
        return p.parent_path() / "share" / "veltoscope";
    }
    case LocationRole::Config: return xdg(inputs, "XDG_CONFIG_HOME", h / ".config") / a;
    case LocationRole::Data: return xdg(inputs, "XDG_DATA_HOME", h / ".local" / "share") / a;
    case LocationRole::State: return state;
    case LocationRole::Cache: return xdg(inputs, "XDG_CACHE_HOME", h / ".cache") / a / "updates";
    case LocationRole::CrashDumps: return state / "crashdumps";
    case LocationRole::Runtime: {
        std::string runtime = nonEmpty(inputs, "XDG_RUNTIME_DIR");
        if (!runtime.empty() && runtime.front() == '/') return fs::path(runtime) / a;
        return sharedTempRuntime(inputs);
    }
    default: return p;
    }
}

} // namespace

fs::path resolveLocation(LocationRole role, const LocationInputs& inputs) {
    // The build tree is tested first, so it overrides the platform; XDG is what remains when
    // neither platform flag is set.
    if (inputs.buildTree) return onBuildTree(role, inputs);
    if (inputs.windows) return onWindows(role, inputs);
    if (inputs.mac) return onMac(role, inputs);
    return onXdg(role, inputs);
}

bool keepsFilesApart(const LocationInputs& inputs) {
    // False only for a build tree without a bundle, where buildTreeFolder returns the program
    // folder itself and the files lie beside the program.
    return !inputs.buildTree || inBundle(inputs.programFolder);
}

fs::path buildTreeFolder(const fs::path& programFolder) {
    // Climbs three levels to leave the bundle: /b/X.app/Contents/MacOS gives /b, so generated
    // files stay outside it.
    if (inBundle(programFolder)) return programFolder.parent_path().parent_path().parent_path();
    return programFolder;
}

} // namespace Velto::Platform
