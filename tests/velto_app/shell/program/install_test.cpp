// `cmake --install` into a prefix of its own, and the installed programs started by a user other
// than the one who built them: ONNX Runtime comes from beside the programs (not from the
// builder's cache), the models and notices from the prefix's share folder, and the installed
// velto_cli answers a lookup while the installed velto_app loads its recognition engine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "on_private_display.h"
#include "program_helpers.h"
#include "support/sanitizer_options.h"
#include "support/temp_dirs.h"

namespace InstallTest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The system user the installed programs run as; made by the test where missing.
constexpr const char* kUser = "veltoinstall";

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int shell(const std::string& command, std::string* output = nullptr) {
    const std::string log = TestSupport::tempDir("install-shell").string() + "/out.txt";
    const int status = std::system((command + " >'" + log + "' 2>&1 </dev/null").c_str());
    if (output) *output = readAll(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every entry below `root` (and root itself) handed to the user.
void giveTo(const fs::path& root, uid_t uid, gid_t gid) {
    ::lchown(root.c_str(), uid, gid);
    for (const auto& entry : fs::recursive_directory_iterator(root)) ::lchown(entry.path().c_str(), uid, gid);
}

// A user's session: a home and a run-time folder of its own under the test's folder.
class UserSession {
public:
    UserSession(const fs::path& root, const passwd& user) : m_uid(user.pw_uid), m_gid(user.pw_gid) {
        m_home = root / "home";
        m_runtime = root / "run";
        fs::create_directories(m_home / ".config/Veltoscope");
        fs::create_directories(m_runtime);
        ::chmod(m_runtime.c_str(), 0700);
        std::ofstream(m_home / ".config/Veltoscope/config.yml") << "log_level: debug\napp:\n  tour_done: true\n";
        ShellTest::installFixtureDictionaries(m_home / ".local/share/Veltoscope/db/corpus.db3");
        giveTo(m_home, m_uid, m_gid);
        giveTo(m_runtime, m_uid, m_gid);
    }
    ~UserSession() {
        for (const pid_t pid : m_children)
            if (::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
    const fs::path& home() const { return m_home; }

    // Starts the program as the user, its output to `out` (in the user's home).
    pid_t start(const fs::path& program, const std::vector<std::string>& args, const fs::path& out) {
        std::vector<std::string> env = {"HOME=" + m_home.string(), "XDG_RUNTIME_DIR=" + m_runtime.string(),
                                        "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "ORT_DISABLE_TELEMETRY=1"};
        if (const char* display = std::getenv("DISPLAY")) env.push_back(std::string("DISPLAY=") + display);
        for (auto& option : TestSupport::sanitizerOptionsCopiedTo(m_home.string())) env.push_back(std::move(option));
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        // Everything the child needs is made before the fork: it only calls the system after it.
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        const std::string outPath = out.string(), homePath = m_home.string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0) ::_exit(126);
            const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::chdir(homePath.c_str()) != 0) ::_exit(125);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execve(cargv[0], cargv.data(), cenv.data());
            ::_exit(127);
        }
        m_children.push_back(pid);
        return pid;
    }
    // Runs the program as the user to its end: its exit code and output.
    int run(const fs::path& program, const std::vector<std::string>& args, std::string& output) {
        const fs::path out = m_home / ("out-" + std::to_string(m_runs++) + ".txt");
        const pid_t pid = start(program, args, out);
        int status = 0;
        for (int waited = 0; waited < 120000; waited += 20) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                output = readAll(out);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        output = readAll(out);
        return -1;
    }

private:
    uid_t m_uid;
    gid_t m_gid;
    fs::path m_home;
    fs::path m_runtime;
    std::vector<pid_t> m_children;
    int m_runs = 0;
};

// The system user, made when missing (a test beside this one may be making it at the same time,
// holding the user database's lock); null when it cannot be had.
const passwd* installUser(std::string& why) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (const passwd* user = ::getpwnam(kUser)) return user;
        if (shell(std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kUser, &why) == 0)
            continue;
        std::this_thread::sleep_for(100ms);
    }
    return nullptr;
}

