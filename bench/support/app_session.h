#pragma once
// What the benchmarks that drive velto_app share: a fresh home for one run of the program under
// a private X server, its log and figures from /proc, XTest input, and a window of ours that
// shows Japanese lines. Header only: each benchmark folder is a program of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "../../tests/support/glyph_canvas.h"
#include "../../tests/support/private_x_server.h"

namespace AppBench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;


inline constexpr int kPageX = 100, kPageY = 100, kPageWidth = 1400, kLineHeight = 64, kPixelSize = 40;

inline const char* const kLines[] = {
    "日本人は箸で食べるかもしれない",
    "大きい橋を渡って駅まで歩いて行く",
    "小さい本を読んでいる子供がいます",
    "昨日は雨が降ったので家にいました",
    "新しい仕事を始めるのは難しいです",
    "友達と一緒に映画を見に行きたい",
    "この町には古いお寺がたくさんある",
    "毎朝コーヒーを飲みながら新聞を読む",
};

inline double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// User plus system time of the process and all its threads so far, in seconds.
inline double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stod(field);
        if (i == 15) system = std::stod(field);
    }
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline std::vector<char32_t> codePoints(const std::string& text) { return TestSupport::codePointsOf(text); }

// A window showing `lines` black on white, kept by the server as its background so that it shows
// again at once when a window above it goes away. With a dark band, the white page lies between
// two bands of a dark desktop that much high (a page on a dark desktop, captured with it).
class Page {
public:
    Page(::Display* display, int lineCount, int darkBand = 0)
        : m_display(display), m_lines(lineCount), m_darkBand(darkBand) {
        const int paper = lineCount * kLineHeight + kLineHeight / 2;
        m_height = paper + 2 * darkBand;
        std::vector<std::uint32_t> canvas(static_cast<std::size_t>(kPageWidth) * m_height, 0xFFFFFFu);
        for (int y = 0; y < m_height; ++y)
            if (y < darkBand || y >= darkBand + paper)
                std::fill_n(canvas.begin() + static_cast<std::ptrdiff_t>(y) * kPageWidth, kPageWidth, 0x202428u);
        FT_Library ft = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&ft) != 0) return;
        if (FT_New_Face(ft, "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, &face) != 0) {
            FT_Done_FreeType(ft);
            return;
        }
        FT_Set_Pixel_Sizes(face, 0, kPixelSize);
        for (int l = 0; l < lineCount; ++l) {
            int penX = kPixelSize / 2;
            const int baseline = darkBand + kLineHeight / 2 + l * kLineHeight + kPixelSize * 2 / 3;
            for (char32_t cp : codePoints(kLines[l])) {
                if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
                penX += TestSupport::drawGlyph(canvas, kPageWidth, m_height, face->glyph, penX, baseline);
            }
        }
        FT_Done_Face(face);
        FT_Done_FreeType(ft);

        const int screen = DefaultScreen(display);
        const Pixmap pixmap = XCreatePixmap(display, RootWindow(display, screen), kPageWidth,
                                            static_cast<unsigned>(m_height), 24);
        XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                     reinterpret_cast<char*>(canvas.data()), kPageWidth,
                                     static_cast<unsigned>(m_height), 32, 0);
        GC gc = XCreateGC(display, pixmap, 0, nullptr);
        XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, kPageWidth, static_cast<unsigned>(m_height));
        image->data = nullptr;   // the canvas is ours
        XDestroyImage(image);
        XFreeGC(display, gc);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixmap = pixmap;
        m_window = XCreateWindow(display, RootWindow(display, screen), kPageX, kPageY, kPageWidth,
                                 static_cast<unsigned>(m_height), 0, 24, InputOutput, DefaultVisual(display, screen),
                                 CWOverrideRedirect | CWBackPixmap, &attributes);
        XStoreName(display, m_window, "Japanese page");
        XMapWindow(display, m_window);
        XSync(display, False);
    }
    void raise() const {
        XRaiseWindow(m_display, m_window);
        XSync(m_display, False);
    }
    int lines() const { return m_lines; }
    int height() const { return m_height; }
    int darkBand() const { return m_darkBand; }

