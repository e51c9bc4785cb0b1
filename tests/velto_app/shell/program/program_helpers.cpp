/*
 * Runs the program in a throwaway folder on an X display and gives tests the means to act on it
 * and see what it did. A Sandbox lays out the program, its home and its config, starts it as a
 * child process and collects its exit code and output; a Desktop sends keys and mouse movements
 * through XTest and looks at windows and pixels. Results come back mostly as lines in the
 * program's log, which the free functions poll and parse for places and texts. DISPLAY must name a
 * running server before a Sandbox starts anything or a Desktop is made. Helper windows, a
 * clipboard owner and background processes stand in for the rest of a desktop.
 */
#include <gtest/gtest.h>

#include "program_helpers.h"

#include "support/private_x_server.h"
#include "support/glyph_canvas.h"
#include "support/program_copy.h"
#include "support/sanitizer_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/kanji_importers.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"
#include "support/shared_build.h"
#include "support/temp_dirs.h"

namespace ShellTest {
namespace fs = std::filesystem;

namespace {

// A file that does not exist reads as an empty string, so polling a log the program has yet to
// create simply finds nothing and goes on.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

bool startPrivateDisplay(std::string& why) { return TestSupport::startPrivateXServer(why); }
bool startPrivateDisplay(std::string& why, const std::string& screen) { return TestSupport::startPrivateXServer(why, screen); }

// The condition is asked before the clock, so it is tried at least once even with a limit of zero,
// and once more after the last sleep. The limit does not interrupt a slow condition; it is only
// checked between tries.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void installFixtureDictionaries(const fs::path& db) {
    const std::string fixtures = std::string(VELTO_FIXTURES_DIR) + "/dict/";
    fs::create_directories(db.parent_path());
    SQLite::Database d(db.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // One transaction spans all the imports: an exception on the way out rolls everything back in
    // its destructor, so no half-filled dictionary is committed.
    SQLite::Transaction tx(d);
    Search::Schema::ensureMeta(d);
    Import::importEdict(d, fixtures + "edict_small.utf8", fixtures + "jmdict_antonyms_small.json");
    Import::importKanjidic(d, fixtures + "kanjidic2_small.xml", {fixtures + "kanjium_lookalikes.txt"});
    Import::importKanjiVg(d, fixtures + "kvg_small.tar.xz");
    Import::importUniDic(d, {fixtures + "ipadic/Noun.csv", fixtures + "ipadic/Verb.csv"}, fixtures + "accents_small.txt");
    tx.commit();
}

// Builds the config's dictionaries section, each entry holding its URLs in one quoted string
// separated by spaces. The bases are put directly before the file names, so they must bring their
// own trailing slash: with base "B/", JLPT becomes "B/jlpt/n5.csv B/jlpt/n4.csv ".
std::string fixtureSources(const std::string& base, const std::string& jmdictBase) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> sources = {
        {"JLPT", {"jlpt/n5.csv", "jlpt/n4.csv"}},
        {"JMDICT", {"edict_small.utf8", "jmdict_antonyms_small.json"}},
        {"TATOEBA", {"tatoeba_small.tsv"}},
        {"KANJIDICT", {"kanjidic2_small.xml.gz", "kanjium_lookalikes.txt"}},
        {"KANJI_VG", {"kvg_small.tar.xz"}},
        {"SYNONYMS", {"synonyms_small.json"}},
        {"UNIDIC", {"ipadic/Verb.csv", "ipadic/Noun.csv", "accents_small.txt"}},
    };
    std::string yaml = "dictionaries:\n";
    for (const auto& [name, files] : sources) {
        yaml += "  " + name + ":\n    urls: \"";
        // Only the first JMDICT file takes jmdictBase, so a test can point that one download
        // elsewhere while the antonyms and the other dictionaries keep coming from base.
        for (const auto& f : files) yaml += (name == "JMDICT" && f == files.front() ? jmdictBase : base) + f + " ";
        yaml += "\"\n";
    }
    return yaml;
}

Sandbox::Sandbox(Data data) {
    std::string tmpl = TestSupport::tempTemplate("velto-shell-XXXXXX");
    // mkdtemp writes the chosen name over the X's in place, which is why the template has to be a
    // writable string.
    m_root = mkdtemp(tmpl.data());
    const fs::path root(m_root);
    fs::create_directories(root / "prefix/bin");
    fs::create_directories(root / "prefix/share/veltoscope/models");
    fs::create_directories(root / "home/.config/Veltoscope");
    fs::create_directories(root / "run");
    // The runtime folder is for its owner only, as the XDG rules ask of XDG_RUNTIME_DIR, which
    // start() points here.
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    TestSupport::placeProgram(fs::path(VELTO_BIN_DIR) / "velto_app", root / "prefix/bin/velto_app");
    std::error_code ec;
    const fs::path models = fs::path(VELTO_BIN_DIR) / "models/ppocr";
    // Without built models the sandbox simply has none; the link is then not made and the tests
    // that need no recognition still run.
    if (fs::exists(models, ec)) fs::create_directory_symlink(fs::canonical(models), root / "prefix/share/veltoscope/models/ppocr", ec);
    writeConfig("log_level: debug\n");
    if (data == Data::Dictionaries) {
        // Built once per suite run; each sandbox gets a copy of its own, which its program may change.
        static const std::string built = TestSupport::sharedBuild(
            "fixture-dict", "corpus.db3", [](const std::string& path) { installFixtureDictionaries(path); });
        fs::create_directories(fs::path(databasePath()).parent_path());
        fs::copy_file(built, databasePath(), fs::copy_options::overwrite_existing);
    }
    // Any value counts, even an empty one: the variable only has to be set for the folder to
    // outlive the test.
    if (std::getenv("VELTO_KEEP_SANDBOX")) m_keep = true;
}

Sandbox::~Sandbox() {
    // Signal 0 only asks whether the process exists. It still does for a child that ended without
    // being waited for, so that one is collected here too. The children go before the folder does,
    // so that none is writing into it while it is removed.
    for (pid_t pid : m_children) {
        if (kill(pid, 0) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (!m_keep) {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
}

// These places follow from HOME alone: start() hands the program no XDG variables for config, data
// or state, so the defaults below the home folder apply. A change of HOME in start() has to be
// matched here.
std::string Sandbox::logPath() const { return m_root + "/home/.local/state/Veltoscope/log.txt"; }
std::string Sandbox::configPath() const { return m_root + "/home/.config/Veltoscope/config.yml"; }
std::string Sandbox::databasePath() const { return m_root + "/home/.local/share/Veltoscope/db/corpus.db3"; }

// Keeps the text as the caller gave it and adds the tour line only to the file, so that
// keepTourForNewcomer() can write the same config again without it. A config that mentions
// tour_done itself is written as it stands.
void Sandbox::writeConfig(const std::string& yaml) {
    m_config = yaml;
    std::string text = yaml;
    if (m_tourDone && text.find("tour_done") == std::string::npos) {
        // Without the line break a text such as "log_level: debug" would run into the next key as
        // "log_level: debugapp:".
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += "app:\n  tour_done: true\n";
    }
    std::ofstream(configPath()) << text;
}

void Sandbox::keepTourForNewcomer() {
    m_tourDone = false;
    writeConfig(m_config);
}

// Makes later start() calls run the program as another user and hands over what that user must
// read or write. It has to come before start(), and the calling process needs the right to change
// owners and users; the results of the chown calls are dropped, while a failed change of user
// shows later as exit code 126.
void Sandbox::runAs(uid_t uid, gid_t gid) {
    m_uid = uid;
    m_gid = gid;
    m_otherUser = true;
    // The program's own file is the build's (a hard link): it stays as it is.
    const fs::path root(m_root);
    [[maybe_unused]] int owned = chown(m_root.c_str(), uid, gid);
    std::error_code ec;
    // The build finds ONNX Runtime in the deps folder of the user who built it, which another
    // user may not reach: the program gets it beside itself.
    const fs::path runtime = fs::path(VELTO_DEPS_DIR) / "onnxruntime/lib";
    fs::create_directories(root / "prefix/lib", ec);
    // Each matching name gets the real file behind it, since the loader looks for the name while a
    // link could lead back into the closed folder. A missing folder gives an empty loop, not an
    // exception.
    for (const auto& entry : fs::directory_iterator(runtime, ec))
        if (entry.path().filename().string().starts_with("libonnxruntime.so"))
            TestSupport::placeProgram(fs::canonical(entry.path(), ec), root / "prefix/lib" / entry.path().filename());
    m_extraEnv.push_back("LD_LIBRARY_PATH=" + m_root + "/prefix/lib");
    // The models too: linked file by file instead of through the link to that folder.
    const fs::path models = root / "prefix/share/veltoscope/models/ppocr";
    // The link's target is resolved before the link is removed, as afterwards nothing would tell
    // where the models are. On a second call the folder is no longer a link and is left alone.
    if (fs::is_symlink(models, ec)) {
        const fs::path from = fs::canonical(models, ec);
        fs::remove(models, ec);
        fs::create_directory(models, ec);
        for (const auto& entry : fs::directory_iterator(from, ec))
            TestSupport::placeProgram(entry.path(), models / entry.path().filename());
    }
    // Only home and run change hands; the program's own tree stays with the test's user. lchown
    // acts on a link itself, never on the file it points to.
    for (const char* folder : {"home", "run"}) {
        owned = lchown((root / folder).c_str(), uid, gid);
        for (const auto& entry : fs::recursive_directory_iterator(root / folder, ec))
            owned = lchown(entry.path().c_str(), uid, gid);
    }
}

// Forks and executes the program with an environment built from nothing, and returns its pid, or
// -1 if the fork failed. The child is remembered for the destructor, along with the file that
// holds its output. It does not wait: a program that cannot be executed shows only as exit code
// 127 in wait().
pid_t Sandbox::start(const std::vector<std::string>& args) {
    const std::string program = m_root + "/prefix/bin/velto_app";
    // The counter gives each start its own file: the first writes stderr-0.txt, the second
    // stderr-1.txt. run() relies on this numbering.
    const std::string errPath = m_root + "/stderr-" + std::to_string(m_runs++) + ".txt";
    // Nothing is inherited from the test's environment except DISPLAY, which must be set by now,
    // so the machine's own settings cannot change what the program does.
    std::vector<std::string> env = {"HOME=" + m_root + "/home", "XDG_RUNTIME_DIR=" + m_root + "/run",
                                    std::string("DISPLAY=") + std::getenv("DISPLAY"), "PATH=" + m_path,
                                    "LANG=C.UTF-8"};
    // An added entry takes the place of one of the same name (another DISPLAY).
    for (const std::string& extra : m_extraEnv) {
        // The name keeps its equals sign, so "DISPLAY=:5" replaces "DISPLAY=..." but not a
        // variable whose name merely begins with DISPLAY. Each entry needs that sign: without one
        // the name would be empty and match every variable.
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        env.push_back(extra);
    }
    // A sanitized build's program gets the same sanitizer options (and suppressions) as the tests.
    for (auto& option : m_otherUser ? TestSupport::sanitizerOptionsCopiedTo(m_root) : TestSupport::sanitizerOptions())
        env.push_back(std::move(option));
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before the change of user, while the test's own rights still hold. Both outputs
        // share this one descriptor's offset, so their text lands in the file in the order it was
        // written instead of overwriting each other.
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        dup2(err, 1);
        // The order matters: groups first, then the group, the user last, because once the user
        // has changed the process no longer has the right to change the others.
        if (m_otherUser && (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0)) _exit(126);
        // In a folder that user may enter: the test's own (a build folder under root's home on
        // some machines) may be closed to it.
        if (m_otherUser && chdir(m_root.c_str()) != 0) _exit(126);
        // After the change of user: a change of credentials clears the setting.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The pointers borrow from program, args and env, which live on in the child until execve
        // replaces it. The null at the end of each array is what execve stops at.
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only if execve failed. The reason goes into the output file, where wait() prints
        // it; _exit rather than exit keeps the child from running the test's exit handlers and
        // flushing its copied buffers.
        const std::string why = "execve " + program + ": " + std::strerror(errno) + "\n";
        [[maybe_unused]] const ssize_t written = write(2, why.data(), why.size());
        _exit(127);
    }
    if (pid > 0) {
        m_children.push_back(pid);
        m_stderrOf[pid] = errPath;
    }
    return pid;
}

// Collects the child and returns its exit code, 128 plus the signal number if a signal ended it,
// or -1 if it outlived the limit and was killed here. A segmentation fault (signal 11) thus comes
// back as 139.
int Sandbox::wait(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs and its pid exactly once when it has
    // ended, so a pid can be waited for only once.
    const bool ended = waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A program that ended badly says why on its error output (a sanitizer's report, for one),
    // which the sandbox's removal would take away: shown with the test's output.
    if (code != 0) {
        const auto found = m_stderrOf.find(pid);
        if (found != m_stderrOf.end()) {
            const std::string text = readFile(found->second);
            // The end is kept rather than the beginning: of 25000 bytes the first 5000 are
            // dropped.
            constexpr std::size_t kShown = 20000;
            std::fprintf(stderr, "--- the program %d ended with %d; the end of its error output:\n%s\n---\n",
                         static_cast<int>(pid), code, text.substr(text.size() > kShown ? text.size() - kShown : 0).c_str());
        }
    }
    return code;
}

// Holds the program's standard output as well as its error output, since start() sends both to one
// file. A pid this sandbox did not start gives an empty text.
std::string Sandbox::errorOutput(pid_t pid) const {
    const auto found = m_stderrOf.find(pid);
    return found == m_stderrOf.end() ? std::string() : readFile(found->second);
}

int Sandbox::run(const std::vector<std::string>& args, std::chrono::milliseconds limit, std::string* stderrText) {
    // Taken before start() raises the counter, so it names the file this very run writes. It is
    // read only after wait(), when the program has finished writing.
    const int index = m_runs;
    const int code = wait(start(args), limit);
    if (stderrText) *stderrText = readFile(m_root + "/stderr-" + std::to_string(index) + ".txt");
    return code;
}

std::string Sandbox::log() const { return readFile(logPath()); }

// Reads the whole log again at each try and searches it from the beginning, so a line written
// before the call counts at once. To wait for a repeated event, a test must note the log's length
// first and search from there.
bool Sandbox::waitForLog(const std::string& text, std::chrono::milliseconds limit) const {
    return waitUntil([&] { return log().find(text) != std::string::npos; }, limit);
}

namespace {

// The program's windows come and go while a test looks at the desktop: a window gone between
// the listing and a question about it is an error of that request, which Xlib's own handler
// would turn into the test's exit. While this lives, such errors make the request fail instead.
class VanishedWindowsIgnored {
public:
    // The handler belongs to the whole process, not to this display, so the one before it is kept
    // and put back.
    explicit VanishedWindowsIgnored(::Display* display) : m_display(display), m_previous(XSetErrorHandler(&ignore)) {}
    ~VanishedWindowsIgnored() {
        // Errors arrive some time after their request. The round trip brings in those still on the
        // way while they are being ignored; without it they would reach the restored handler.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    VanishedWindowsIgnored(const VanishedWindowsIgnored&) = delete;
    VanishedWindowsIgnored& operator=(const VanishedWindowsIgnored&) = delete;

private:
    static int ignore(::Display*, XErrorEvent*) { return 0; }
    ::Display* m_display;
    XErrorHandler m_previous;
};

} // namespace

// A null name means the server named by DISPLAY at this moment; a later change of the variable
// does not move the connection.
Desktop::Desktop() : m_display(XOpenDisplay(nullptr)) {}
Desktop::~Desktop() {
    if (m_display) XCloseDisplay(m_display);
}

// Returns a visible window whose title is exactly the name, or 0. All windows of a level are
// compared before any is searched inside, so a top-level match wins over one in a frame. X lists
// children from the bottom of the stack up, so of two equal titles on a level the lower one is
// found.
Window Desktop::findWindow(const std::string& name) const {
    const VanishedWindowsIgnored tolerant(m_display);
    // A window manager puts each top-level window into a frame of its own: the frames' children
    // are looked at too.
    const std::function<Window(Window, int)> within = [&](Window parentWindow, int depth) -> Window {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(m_display, parentWindow, &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(m_display, children[i], &a) || a.map_state != IsViewable) continue;
            char* title = nullptr;
            if (XFetchName(m_display, children[i], &title) && title) {
                if (name == title) found = children[i];
                XFree(title);
            }
        }
        for (unsigned i = 0; i < count && found == 0 && depth > 0; ++i) {
            XWindowAttributes a{};
            // Windows with override_redirect are passed over by window managers and so are never
            // their frames; looking inside them would only find parts of menus and the like.
            if (XGetWindowAttributes(m_display, children[i], &a) && a.map_state == IsViewable && !a.override_redirect)
                found = within(children[i], depth - 1);
        }
        if (children) XFree(children);
        return found;
    };
    // Depth 1 means the root's children and, inside those, one level more.
    return within(DefaultRootWindow(m_display), 1);
}

bool Desktop::geometry(Window w, int& x, int& y, int& width, int& height) const {
    XWindowAttributes a{};
    const VanishedWindowsIgnored tolerant(m_display);
    if (!XGetWindowAttributes(m_display, w, &a)) return false;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame; translating the window's own corner gives its place on the screen. On failure none of
    // the four results is written.
    XTranslateCoordinates(m_display, w, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    width = a.width;
    height = a.height;
    return true;
}

// The answer need not be a real window: X can also report 0 for no focus, or PointerRoot when keys
// follow the pointer. keysReach() deals with the latter.
Window Desktop::focus() const {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(m_display, &w, &revert);
    return w;
}

// A key let go and pressed again within a few milliseconds of the server's time looks like the
// server's own auto-repeat to a toolkit (GLFW then drops the release, and the second Ctrl+ chord
// of Ctrl+A, Ctrl+V is lost), which no hand can do: the server holds each chord's first press a
// little, so that it comes later in its time than whatever was typed before, however fast the
// test sends them.
void Desktop::keys(const std::vector<const char*>& keysyms) {
    constexpr unsigned long kChordGapMs = 40;
    std::vector<KeyCode> codes;
    // A keysym is turned into the key that carries it, without any Shift: a capital letter needs
    // "Shift_L" in the chord before it.
    for (const char* k : keysyms) codes.push_back(XKeysymToKeycode(m_display, XStringToKeysym(k)));
    for (std::size_t i = 0; i < codes.size(); ++i)
        XTestFakeKeyEvent(m_display, codes[i], True, i == 0 ? kChordGapMs : CurrentTime);
    // Let go in reverse order, so the modifiers are still down when the last key comes up, as with
    // Ctrl+Alt+X, where X goes first.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    XSync(m_display, False);
}

void Desktop::move(int x, int y) {
    // Screen -1 is the one the pointer is on. The last argument of these XTest calls is a delay in
    // milliseconds, not a time: CurrentTime is 0, so it means at once.
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XSync(m_display, False);
}

// Each step waits a little, so that the program sees the press, the moves and the release in
// separate passes of its loop, as with a hand on the mouse.
void Desktop::drag(int x0, int y0, int x1, int y1) {
    move(x0, y0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XSync(m_display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Multiplying before dividing makes the eighth step land exactly on the end point: from 100 to
    // 150 the steps go 106, 112, 118 and so on up to 150.
    for (int i = 1; i <= 8; ++i) {
        move(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}

// Leaves the button down, so a test can move the pointer or look at the screen meanwhile;
// release() has to follow, or the button stays held for whatever comes next.
void Desktop::press(int x, int y) {
    move(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XSync(m_display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void Desktop::release() {
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}

void Desktop::click(int x, int y) {
    // The pause after the move lets the program see the pointer arrive before the button goes
    // down; the one before the release keeps both from falling into a single pass of its loop.
    move(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XSync(m_display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}

// Maps each text's name to the last log line about it at or after the given offset, so a later
// layout replaces an earlier one. With screen "menu", the line "Text: menu.item.3 at 10,20 to ..."
// is stored under "item.3".
std::map<std::string, std::string> drawnTexts(const std::string& log, const std::string& screen, std::size_t from) {
    std::map<std::string, std::string> texts;
    // The dot ends the screen's name, so that "menu" does not take in the lines of a screen whose
    // name only begins that way.
    const std::string prefix = "Text: " + screen + ".";
    for (std::size_t at = log.find(prefix, from); at != std::string::npos; at = log.find(prefix, at + 1)) {
        const std::size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t space = line.find(' ', prefix.size());
        texts[line.substr(prefix.size(), space - prefix.size())] = line;
    }
    return texts;
}

// Picks the lines of texts that do not fit a window of the given size. A line whose place cannot
// be read is returned as well, so a changed log format makes a test fail instead of passing with
// nothing checked.
std::vector<std::string> cutTexts(const std::map<std::string, std::string>& texts, int width, int height) {
    static const std::regex place(" at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+) in \\d+x\\d+(, cut)?");
    std::vector<std::string> cut;
    for (const auto& [name, line] : texts) {
        std::smatch m;
        if (!std::regex_search(line, m, place)) {
            cut.push_back(line);
            continue;
        }
        // A text its list is scrolled away from lies above or below the window: across it must fit.
        const bool outOfView = line.find(", out of view") != std::string::npos;
        // The groups are left, top, right and bottom. An edge may touch the border: at width 400 a
        // text that ends at 400 fits, while one that ends at 401 does not.
        const bool outside = std::stoi(m[1]) < 0 || std::stoi(m[3]) > width ||
                             (!outOfView && (std::stoi(m[2]) < 0 || std::stoi(m[4]) > height));
        if (m[5].matched || outside) cut.push_back(line);
    }
    return cut;
}

::testing::AssertionResult captureByHotkey(Desktop& desktop, const Sandbox& box, int x0, int y0, int x1, int y1) {
    // Each step waits for the one before to show: the request in the log, the overlay on the
    // screen, then the boxes. A drag sent before the overlay is up would go to whatever lies
    // beneath. Both log waits search from the start of the log, so they can tell only of a
    // sandbox's first capture.
    desktop.keys({"Control_L", "Alt_L", "x"});
    if (!box.waitForLog("OCR requested")) return ::testing::AssertionFailure() << "no capture came of the hotkey\n" << box.log();
    if (waitForCaptureOverlay(desktop) == 0u) return ::testing::AssertionFailure() << "the capture overlay did not cover the screen";
    desktop.drag(x0, y0, x1, y1);
    if (!box.waitForLog("popup(s) on screen", std::chrono::seconds(120)))
        return ::testing::AssertionFailure() << "no word boxes came of the drag\n" << box.log();
    return ::testing::AssertionSuccess();
}

Window waitForCaptureOverlay(const Desktop& desktop, std::chrono::milliseconds limit) {
    Window w = 0;
    const bool up = waitUntil(
        [&] {
            w = desktop.findWindow("Veltoscope");
            int x = 0, y = 0, width = 0, height = 0;
            // All but a sliver of the screen, whatever the screen's size, and on it (on a Wayland
            // desktop the window waits off the screens, mapped, until the picture is in). The menu
            // window, which goes by the same name, stands at least 80 pixels narrower and 48 lower.
            const int screen = DisplayWidth(desktop.display(), DefaultScreen(desktop.display()));
            const int screenHeight = DisplayHeight(desktop.display(), DefaultScreen(desktop.display()));
            // On a 1280 by 800 screen the window must be wider than 1240 and higher than 760; the
            // menu, at most 1200 by 752, fails both.
            return w != 0 && desktop.geometry(w, x, y, width, height) && width > screen - 40 &&
                   height > screenHeight - 40 && x > -120 && x + width < screen + 120 && y > -120;
        },
        limit);
    // After a timeout w may still hold a window of that name which did not cover the screen, so it
    // is not returned.
    return up ? w : 0;
}

// Tells whether typed keys would arrive at this window: either it has the focus itself, or the
// focus is on the root or follows the pointer and the pointer is over the window.
bool keysReach(const Desktop& desktop, Window w) {
    if (w == 0) return false;
    ::Display* d = desktop.display();
    const Window focus = desktop.focus();
    if (focus == w) return true;
    if (focus != PointerRoot && focus != DefaultRootWindow(d)) return false;
    Window root = 0, child = 0;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &px, &py, &wx, &wy, &mask)) return false;
    int x = 0, y = 0, width = 0, height = 0;
    // The child reported is a direct child of the root, so in the pointer case only a window
    // without a frame can match.
    return child == w && desktop.geometry(w, x, y, width, height) && px >= x && px < x + width && py >= y &&
           py < y + height;
}

// Holds for the whole process and is not undone, unlike VanishedWindowsIgnored, which restores the
// former handler.
void ignoreXErrors() {
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
}

// Searches the whole window tree, mapped or not, for a title that begins with the prefix, and
// returns 0 if there is none. It sets no error handler, so where windows may vanish midway the
// caller needs ignoreXErrors() first.
Window dockedWindow(const Desktop& desktop, const std::string& prefix) {
    ::Display* d = desktop.display();
    std::vector<Window> pending = {DefaultRootWindow(d)};
    while (!pending.empty()) {
        const Window w = pending.back();
        pending.pop_back();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) continue;
        for (unsigned i = 0; i < count; ++i) {
            pending.push_back(children[i]);
            char* name = nullptr;
            // Direct children of the root are left out as matches, though still searched: a docked
            // window sits inside another one, and the same title at the top level is not docked.
            if (w != root && XFetchName(d, children[i], &name) != 0 && name != nullptr) {
                const bool hit = std::string(name).rfind(prefix, 0) == 0;
                XFree(name);
                if (hit) {
                    const Window found = children[i];
                    XFree(children);
                    return found;
                }
            }
        }
        if (children) XFree(children);
    }
    return 0;
}

// True only when a menu item's place can be relied on for a click: it was laid out after the
// offset, the drawing has come to rest since, and the window still has the size of that layout.
// The item's place and the window's corner on the screen are given back. Meant to be asked again
// and again until it holds.
bool settledMenuItem(const Sandbox& box, const Desktop& desktop, Window w, int id, Spot& item, int& x, int& y,
                     std::size_t from) {
    const std::string full = box.log();
    if (from >= full.size()) return false;
    const std::string log = full.substr(from);
    // The " at" right after the number keeps item 1 from matching item 12.
    const std::regex line("Text: menu\\.item\\." + std::to_string(id) +
                          " at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+) in (\\d+)x(\\d+)");
    std::smatch last;
    std::size_t laidOutAt = std::string::npos;
    // The loop runs to the end on purpose: only the last layout of the item counts.
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        last = *it;
        laidOutAt = static_cast<std::size_t>(it->position());
    }
    if (laidOutAt == std::string::npos) return false;
    const std::size_t still = log.rfind("Redraw: still after");
    const std::size_t again = log.rfind("Redraw: main window drawn again");
    // The last rest must come after the layout and must not be followed by another drawing;
    // otherwise the item may still be moving.
    if (still == std::string::npos || still < laidOutAt || (again != std::string::npos && again > still)) return false;
    int width = 0, height = 0;
    if (!desktop.geometry(w, x, y, width, height)) return false;
    if (width != std::stoi(last[5]) || height != std::stoi(last[6])) return false;
    item = {std::stoi(last[1]), std::stoi(last[2]), std::stoi(last[3]), std::stoi(last[4])};
    return true;
}

// Gives the place in the last matching line at or after the offset, since a word may be placed
// more than once. For instance "Popup[0]: word '...' at 10,20 to 50,40" yields 10, 20, 50 and 40
// in that order. The spot is untouched if the word is not found.
bool boxedWordPlace(const Sandbox& box, const std::string& word, Spot& spot, std::size_t from) {
    const std::string log = box.log();
    if (from >= log.size()) return false;
    const std::regex line("Popup\\[\\d+\\]: word '([^']*)' at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    bool found = false;
    for (std::sregex_iterator it(log.begin() + static_cast<long>(from), log.end(), line), end; it != end; ++it) {
        if ((*it)[1] != word) continue;
        spot = {std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5])};
        found = true;
    }
    return found;
}

// Shifts the pointer between x and x + 1, because a pointer set to where it already is makes no
// motion event and the program would see nothing. Each step gives the condition up to 200 ms, so
// the whole may overrun the limit by about that much.
bool nudgeUntil(Desktop& desktop, int x, int y, const std::function<bool()>& seen, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int step = 0;; ++step) {
        desktop.move(x + step % 2, y);
        if (waitUntil(seen, std::chrono::milliseconds(200))) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

bool hoverBoxedWord(Desktop& desktop, const Sandbox& box, const std::string& word, int& x, int& y, std::size_t from) {
    Spot spot;
    if (!waitUntil([&] { return boxedWordPlace(box, word, spot, from); }, 30s)) return false;
    x = spot.cx();
    y = spot.cy();
    // Noted after the word was found and before the pointer moves, so a hover logged earlier for
    // the same word does not count.
    const std::size_t start = box.log().size();
    return nudgeUntil(desktop, x, y, [&] { return box.log().find("Popup: hover '" + word + "'", start) != std::string::npos; });
}

// Three bytes per pixel, row after row: in a shot 100 wide, pixel 5,2 starts at byte (2 * 100 + 5)
// * 3 = 615. Nothing is checked, so x and y must lie inside the shot.
void Desktop::Shot::pixel(int x, int y, int& r, int& g, int& b) const {
    const auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    r = p[0];
    g = p[1];
    b = p[2];
}

// Writes a binary PPM, whose pixel data has the same layout as rgb and so goes out unchanged. The
// result is false if the file could not be opened.
bool Desktop::Shot::savePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return static_cast<bool>(out);
}

// Reads the root window, so everything visible in the rectangle is in the picture. The rectangle
// must lie within the screen: otherwise the server answers with an error, which Xlib's own handler
// turns into the test's exit; with errors ignored, the shot comes back unfilled.
Desktop::Shot Desktop::screenshot(int x, int y, int width, int height) const {
    Shot shot;
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            // Takes red, green and blue from fixed bits, as on a 24-bit screen with red on top:
            // 0x336699 becomes 0x33, 0x66, 0x99.
            const unsigned long p = XGetPixel(image, i, j);
            auto* o = &shot.rgb[(static_cast<std::size_t>(j) * width + i) * 3];
            o[0] = static_cast<unsigned char>((p >> 16) & 0xFF);
            o[1] = static_cast<unsigned char>((p >> 8) & 0xFF);
            o[2] = static_cast<unsigned char>(p & 0xFF);
        }
    XDestroyImage(image);
    return shot;
}

// Draws one line of text in a Noto CJK font on white, one 0xRRGGBB value per pixel. An empty
// result means that FreeType or the font could not be loaded, which TextWindow takes as nothing to
// show.
std::vector<std::uint32_t> textCanvas(const std::string& text, int width, int height, int pixelSize) {
    FT_Library ft = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&ft) != 0) return {};
    if (FT_New_Face(ft, "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, &face) != 0) {
        FT_Done_FreeType(ft);
        return {};
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(width) * height, 0xFFFFFFu);
    int penX = pixelSize / 2;
    // Puts the baseline a third of the size below the middle, so the line looks centred: at height
    // 60 and size 24 it is 30 + 8 = 38.
    const int baseline = height / 2 + pixelSize / 3;
    for (char32_t cp : TestSupport::codePointsOf(text)) {
        // A character that cannot be loaded is skipped without moving the pen, so it leaves no
        // gap.
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
        penX += TestSupport::drawGlyph(canvas, width, height, face->glyph, penX, baseline);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
    return canvas;
}

// Shows the text in a plain window at an exact place, for the program to capture. If there is no
// display or no font, it returns early without a window.
TextWindow::TextWindow(const std::string& text, int x, int y, int width, int height, int pixelSize)
    : m_display(XOpenDisplay(nullptr)) {
    if (m_display == nullptr) return;
    std::vector<std::uint32_t> canvas = textCanvas(text, width, height, pixelSize);
    if (canvas.empty()) return;

    const int screen = DefaultScreen(m_display);
    m_pixmap = XCreatePixmap(m_display, RootWindow(m_display, screen), static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 24);
    XImage* image = XCreateImage(m_display, DefaultVisual(m_display, screen), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(canvas.data()), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, 0);
    GC gc = XCreateGC(m_display, m_pixmap, 0, nullptr);
    XPutImage(m_display, m_pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // XDestroyImage would otherwise call free() on memory that belongs to the vector.
    image->data = nullptr;   // the canvas is ours
    XDestroyImage(image);
    XFreeGC(m_display, gc);

    XSetWindowAttributes attributes{};
    // Keeps a window manager from framing or moving the window, so the text is at the coordinates
    // the test gave.
    attributes.override_redirect = True;
    // As the background, the picture is repainted by the server itself whenever the window is
    // uncovered, so no event loop is needed here.
    attributes.background_pixmap = m_pixmap;
    attributes.event_mask = ButtonPressMask;
    m_window = XCreateWindow(m_display, RootWindow(m_display, screen), x, y, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, 24, InputOutput, DefaultVisual(m_display, screen),
                             CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
    XStoreName(m_display, m_window, "Japanese text");
    XMapRaised(m_display, m_window);
    XSync(m_display, False);
}

// Counts the button presses since the last call, as each one counted is taken off the queue. The
// round trip first brings in those the server has already sent.
int TextWindow::clicks() {
    if (m_display == nullptr) return 0;
    XSync(m_display, False);
    int count = 0;
    XEvent event;
    while (XCheckTypedWindowEvent(m_display, m_window, ButtonPress, &event)) ++count;
    return count;
}

TextWindow::~TextWindow() {
    if (m_display == nullptr) return;
    if (m_window) XDestroyWindow(m_display, m_window);
    if (m_pixmap) XFreePixmap(m_display, m_pixmap);
    XCloseDisplay(m_display);
}

// A selection's data stays with its owner, who must answer each paste, so a thread serves the
// requests for as long as this object lives. The display is used by the constructor first and by
// the thread alone after that.
ClipboardOwner::ClipboardOwner(const std::string& text) : m_text(text), m_display(XOpenDisplay(nullptr)) {
    if (m_display == nullptr) return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    XSetSelectionOwner(m_display, clipboard, m_window, CurrentTime);
    XSync(m_display, False);
    m_thread = std::thread([this] { serve(); });
}

ClipboardOwner::~ClipboardOwner() {
    // The thread must be over before the window and the connection it uses go away; it looks at
    // the flag at least every 20 ms when idle.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_display) {
        if (m_window) XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
}

void ClipboardOwner::serve() {
    const Atom targets = XInternAtom(m_display, "TARGETS", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    while (!m_stop.load()) {
        pollfd wait{ConnectionNumber(m_display), POLLIN, 0};
        // XPending is asked first, because events Xlib has already read into its queue no longer
        // make the socket readable and poll would miss them.
        if (XPending(m_display) == 0 && poll(&wait, 1, 20) <= 0) continue;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != SelectionRequest) continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            // Older clients name no property; by the ICCCM convention the target's name then
            // serves as one.
            reply.property = request.property == None ? request.target : request.property;
            // A request for TARGETS asks which forms are on offer; pasting programs usually send
            // it before asking for the text.
            if (request.target == targets) {
                const Atom offered[] = {targets, utf8, XA_STRING};
                XChangeProperty(m_display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 3);
            } else if (request.target == utf8 || request.target == XA_STRING) {
                XChangeProperty(m_display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(m_text.data()), static_cast<int>(m_text.size()));
            } else {
                // No property in the reply means refusal. It is sent all the same, since the
                // requestor would otherwise wait for its answer in vain.
                reply.property = None;
            }
            XSendEvent(m_display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(m_display);
        }
    }
}

// Runs a command, found through PATH, with its output thrown away. The list must hold at least the
// command's name. A command that cannot be started ends with 127 in the child and is not reported
// here. The kernel kills the child if the test itself dies.
Background::Background(const std::vector<std::string>& argv) {
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
}

// Asks the process to end and then waits without a limit until it has, so no zombie is left
// behind.
Background::~Background() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

// Has the server report the creation, moves and mapping of the root's direct children from now on,
// so it must be made before the window in question appears. The round trip makes sure the request
// is in force on return. The events gather on the desktop's own connection.
ShownPlaces::ShownPlaces(const Desktop& desktop) : m_desktop(desktop) {
    XSelectInput(m_desktop.display(), DefaultRootWindow(m_desktop.display()), SubstructureNotifyMask);
    XSync(m_desktop.display(), False);
}

// Lists each place and size the window was visible at that differs from its present one, so a
// window that jumped or resized in view gives a non-empty result. Created 300x200 at 0,0, mapped
// and then moved to 50,60, it yields "300x200 at 0,0". The events are used up, so a second call
// knows only what came later.
std::vector<std::string> ShownPlaces::otherThanNow(Window w) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!m_desktop.geometry(w, x, y, width, height)) return {"no such window"};
    // The window's size and place as the events tell them, and each one it had while mapped.
    int at[4] = {0, 0, 0, 0};
    bool mapped = false;
    std::vector<std::string> shown;
    const auto note = [&] {
        if (at[0] != x || at[1] != y || at[2] != width || at[3] != height)
            shown.push_back(std::to_string(at[2]) + "x" + std::to_string(at[3]) + " at " + std::to_string(at[0]) + "," +
                            std::to_string(at[1]));
    };
    ::Display* d = m_desktop.display();
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == CreateNotify && e.xcreatewindow.window == w) {
            const XCreateWindowEvent& c = e.xcreatewindow;
            at[0] = c.x, at[1] = c.y, at[2] = c.width, at[3] = c.height;
        } else if (e.type == ConfigureNotify && e.xconfigure.window == w) {
            const XConfigureEvent& c = e.xconfigure;
            at[0] = c.x, at[1] = c.y, at[2] = c.width, at[3] = c.height;
            // Changes before the window is mapped are only remembered, as nobody could see them;
            // the mapping then notes the place they led to.
            if (mapped) note();
        } else if (e.type == MapNotify && e.xmap.window == w) {
            mapped = true;
            note();
        } else if (e.type == UnmapNotify && e.xunmap.window == w) {
            mapped = false;
        }
    }
    return shown;
}

} // namespace ShellTest