class Install : public ShellTest::OnPrivateDisplay {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "starting the installed programs as another user needs root (to create the user "
                         << kUser << " and run as it); run the test as root to check the install";
        ShellTest::OnPrivateDisplay::SetUp();
        if (IsSkipped()) return;
        std::string why;
        const passwd* found = installUser(why);
        ASSERT_NE(found, nullptr) << "the user " << kUser << " could not be made: " << why;
        m_user = *found;
        std::string tmpl = TestSupport::tempTemplate("velto-install-XXXXXX");
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        // Other users pass through to the prefix, as they would to /usr/local or a home's ~/.local.
        ::chmod(m_root.c_str(), 0755);
        std::string output;
        const int code = shell("'" + std::string(VELTO_CMAKE_COMMAND) + "' --install '" +
                                   fs::path(VELTO_BIN_DIR).parent_path().string() + "' --prefix '" + prefix().string() + "'",
                               &output);
        ASSERT_EQ(code, 0) << output;
    }
    void TearDown() override {
        std::error_code ec;
        if (!m_root.empty()) fs::remove_all(m_root, ec);
    }
    fs::path prefix() const { return m_root / "prefix"; }

    fs::path m_root;
    passwd m_user{};
};

TEST_F(Install, LaysOutWhatTheProgramsNeedUnderThePrefix) {
    const std::string id = "io.veltoscope.Veltoscope";
    for (const char* file : {"bin/velto_app", "bin/velto_cli", "lib/veltoscope/libonnxruntime.so.1",
                             "share/veltoscope/models/ppocr/det.onnx", "share/veltoscope/models/ppocr/rec.onnx",
                             "share/veltoscope/models/ppocr/japan_dict.txt", "share/veltoscope/models/ppocr/models_version.txt",
                             "share/veltoscope/THIRD-PARTY-NOTICES.md", "share/icons/hicolor/48x48/apps/io.veltoscope.Veltoscope.png",
                             "share/icons/hicolor/256x256/apps/io.veltoscope.Veltoscope.png"})
        EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
    // The product's command is velto_app.
    EXPECT_TRUE(fs::is_symlink(prefix() / "bin/veltoscope"));
    EXPECT_EQ(fs::canonical(prefix() / "bin/veltoscope"), fs::canonical(prefix() / "bin/velto_app"));
    // The programs find ONNX Runtime beside them, not in the builder's cache.
    std::string dynamic;
    ASSERT_EQ(shell("readelf -d '" + (prefix() / "bin/velto_app").string() + "'", &dynamic), 0) << dynamic;
    EXPECT_TRUE(contains(dynamic, "[$ORIGIN/../lib/veltoscope]")) << dynamic;
    EXPECT_FALSE(contains(dynamic, VELTO_DEPS_DIR)) << dynamic;
    // The desktop entry starts the installed program.
    const std::string entry = readAll(prefix() / ("share/applications/" + id + ".desktop"));
    EXPECT_TRUE(contains(entry, "Exec=\"" + (prefix() / "bin/velto_app").string() + "\"")) << entry;
    EXPECT_TRUE(contains(entry, "Icon=" + id + "\n")) << entry;
}

TEST_F(Install, AnotherUserLooksUpAWordAndStartsTheProgramWithItsEngine) {
    UserSession session(m_root / "user", m_user);

    const fs::path script = session.home() / "lookup.lua";
    std::ofstream(script) << "local e = velto.lookup('食べる')[1]\nprint(e.writings[1], e.readings[1], e.meanings[1])\n";
    ::lchown(script.c_str(), m_user.pw_uid, m_user.pw_gid);
    std::string output;
    EXPECT_EQ(session.run(prefix() / "bin/velto_cli", {"--script", script.string()}, output), 0) << output;
    EXPECT_TRUE(contains(output, "食べる\tたべる\tto eat")) << output;

    // Where the installed copy takes what ships with it from, and how it counts itself.
    EXPECT_EQ(session.run(prefix() / "bin/velto_app", {"--log-session"}, output), 0) << output;
    EXPECT_TRUE(contains(output, "install: current user")) << output;
    EXPECT_TRUE(contains(output, "location resources: " + (prefix() / "share/veltoscope").string())) << output;

    // Started by its product command, as the README and the desktop shortcuts name it.
    session.start(prefix() / "bin/veltoscope", {}, session.home() / "app-output.txt");
    const fs::path log = session.home() / ".local/state/Veltoscope/log.txt";
    const auto logSays = [&](const std::string& text) {
        return ShellTest::waitUntil([&] { return contains(readAll(log), text); }, 120s);
    };
    EXPECT_TRUE(logSays("Entering main loop...")) << readAll(log) << readAll(session.home() / "app-output.txt");
    EXPECT_TRUE(logSays("OCRManager: engine ready")) << readAll(log) << readAll(session.home() / "app-output.txt");
}

} // namespace
} // namespace InstallTest
