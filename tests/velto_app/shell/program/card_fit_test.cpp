// The word card under a window manager that frames its windows (openbox), on a laptop's 1280x800
// screen and a 1920x1080 one, in both themes and both interface languages: opened from a word box
// near each edge of the screen, it stands with its frame inside the work area, covers not the
// word it explains, and every text it draws stands whole; the dictionary search stands inside
// the work area too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "program_helpers.h"

// Last: X11's macros clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
using namespace ShellTest;

// The card window's title in the interface's language.
std::string cardTitle(const char* language) {
    return std::string(language) == "ru" ? "Поиск слова — Veltoscope" : "Word lookup - Veltoscope";
}

struct Look {
    const char* theme;
    const char* language;
};

struct FitCase {
    int width, height;
    Look look;
};

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << b.width << "x" << b.height << " at " << b.x << "," << b.y;
}

long cardinal(::Display* d, Window w, const char* property, std::size_t index) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 16, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 32 && count > index)
        value = reinterpret_cast<long*>(data)[index];
    if (data) XFree(data);
    return value;
}

// The desktop's work area as the window manager publishes it.
Box workArea(::Display* d) {
    const Window root = DefaultRootWindow(d);
    return Box{static_cast<int>(cardinal(d, root, "_NET_WORKAREA", 0)), static_cast<int>(cardinal(d, root, "_NET_WORKAREA", 1)),
               static_cast<int>(cardinal(d, root, "_NET_WORKAREA", 2)), static_cast<int>(cardinal(d, root, "_NET_WORKAREA", 3))};
}

// The mapped window whose _NET_WM_NAME (UTF-8, as the program sets a Russian title) is `name`,
// also inside a window manager's frame; 0 when none.
Window findByTitle(::Display* d, const std::string& name, Window under = 0, int depth = 1) {
    if (under == 0) under = DefaultRootWindow(d);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, under, &root, &parent, &children, &count)) return 0;
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        Atom type = 0;
        int format = 0;
        unsigned long length = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], netName, 0, 256, False, AnyPropertyType, &type, &format, &length, &after,
                               &data) == Success &&
            data != nullptr) {
            if (std::string(reinterpret_cast<const char*>(data), length) == name) found = children[i];
            XFree(data);
        }
        if (found == 0 && depth > 0 && !a.override_redirect) found = findByTitle(d, name, children[i], depth - 1);
    }
    if (children) XFree(children);
    return found;
}

// The window with the frame its window manager put around it.
bool outerBox(const Desktop& desktop, Window w, Box& outer) {
    Box client;
    if (w == 0 || !desktop.geometry(w, client.x, client.y, client.width, client.height)) return false;
    ::Display* d = desktop.display();
    const long left = std::max(0L, cardinal(d, w, "_NET_FRAME_EXTENTS", 0));
    const long right = std::max(0L, cardinal(d, w, "_NET_FRAME_EXTENTS", 1));
    const long top = std::max(0L, cardinal(d, w, "_NET_FRAME_EXTENTS", 2));
    const long bottom = std::max(0L, cardinal(d, w, "_NET_FRAME_EXTENTS", 3));
    outer = Box{client.x - static_cast<int>(left), client.y - static_cast<int>(top),
                client.width + static_cast<int>(left + right), client.height + static_cast<int>(top + bottom)};
    return true;
}

bool inside(const Box& area, const Box& b) {
    return b.x >= area.x && b.y >= area.y && b.right() <= area.right() && b.bottom() <= area.bottom();
}

