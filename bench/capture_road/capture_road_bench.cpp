// Figures for the way from a capture to word boxes in the running program: velto_app under a
// private Xvfb, a page of 3 and one of 8 Japanese lines drawn by FreeType, and captures made as
// a user makes them (Ctrl+Alt+X, a drag). For each capture: the time from the release of the
// drag to the boxes being on the screen as seen from outside, the program's own times per
// stage (when it logs them), and its resident memory; also the memory when idle.
//
//   bench_capture_road [--rounds N] [--logs DIR] --database DIR label=path/to/velto_app [label=...]
//
// --logs keeps each run's log as DIR/<label>-<round>.txt (the runs' homes are removed).
//
// Several programs (the previous build and this one) run in turns, round after round, so that
// the noise of a shared machine falls on all of them alike; the figures are medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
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

#include "../../tests/support/private_x_server.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kCaptures = 10;
constexpr int kPageX = 100, kPageY = 100, kPageWidth = 1400, kLineHeight = 64, kPixelSize = 40;

const char* const kLines[] = {
    "日本人は箸で食べるかもしれない",
    "大きい橋を渡って駅まで歩いて行く",
    "小さい本を読んでいる子供がいます",
    "昨日は雨が降ったので家にいました",
    "新しい仕事を始めるのは難しいです",
    "友達と一緒に映画を見に行きたい",
    "この町には古いお寺がたくさんある",
    "毎朝コーヒーを飲みながら新聞を読む",
};

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::vector<char32_t> codePoints(const std::string& text) {
    std::vector<char32_t> cps;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        cps.push_back(cp);
        i += static_cast<std::size_t>(n);
    }
    return cps;
}

