#pragma once
// Drives the built velto_app as a user would: a private Xvfb, a fresh home with its own XDG
// folders (nothing of the real user's is touched), the program as a child process, XTest input,
// screenshots, and a window of ours that shows Japanese text.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// Xlib's own declarations of the types used here, so that a test file that never calls Xlib
// does not take its macros (None, Bool, Success...), which break headers included after them.
typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;
typedef XID Pixmap;

namespace testing {
class AssertionResult;
}

namespace ShellTest {

using namespace std::chrono_literals;

// The process's private X server; DISPLAY points at it. False when none can start. The first
// call in a process sets the screen's size ("1920x1080x24" unless given).
bool startPrivateDisplay(std::string& why);
bool startPrivateDisplay(std::string& why, const std::string& screen);

// Builds a main database at `db` from the fixture dictionaries a lookup needs: words, kanji,
// stroke order, morphemes and accents.
void installFixtureDictionaries(const std::filesystem::path& db);

// The settings that point every dictionary at the small source files of the test fixtures, as
// addresses below `base` (a file:// folder or a loopback server's folder); JMdict's words below
// `jmdictBase`.
std::string fixtureSources(const std::string& base, const std::string& jmdictBase);

// An installation of the program: prefix/bin/velto_app with its models under
// prefix/share/veltoscope, and a home whose XDG folders live in the same temporary folder.
// By default the home holds a main database with every required dictionary, built from the
// small sources of the test fixtures, so the program starts idle; Data::Empty is a first run.
class Sandbox {
public:
    enum class Data { Dictionaries, Empty };
    explicit Sandbox(Data data = Data::Dictionaries);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& root() const { return m_root; }
    std::string logPath() const;
    std::string configPath() const;
    std::string databasePath() const;
    // Writes config.yml. Unless the sandbox is kept for a newcomer, the settings also say that
    // the guided tour was done, so that it does not open by itself over what a test drives.
    void writeConfig(const std::string& yaml);
    // A newcomer's settings: the tour opens by itself once the program is idle.
    void keepTourForNewcomer();

    // Starts velto_app with the arguments; its standard error goes to a file of its own.
    pid_t start(const std::vector<std::string>& args = {});
    // Runs velto_app to its end; the exit code, or -1 when it did not end in time.
    int run(const std::vector<std::string>& args, std::chrono::milliseconds limit, std::string* stderrText = nullptr);
    // The exit code of a started child, or -1 when it did not end in time (it is killed then).
    int wait(pid_t pid, std::chrono::milliseconds limit);
    // What a started child wrote on its error output so far.
    std::string errorOutput(pid_t pid) const;
    std::string log() const;
    bool waitForLog(const std::string& text, std::chrono::milliseconds limit = 60s) const;
    void keep() { m_keep = true; }
    // The PATH the program is started with (/usr/bin:/bin unless set).
    void setPath(const std::string& path) { m_path = path; }
    // More NAME=value entries for the programs started from now on (a desktop's session).
    void addEnvironment(const std::vector<std::string>& entries) { m_extraEnv.insert(m_extraEnv.end(), entries.begin(), entries.end()); }
    // Runs the program as another user from now on (a desktop that serves only its own user's
    // programs): the home and the runtime folder become that user's.
    void runAs(uid_t uid, gid_t gid);

private:
    std::string m_root;
    std::vector<pid_t> m_children;
    int m_runs = 0;
    std::map<pid_t, std::string> m_stderrOf;
    bool m_keep = false;
    bool m_tourDone = true;
    std::string m_config;
    std::string m_path = "/usr/bin:/bin";
    std::vector<std::string> m_extraEnv;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_otherUser = false;
};

// Every limit here only guards against a hang: on a loaded machine the program can take many
// seconds to start, to quit or to draw.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s);

// A connection of the test's own to the private server.
class Desktop {
public:
    Desktop();
    ~Desktop();
    ::Display* display() const { return m_display; }
    // The mapped top-level window whose WM_NAME is `name` (0 when none).
    Window findWindow(const std::string& name) const;
    bool geometry(Window w, int& x, int& y, int& width, int& height) const;
    Window focus() const;
    void keys(const std::vector<const char*>& keysyms);
    void move(int x, int y);
    void drag(int x0, int y0, int x1, int y1);
    // A drag in two halves, to look at the screen while the button is held.
    void press(int x, int y);
    void release();
    void click(int x, int y);