bool overlaps(const Box& a, const Box& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

class CardFit : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override {
        const FitCase& c = GetParam();
        std::string why;
        if (!startPrivateDisplay(why, std::to_string(c.width) + "x" + std::to_string(c.height) + "x24"))
            GTEST_SKIP() << why;
        desktop = std::make_unique<Desktop>();
        // Windows come and go while the tree is walked for the card.
        ignoreXErrors();
        ::Display* d = desktop->display();
        if (DisplayWidth(d, DefaultScreen(d)) != c.width || DisplayHeight(d, DefaultScreen(d)) != c.height)
            GTEST_SKIP() << "this process's private display was started at another size";
        if (std::system("command -v openbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "openbox is not installed";
        windowManager = std::make_unique<Background>(std::vector<std::string>{"openbox", "--sm-disable"});
        ASSERT_TRUE(waitUntil([&] { return cardinal(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", 0) > 0; }))
            << "openbox did not start";
        ASSERT_TRUE(waitUntil([&] { return workArea(d).width > 0; })) << "openbox gives no work area";
    }
    void TearDown() override { windowManager.reset(); }

    // The card stands still (the window manager has framed and placed it): its frame inside
    // the work area, clear of `word`, every text it drew whole.
    void expectCardFits(const Sandbox& box, std::size_t from, const Box& word, const std::string& what) {
        Window card = 0;
        const std::string title = cardTitle(GetParam().look.language);
        ASSERT_TRUE(waitUntil([&] { return (card = findByTitle(desktop->display(), title)) != 0; }))
            << what << "\n" << box.log();
        Box outer, held;
        auto since = std::chrono::steady_clock::now();
        waitUntil([&] {
            if (!outerBox(*desktop, card, outer)) return false;
            if (outer.x != held.x || outer.y != held.y || outer.width != held.width || outer.height != held.height) {
                held = outer;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(2500);
        });
        const Box area = workArea(desktop->display());
        EXPECT_TRUE(inside(area, outer)) << what << ": the card, framed, " << outer << ", the work area " << area
                                         << "\n" << box.log().substr(from);
        if (word.width > 0) {
            EXPECT_FALSE(overlaps(outer, word)) << what << ": the card " << outer << " covers its word " << word;
        }
        std::map<std::string, std::string> texts;
        waitUntil([&] {
            const auto before = drawnTexts(box.log(), "card", from);
            std::this_thread::sleep_for(std::chrono::milliseconds(2200));
            texts = drawnTexts(box.log(), "card", from);
            return !texts.empty() && texts == before;
        });
        ASSERT_FALSE(texts.empty()) << what << ": no text logged by the card\n" << box.log().substr(from);
        Box client;
        ASSERT_TRUE(desktop->geometry(card, client.x, client.y, client.width, client.height));
        const auto cuts = cutTexts(texts, client.width, client.height);
        std::string all;
        for (const auto& line : cuts) all += line + "\n";
        EXPECT_TRUE(cuts.empty()) << what << ":\n" << all;
        if (std::getenv("VELTO_KEEP_SANDBOX")) {
            const FitCase& c = GetParam();
            desktop->screenshot(0, 0, c.width, c.height)
                .savePpm(box.root() + "/card_" + what + "_" + c.look.theme + "_" + c.look.language + ".ppm");
        }
    }

    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Background> windowManager;
};

TEST_P(CardFit, TheCardStandsInsideTheWorkAreaBesideItsWordsAndWhole) {
    const FitCase& c = GetParam();
    Sandbox box;
    box.writeConfig(std::string("log_level: debug\nui:\n  theme: ") + c.look.theme + "\n  language: " + c.look.language +
                    "\n");
    const pid_t app = box.start();
    ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
    ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
    // Out of the menu a desktop without a tray shows at start.
    if (desktop->findWindow("Veltoscope") != 0) {
        desktop->keys({"Escape"});
        ASSERT_TRUE(waitUntil([&] { return desktop->findWindow("Veltoscope") == 0; })) << box.log();
    }

    const int foot = workArea(desktop->display()).bottom();
    struct Place {
        const char* name;
        int x, y;
    };
    // Each a few pixels more than the drag's margin from its edge: a drag begun on the screen's
    // outermost pixels may not reach the overlay.
    const Place places[] = {{"bottom", 60, foot - 170}, {"top", 60, 30}, {"left", 30, foot / 2 - 65},
                            {"right", c.width - 730, foot / 2 - 65}};
    for (const Place& p : places) {
        TextWindow page("日本人は箸で食べる", p.x, p.y, 700, 130, 64);
        ASSERT_TRUE(page.ok());
        std::size_t from = box.log().size();
        const std::size_t captured = from;
        ASSERT_TRUE(captureByHotkey(*desktop, box, p.x - 8, p.y - 8, p.x + 708, p.y + 138)) << p.name;
        int x = 0, y = 0;
        ASSERT_TRUE(hoverBoxedWord(*desktop, box, "食べる", x, y, from)) << p.name << "\n" << box.log().substr(from);
        Spot spot;
        ASSERT_TRUE(boxedWordPlace(box, "食べる", spot, from));
        from = box.log().size();
        desktop->click(x, y);
        ASSERT_TRUE(box.waitForLog("Card: 食べる")) << box.log();
        expectCardFits(box, from, Box{spot.x0, spot.y0, spot.x1 - spot.x0, spot.y1 - spot.y0}, p.name);
        if (std::string(p.name) == "bottom") {
            // A noun's card too, from the same line: a click on 箸 while the verb's card is open.
            // Its texts are judged by their last places since the verb's card opened: one that
            // stands where it stood on the verb's card is not logged again.
            const std::size_t verbCard = from;
            Spot noun;
            ASSERT_TRUE(boxedWordPlace(box, "箸", noun, captured));
            from = box.log().size();
            ASSERT_TRUE(nudgeUntil(*desktop, noun.cx(), noun.cy(),
                                   [&] { return box.log().find("Popup: hover '箸'", from) != std::string::npos; }))
                << box.log().substr(from);
            desktop->click(noun.cx(), noun.cy());
            ASSERT_TRUE(waitUntil([&] { return box.log().find("Card: 箸", from) != std::string::npos; }))
                << box.log().substr(from);
            expectCardFits(box, verbCard, Box{noun.x0, noun.y0, noun.x1 - noun.x0, noun.y1 - noun.y0}, "bottom_noun");
        }
        // Back to the boxes, then out of them.
        desktop->keys({"Escape"});
        ASSERT_TRUE(waitUntil([&] { return findByTitle(desktop->display(), cardTitle(c.look.language)) == 0; }))
            << box.log();
        desktop->keys({"Escape"});
        ASSERT_TRUE(waitUntil([&] { return desktop->findWindow("Veltoscope popups") == 0; })) << box.log();
    }

    // The dictionary search stands inside the work area too.
    {
        const std::size_t from = box.log().size();
        desktop->keys({"Control_L", "Alt_L", "s"});
        ASSERT_TRUE(box.waitForLog("Dictionary: screen opened")) << box.log();
        Window w = 0;
        ASSERT_TRUE(waitUntil([&] { return (w = desktop->findWindow("Veltoscope")) != 0; })) << box.log().substr(from);
        Box outer;
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        ASSERT_TRUE(outerBox(*desktop, w, outer));
        EXPECT_TRUE(inside(workArea(desktop->display()), outer)) << "the search, framed, " << outer << ", the work area "
                                                                 << workArea(desktop->display());
        desktop->keys({"Escape"});
        ASSERT_TRUE(waitUntil([&] { return desktop->findWindow("Veltoscope") == 0; })) << box.log();
    }

    std::string err;
    EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
    EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CardFit,
    ::testing::Values(FitCase{1280, 800, {"light", "en"}}, FitCase{1280, 800, {"dark", "en"}},
                      FitCase{1280, 800, {"light", "ru"}}, FitCase{1280, 800, {"dark", "ru"}},
                      FitCase{1920, 1080, {"light", "en"}}, FitCase{1920, 1080, {"dark", "en"}},
                      FitCase{1920, 1080, {"light", "ru"}}, FitCase{1920, 1080, {"dark", "ru"}}),
    [](const auto& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
               info.param.look.theme + "_" + info.param.look.language;
    });

} // namespace