private:
    ::Display* m_display;
    Window m_window = 0;
    int m_lines;
    int m_darkBand;
    int m_height = 0;
};

// One run of one program: a fresh home holding a copy of the dictionaries.
class Run {
public:
    Run(const fs::path& program, const fs::path& database) {
        char tmpl[] = "/tmp/velto-road-XXXXXX";
        m_root = mkdtemp(tmpl);
        fs::create_directories(m_root / "prefix/bin");
        fs::create_directories(m_root / "prefix/share/veltoscope/models");
        fs::create_directories(m_root / "home/.config/Veltoscope");
        fs::create_directories(m_root / "home/.local/share/Veltoscope");
        fs::create_directories(m_root / "run");
        fs::permissions(m_root / "run", fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(program, m_root / "prefix/bin/velto_app");
        std::error_code ec;
        fs::create_directory_symlink(fs::canonical(program.parent_path() / "models/ppocr"),
                                     m_root / "prefix/share/veltoscope/models/ppocr", ec);
        fs::copy(database, m_root / "home/.local/share/Veltoscope/db", fs::copy_options::recursive);
        // The MeCab dictionary the update installs beside the database's folder.
        const fs::path mecab = database.parent_path() / "mecab";
        if (fs::is_directory(mecab, ec))
            fs::create_directory_symlink(fs::canonical(mecab), m_root / "home/.local/share/Veltoscope/mecab", ec);
        // A loaded machine can take longer than the default recognition deadline; a capture
        // abandoned for it would tell nothing about the road.
        // The guided tour opens by itself for a newcomer once the program is ready; under load that
        // came after the first capture's hotkey and took the capture over.
        std::ofstream(m_root / "home/.config/Veltoscope/config.yml")
            << "log_level: debug\nocr:\n  timeout_ms: 60000\napp:\n  tour_done: true\n";
    }
    ~Run() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_keepLogAs.empty()) {
            std::error_code ec;
            fs::copy_file(m_root / "home/.local/state/Veltoscope/log.txt", m_keepLogAs,
                          fs::copy_options::overwrite_existing, ec);
        }
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // `env` adds to the program's environment ("NAME=value").
    pid_t start(const std::vector<std::string>& env = {}) {
        m_env = env;
        m_pid = spawn({}, "stderr.txt");
        return m_pid;
    }
    // A second copy with `args` (it hands them to the running one), waited for.
    void tell(const std::vector<std::string>& args) {
        const pid_t pid = spawn(args, "stderr-tell.txt");
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }
    void keepLogAs(fs::path path) { m_keepLogAs = std::move(path); }
    std::string log() const { return readFile(m_root / "home/.local/state/Veltoscope/log.txt"); }
    std::size_t count(const std::string& text) const {
        const std::string all = log();
        std::size_t n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    // Polls every millisecond, so the moment a line appears is known closely.
    bool waitForCount(const std::string& text, std::size_t n, std::chrono::milliseconds limit) const {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            if (count(text) >= n) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

private:
    pid_t spawn(const std::vector<std::string>& args, const char* errName) {
        const std::string program = (m_root / "prefix/bin/velto_app").string();
        const std::string err = (m_root / errName).string();
        std::vector<std::string> env = {"HOME=" + (m_root / "home").string(),
                                        "XDG_RUNTIME_DIR=" + (m_root / "run").string(),
                                        std::string("DISPLAY=") + std::getenv("DISPLAY"), "PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8"};
        env.insert(env.end(), m_env.begin(), m_env.end());
        std::vector<std::string> argStrings{program};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            dup2(fd, 1);
            std::vector<char*> argv;
            for (auto& a : argStrings) argv.push_back(a.data());
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }

    fs::path m_root;
    fs::path m_keepLogAs;
    std::vector<std::string> m_env;
    pid_t m_pid = -1;
};

inline void keys(::Display* d, std::initializer_list<const char*> names) {
    std::vector<KeyCode> codes;
    for (const char* k : names) codes.push_back(XKeysymToKeycode(d, XStringToKeysym(k)));
    for (KeyCode c : codes) XTestFakeKeyEvent(d, c, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
    XSync(d, False);
}

inline void click(::Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(60ms);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(60ms);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

inline void move(::Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

// The press, the moves and the release reach the program in separate passes of its loop, as a
// hand on the mouse makes them. Returns the moment of the release.
inline Clock::time_point drag(::Display* d, int x0, int y0, int x1, int y1) {
    move(d, x0, y0);
    std::this_thread::sleep_for(60ms);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(60ms);
    for (int i = 1; i <= 6; ++i) {
        move(d, x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6);
        std::this_thread::sleep_for(20ms);
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    return Clock::now();
}

// A program to measure: label=path[,NAME=value...], NAME=value adding to its environment.
struct Program {
    std::string label;
    fs::path path;
    std::vector<std::string> env;
};

struct Arguments {
    int rounds = 3;
    int seconds = 20;
    fs::path database;
    fs::path logs;
    std::vector<Program> programs;
};

// [--rounds N] [--seconds S] [--logs DIR] --database DIR label=path[,NAME=value...] ...; false
// when no program or no database folder was given.
inline bool readArguments(int argc, char** argv, Arguments& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            out.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--seconds" && i + 1 < argc) {
            out.seconds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--logs" && i + 1 < argc) {
            out.logs = fs::absolute(argv[++i]);
        } else if (a == "--database" && i + 1 < argc) {
            out.database = fs::absolute(argv[++i]).lexically_normal();
            if (out.database.filename().empty()) out.database = out.database.parent_path();
        } else if (const auto eq = a.find('='); eq != std::string::npos) {
            Program program{a.substr(0, eq), {}, {}};
            std::stringstream rest(a.substr(eq + 1));
            std::string part;
            std::getline(rest, part, ',');
            program.path = fs::absolute(part);
            while (std::getline(rest, part, ',')) program.env.push_back(part);
            out.programs.push_back(std::move(program));
        }
    }
    return !out.programs.empty() && !out.database.empty() && fs::is_directory(out.database);
}

// The mapped top-level window named `name`, also inside the frame a window manager put around
// it; 0 when there is none.
inline Window findTopLevel(::Display* d, const char* name, Window under = 0, int depth = 1) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, under == 0 ? DefaultRootWindow(d) : under, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* title = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(d, children[i], &title) != 0 && title != nullptr) {
            if (std::string(title) == name && XGetWindowAttributes(d, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(title);
        }
    }
    for (unsigned i = 0; i < count && found == 0 && depth > 0; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            !attributes.override_redirect)
            found = findTopLevel(d, name, children[i], depth - 1);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The capture overlay covers the screen: only then does a drag reach the program.
inline bool captureOverlayUp(::Display* d) {
    const Window w = findTopLevel(d, "Veltoscope");
    XWindowAttributes attributes{};
    return w != 0 && XGetWindowAttributes(d, w, &attributes) != 0 &&
           attributes.width > DisplayWidth(d, DefaultScreen(d)) - 120;
}

// Waits until the capture overlay covers the screen; false after `limit`.
inline bool waitForCaptureOverlay(::Display* d, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!captureOverlayUp(d)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline int ignoreXErrors(::Display*, XErrorEvent*) { return 0; }

// A connection to a private X server of the benchmark's own, its screen `screen` large; null
// (with the reason printed) when none can start.
inline ::Display* openPrivateDisplay(const std::string& screen = "1920x1080x24") {
    std::string why;
    if (!TestSupport::startPrivateXServer(why, screen)) {
        std::printf("no private X server (%s): nothing measured\n", why.c_str());
        return nullptr;
    }
    ::Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::printf("the private X server refused a connection: nothing measured\n");
        return nullptr;
    }
    XSetErrorHandler(&ignoreXErrors);
    return d;
}

// Where a run's log is kept (empty without --logs).
inline fs::path keptLog(const Arguments& a, const std::string& name) {
    if (a.logs.empty()) return {};
    std::error_code ec;
    fs::create_directories(a.logs, ec);
    return a.logs / (name + ".txt");
}

inline double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace AppBench