    struct Shot {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        void pixel(int x, int y, int& r, int& g, int& b) const;
        bool savePpm(const std::string& path) const;
    };
    Shot screenshot(int x, int y, int width, int height) const;

private:
    ::Display* m_display = nullptr;
};

// The capture overlay (the program's window over the whole screen) once it is up: only then
// does a drag reach the program. 0 when it did not come up.
Window waitForCaptureOverlay(const Desktop& desktop, std::chrono::milliseconds limit = 30s);

// True when keys typed now go to `w`: it has the input focus, or the focus is the root window
// (or follows the pointer) and the pointer stands over `w`.
bool keysReach(const Desktop& desktop, Window w);

// A capture as a learner makes it, in a program that is ready to recognise: the capture hotkey,
// the overlay, a drag from (x0, y0) to (x1, y1), until the word boxes are on screen.
::testing::AssertionResult captureByHotkey(Desktop& desktop, const Sandbox& box, int x0, int y0, int x1, int y1);

// Windows come and go while a tree of them is walked (a tray host docks and reparents): sets an
// X error handler for such walks, under which a lost window is no error.
void ignoreXErrors();

// A window below the top level (docked in a tray host) whose name starts with `prefix`; 0 when
// there is none.
Window dockedWindow(const Desktop& desktop, const std::string& prefix);

// A place on the desktop, from the program's log.
struct Spot {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

// The menu's item `id` (its place in the window) once the menu stands at its own size and place:
// its last layout was made in a window of the size the desktop now gives `w`, and the main window
// has not been drawn since (the log's "Redraw: still"). The menu lays out its first frames
// hidden, for the whole screen and then for an estimated height, and a menu drawn afresh for a
// new notice takes a new size in place: an item clicked before it settles may be missed. `x`,
// `y` are the window's place on the screen; only the log from the offset `from` on counts.
bool settledMenuItem(const Sandbox& box, const Desktop& desktop, Window w, int id, Spot& item, int& x, int& y,
                     std::size_t from = 0);

// The sizes and places the X server gave top-level windows while they were mapped, from the
// root window's structure events: made before the program starts, read once its window stands.
class ShownPlaces {
public:
    explicit ShownPlaces(const Desktop& desktop);
    // Each size and place `w` had while mapped ("WxH at X,Y") other than the one it stands at
    // now; empty when it showed only there. Reads the events that came so far.
    std::vector<std::string> otherThanNow(Window w);

private:
    const Desktop& m_desktop;
};

// The texts a screen last logged it drew ("Text: <screen>.<name> at x0,y0 to x1,y1 in WxH[, cut]
// [, out of view]"), by name, each as its last line; from the log offset `from` on.
std::map<std::string, std::string> drawnTexts(const std::string& log, const std::string& screen, std::size_t from = 0);
// The lines of drawnTexts that a window cuts, or that stand outside a window of width x height
// (across only for a text scrolled out of view).
std::vector<std::string> cutTexts(const std::map<std::string, std::string>& texts, int width, int height);

// Where the word boxes last put `word` ("Popup[0]: word '<word>' at x0,y0 to x1,y1"), logged
// after the offset `from`.
bool boxedWordPlace(const Sandbox& box, const std::string& word, Spot& spot, std::size_t from = 0);

// Keeps the pointer at (x, y), nudging it by a pixel, until `seen` holds: a program sees a
// hover only when the pointer moved between two of its frames, however slowly they come.
bool nudgeUntil(Desktop& desktop, int x, int y, const std::function<bool()>& seen, std::chrono::milliseconds limit = 30s);

// Brings the pointer onto a word of the word boxes and keeps it there until the program hovers
// it ("Popup: hover '<word>'" after the offset `from`); x and y are where the pointer rests.
bool hoverBoxedWord(Desktop& desktop, const Sandbox& box, const std::string& word, int& x, int& y,
                    std::size_t from = 0);

// `text` in black on white, drawn by FreeType from the Noto CJK font, as 0x00RRGGBB pixels row
// by row; empty when the font cannot be read.
std::vector<std::uint32_t> textCanvas(const std::string& text, int width, int height, int pixelSize);

// An undecorated window of ours at (x, y) showing `text` in black on white, drawn by FreeType
// from the Noto CJK font and kept by the server as the window's background, so it shows again
// at once whenever a window above it goes away.
class TextWindow {
public:
    TextWindow(const std::string& text, int x, int y, int width, int height, int pixelSize);
    ~TextWindow();
    bool ok() const { return m_window != 0; }
    // Left-button presses that reached the window since the last call.
    int clicks();

private:
    ::Display* m_display = nullptr;
    Window m_window = 0;
    Pixmap m_pixmap = 0;
};

// Owns the CLIPBOARD selection with a text, answering requests on a thread of its own, as an
// editor that copied the text would.
class ClipboardOwner {
public:
    explicit ClipboardOwner(const std::string& text);
    ~ClipboardOwner();
    bool ok() const { return m_window != 0; }

private:
    void serve();
    std::string m_text;
    ::Display* m_display = nullptr;
    Window m_window = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Another program on the desktop (a tray host), ended with the object.
class Background {
public:
    explicit Background(const std::vector<std::string>& argv);
    ~Background();

private:
    pid_t m_pid = -1;
};

} // namespace ShellTest