// A window showing `lines` black on white, kept by the server as its background so that it shows
// again at once when a window above it goes away.
class Page {
public:
    Page(::Display* display, int lineCount) : m_display(display), m_lines(lineCount) {
        m_height = lineCount * kLineHeight + kLineHeight / 2;
        std::vector<std::uint32_t> canvas(static_cast<std::size_t>(kPageWidth) * m_height, 0xFFFFFFu);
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
            const int baseline = kLineHeight / 2 + l * kLineHeight + kPixelSize * 2 / 3;
            for (char32_t cp : codePoints(kLines[l])) {
                if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
                const FT_GlyphSlot g = face->glyph;
                for (unsigned row = 0; row < g->bitmap.rows; ++row)
                    for (unsigned col = 0; col < g->bitmap.width; ++col) {
                        const int px = penX + g->bitmap_left + static_cast<int>(col);
                        const int py = baseline - g->bitmap_top + static_cast<int>(row);
                        if (px < 0 || py < 0 || px >= kPageWidth || py >= m_height) continue;
                        const unsigned v = 255u - g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
                        canvas[static_cast<std::size_t>(py) * kPageWidth + px] = (v << 16) | (v << 8) | v;
                    }
                penX += static_cast<int>(g->advance.x >> 6);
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

private:
    ::Display* m_display;
    Window m_window = 0;
    int m_lines;
    int m_height = 0;
};

struct Capture {
    int lines = 0;
    double seenMs = -1;                     // release to the boxes on the screen, from outside
    std::map<std::string, double> stages;   // the program's own figures
    long rssKb = -1;
};

struct Session {
    long idleKb = -1;
    std::vector<Capture> captures;
    bool ok = false;
    std::string why;
};

// One run of one program: a fresh home holding a copy of the dictionaries, ten captures.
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

    pid_t start() {
        const std::string program = (m_root / "prefix/bin/velto_app").string();
        const std::string err = (m_root / "stderr.txt").string();
        std::vector<std::string> env = {"HOME=" + (m_root / "home").string(),
                                        "XDG_RUNTIME_DIR=" + (m_root / "run").string(),
                                        std::string("DISPLAY=") + std::getenv("DISPLAY"), "PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8"};
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            dup2(fd, 1);
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            std::vector<char*> envp;
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        return m_pid;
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
    fs::path m_root;
    fs::path m_keepLogAs;
    pid_t m_pid = -1;
};

void keys(::Display* d, std::initializer_list<const char*> names) {
    std::vector<KeyCode> codes;
    for (const char* k : names) codes.push_back(XKeysymToKeycode(d, XStringToKeysym(k)));
    for (KeyCode c : codes) XTestFakeKeyEvent(d, c, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
    XSync(d, False);
}

void move(::Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

// The press, the moves and the release reach the program in separate passes of its loop, as a
// hand on the mouse makes them. Returns the moment of the release.
Clock::time_point drag(::Display* d, int x0, int y0, int x1, int y1) {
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

int ignoreXErrors(::Display*, XErrorEvent*) { return 0; }

// A band of the screen through the middle of the page's first line.
std::vector<char> firstLineBand(::Display* d) {
    const int y = kPageY + kLineHeight / 2 + kPixelSize / 3;
    XImage* image = XGetImage(d, DefaultRootWindow(d), kPageX, y, kPageWidth, 2, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<char> bytes(image->data, image->data + static_cast<std::size_t>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return bytes;
}

Window findTopLevel(::Display* d, const char* name) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* title = nullptr;
        if (XFetchName(d, children[i], &title) != 0 && title != nullptr) {
            if (std::string(title) == name) found = children[i];
            XFree(title);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Seen from outside: the program's popup window is mapped and the page's first line no longer
// shows as it was (the boxes are drawn over it). Polled every millisecond.
bool waitForBoxesOnScreen(::Display* d, const std::vector<char>& page, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    Window popups = 0;
    while (Clock::now() < until) {
        if (popups == 0) popups = findTopLevel(d, "Veltoscope popups");
        XWindowAttributes attributes{};
        if (popups != 0 && XGetWindowAttributes(d, popups, &attributes) != 0 && attributes.map_state == IsViewable &&
            firstLineBand(d) != page)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// The newest "Capture road:" line's stages, and the engine's own detection and recognition times.
std::map<std::string, double> stagesFromLog(const std::string& log, std::size_t from) {
    std::map<std::string, double> out;
    const std::string tail = log.substr(std::min(from, log.size()));
    std::smatch m;
    const std::regex road("Capture road: (unmap [^\\n]*ms in all)");
    if (std::regex_search(tail, m, road)) {
        const std::string line = m[1];
        const std::regex stage("([a-z ]+) ([0-9.]+) ms");
        for (auto it = std::sregex_iterator(line.begin(), line.end(), stage); it != std::sregex_iterator(); ++it) {
            std::string name = (*it)[1];
            while (!name.empty() && (name.front() == ' ' || name.front() == ';')) name.erase(0, 1);
            if (name == "ms in all" || name.empty()) continue;
            out[name] = std::stod((*it)[2]);
        }
        const std::regex total("([0-9.]+) ms in all");
        if (std::regex_search(line, m, total)) out["road in all"] = std::stod(m[1]);
    }
    if (std::regex_search(tail, m, std::regex("PaddleOCR detection: \\d+ boxes in ([0-9.]+)ms")))
        out["engine: detection"] = std::stod(m[1]);
    if (std::regex_search(tail, m, std::regex("PaddleOCR recognition: \\d+ texts in ([0-9.]+)ms")))
        out["engine: recognition"] = std::stod(m[1]);
    if (std::regex_search(tail, m, std::regex("first lookups \\((\\d+)\\) done ([0-9.]+) ms after the release")))
        out["first lookups done"] = std::stod(m[2]);
    return out;
}

Session runSession(const fs::path& program, const fs::path& database, ::Display* d, const Page& three,
                   const Page& eight, const fs::path& keepLogAs) {
    Session s;
    Run run(program, database);
    if (!keepLogAs.empty()) run.keepLogAs(keepLogAs);
    run.start();
    if (!run.waitForCount("Entering main loop...", 1, 60s) || !run.waitForCount("OCRManager: engine ready", 1, 120s)) {
        s.why = "the program did not become ready";
        return s;
    }
    // The start-up's own warm-up (dictionaries, word index) settles before the idle figure.
    std::this_thread::sleep_for(5s);
    s.idleKb = residentKb(run.pid());
    for (int i = 0; i < kCaptures; ++i) {
        const Page& page = i % 2 == 0 ? three : eight;
        keys(d, {"Escape"});   // any boxes of the previous capture go
        std::this_thread::sleep_for(200ms);
        page.raise();
        const std::size_t requested = run.count("OCR requested");
        const std::size_t shown = run.count("popup(s) on screen");
        const std::size_t logAt = run.log().size();
        const std::vector<char> pageBand = firstLineBand(d);
        keys(d, {"Control_L", "Alt_L", "x"});
        if (!run.waitForCount("OCR requested", requested + 1, 10s)) {
            s.why = "the hotkey did not open the overlay";
            return s;
        }
        std::this_thread::sleep_for(300ms);
        const auto released = drag(d, kPageX - 10, kPageY - 10, kPageX + kPageWidth + 10, kPageY + page.height() + 10);
        Capture c;
        c.lines = page.lines();
        // The log is written out about once a second, so the moment comes from the screen.
        const bool seen = waitForBoxesOnScreen(d, pageBand, 30s);
        const auto seenAt = Clock::now();
        if (!seen || !run.waitForCount("popup(s) on screen", shown + 1, 30s)) {
            const std::string log = run.log();
            s.why = "no word boxes after capture " + std::to_string(i + 1) + "; the log ends:\n" +
                    log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
            return s;
        }
        c.seenMs = msBetween(released, seenAt);
        // The stages' line follows the first frame; the lookups run after it.
        run.waitForCount("Capture road: first lookups", run.count("Capture road: first lookups") + 1, 3s);
        std::this_thread::sleep_for(300ms);
        c.stages = stagesFromLog(run.log(), logAt);
        c.rssKb = residentKb(run.pid());
        s.captures.push_back(c);
    }
    s.ok = true;
    return s;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    fs::path database;
    fs::path logs;
    std::vector<std::pair<std::string, fs::path>> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--logs" && i + 1 < argc) {
            logs = fs::absolute(argv[++i]);
        } else if (a == "--database" && i + 1 < argc) {
            database = fs::absolute(argv[++i]).lexically_normal();
            if (database.filename().empty()) database = database.parent_path();
        } else if (const auto eq = a.find('='); eq != std::string::npos) {
            programs.emplace_back(a.substr(0, eq), fs::absolute(a.substr(eq + 1)));
        }
    }
    if (programs.empty() || database.empty() || !fs::is_directory(database)) {
        std::fprintf(stderr,
                     "usage: %s [--rounds N] [--logs DIR] --database DIR label=velto_app [label=velto_app ...]\n"
                     "DIR is a folder holding corpus.db3 (and what is stored beside it), e.g. build/bin/db\n",
                     argv[0]);
        return 2;
    }
    std::string why;
    if (!TestSupport::startPrivateXServer(why)) {
        std::printf("no private X server (%s): nothing measured\n", why.c_str());
        return 0;
    }
    ::Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::printf("the private X server refused a connection: nothing measured\n");
        return 0;
    }
    XSetErrorHandler(&ignoreXErrors);
    const Page eight(d, 8);
    const Page three(d, 3);

    std::map<std::string, std::vector<Session>> sessions;
    for (int r = 0; r < rounds; ++r)
        for (const auto& [label, program] : programs) {
            fs::path keepLogAs;
            if (!logs.empty()) {
                std::error_code ec;
                fs::create_directories(logs, ec);
                keepLogAs = logs / (label + "-" + std::to_string(r + 1) + ".txt");
            }
            Session s = runSession(program, database, d, three, eight, keepLogAs);
            std::printf("round %d, %s: %s\n", r + 1, label.c_str(), s.ok ? "done" : s.why.c_str());
            std::fflush(stdout);
            sessions[label].push_back(std::move(s));
        }

    std::printf("\nMedians over %d round(s) of %d captures, alternating a page of 3 and of 8 lines.\n", rounds,
                kCaptures);
    std::vector<std::string> rows = {"release to boxes seen", "unmap", "grab", "conversion", "engine: detection",
                                     "engine: recognition", "recognition", "splitting", "boxes", "first frame",
                                     "waiting", "road in all", "first lookups done"};
    for (const int lines : {3, 8}) {
        std::printf("\n%d lines (ms)%*s", lines, 16, "");
        for (const auto& [label, program] : programs) std::printf("%14s", label.c_str());
        std::printf("\n");
        for (const std::string& row : rows) {
            std::printf("  %-26s", row.c_str());
            for (const auto& [label, program] : programs) {
                std::vector<double> v;
                for (const Session& s : sessions[label])
                    for (const Capture& c : s.captures) {
                        if (c.lines != lines) continue;
                        if (row == "release to boxes seen") v.push_back(c.seenMs);
                        else if (auto it = c.stages.find(row); it != c.stages.end()) v.push_back(it->second);
                    }
                if (v.empty()) std::printf("%14s", "-");
                else std::printf("%14.1f", median(v));
            }
            std::printf("\n");
        }
    }
    // The first capture pays for whatever the start-up left to do; the rest should be alike.
    std::printf("\nRelease to boxes seen, capture by capture (ms; odd captures 3 lines, even 8)\n");
    for (const auto& [label, program] : programs) {
        std::printf("  %-12s", label.c_str());
        for (int i = 0; i < kCaptures; ++i) {
            std::vector<double> v;
            for (const Session& s : sessions[label])
                if (static_cast<int>(s.captures.size()) > i) v.push_back(s.captures[i].seenMs);
            if (v.empty()) std::printf("%8s", "-");
            else std::printf("%8.0f", median(v));
        }
        std::printf("\n");
    }

    std::printf("\nResident memory (MB)%*s", 8, "");
    for (const auto& [label, program] : programs) std::printf("%14s", label.c_str());
    std::printf("\n");
    std::vector<std::pair<std::string, int>> memoryRows = {{"idle", -1}};
    for (int i = 0; i < kCaptures; ++i) memoryRows.emplace_back("after capture " + std::to_string(i + 1), i);
    for (const auto& [name, index] : memoryRows) {
        std::printf("  %-26s", name.c_str());
        for (const auto& [label, program] : programs) {
            std::vector<double> v;
            for (const Session& s : sessions[label]) {
                if (index < 0 && s.idleKb > 0) v.push_back(s.idleKb / 1024.0);
                if (index >= 0 && static_cast<int>(s.captures.size()) > index && s.captures[index].rssKb > 0)
                    v.push_back(s.captures[index].rssKb / 1024.0);
            }
            if (v.empty()) std::printf("%14s", "-");
            else std::printf("%14.1f", median(v));
        }
        std::printf("\n");
    }
    XCloseDisplay(d);
    return 0;
}
