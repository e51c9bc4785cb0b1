// The program's windows under a window manager that frames its windows (openbox), on a laptop's
// 1280x800 screen and a 1920x1080 one, in both themes and both interface languages, with and
// without a desktop panel at the screen's foot (a thin one and a tall one): the word card opened
// from a word box near each edge of the screen and from a word of Watch's reading strip stands
// with its frame inside the work area, covers not the word it explains, and every text it draws
// stands whole; the strip and the dictionary search with an entry shown stand inside the work
// area, whole, too.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "program_helpers.h"
#include "work_area_helpers.h"

// Last: X11's macros clash with the names above.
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
    int panel; // the height of a desktop panel along the screen's foot; 0: none
};

std::string caseName(const FitCase& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" + c.look.theme + "_" + c.look.language +
           (c.panel > 0 ? "_panel" + std::to_string(c.panel) : std::string());
}

void PrintTo(const FitCase& c, std::ostream* os) { *os << caseName(c); }

// A place on the screen for a line of Japanese text.
struct Place {
    const char* name;
    int x, y;
};

constexpr const char* kLine = "日本人は箸で食べる";

// Each place the reading strip put `word` at ("Strip: word '<word>' at x0,y0 to x1,y1"), in the
// order logged after the offset `from`.
std::vector<Spot> stripWordPlaces(const std::string& log, const std::string& word, std::size_t from) {
    const std::regex line("Strip: word '" + word + "' at (-?\\d+),(-?\\d+) to (-?\\d+),(-?\\d+)");
    std::vector<Spot> places;
    for (auto it = std::sregex_iterator(log.begin() + static_cast<long>(std::min(from, log.size())), log.end(), line);
         it != std::sregex_iterator(); ++it)
        places.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4])});
    return places;
}

bool loggedSince(const Sandbox& box, const std::string& text, std::size_t from) {
    return box.log().find(text, from) != std::string::npos;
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
        // The panel stands before the window manager starts, as a desktop session starts them:
        // openbox takes up the windows it finds mapped, while a panel mapped during its start
        // was seen left unmanaged, its strut unheeded.
        if (c.panel > 0) {
            panel = std::make_unique<FootPanel>(c.panel);
            ASSERT_TRUE(panel->ok());
        }
        windowManager = std::make_unique<Background>(std::vector<std::string>{"openbox", "--sm-disable"});
        ASSERT_TRUE(waitUntil([&] { return cardinal(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", 0) > 0; }))
            << "openbox did not start";
        ASSERT_TRUE(waitUntil([&] { return workArea(d).width > 0; })) << "openbox gives no work area";
        if (c.panel > 0) {
            ASSERT_TRUE(waitUntil([&] { return workArea(d).bottom() == c.height - c.panel; }))
                << "openbox keeps windows on the panel: the work area " << workArea(d);
        }
    }
    void TearDown() override {
        windowManager.reset();
        panel.reset();
    }

    // The program started in the case's look, ready to recognise, its menu away.
    void startProgram(Sandbox& box, pid_t& app) {
        const FitCase& c = GetParam();
        box.writeConfig(std::string("log_level: debug\nui:\n  theme: ") + c.look.theme + "\n  language: " +
                        c.look.language + "\n");
        app = box.start();
        ASSERT_TRUE(box.waitForLog("Entering main loop...")) << box.log();
        ASSERT_TRUE(box.waitForLog("OCRManager: engine ready", std::chrono::seconds(120))) << box.log();
        // Out of the menu a desktop without a tray shows at start.
        if (desktop->findWindow("Veltoscope") != 0) {
            desktop->keys({"Escape"});
            ASSERT_TRUE(waitUntil([&] { return desktop->findWindow("Veltoscope") == 0; })) << box.log();
        }
    }

    void quit(Sandbox& box, pid_t app) {
        std::string err;
        EXPECT_EQ(box.run({"--quit"}, std::chrono::seconds(90), &err), 0) << err;
        EXPECT_EQ(box.wait(app, std::chrono::seconds(90)), 0);
    }

    // The window's box with its frame once it has stood still for a while (the window manager
    // has framed and placed it).
    Box settledBox(Window w) {
        Box outer, held;
        auto since = std::chrono::steady_clock::now();
        waitUntil([&] {
            if (!outerBox(*desktop, w, outer)) return false;
            if (outer.x != held.x || outer.y != held.y || outer.width != held.width || outer.height != held.height) {
                held = outer;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(2500);
        });
        return outer;
    }

    // The texts `screen` drew since `from`, once they stand still.
    std::map<std::string, std::string> settledTexts(const Sandbox& box, const char* screen, std::size_t from) {
        std::map<std::string, std::string> texts;
        waitUntil([&] {
            const auto before = drawnTexts(box.log(), screen, from);
            std::this_thread::sleep_for(std::chrono::milliseconds(2200));
            texts = drawnTexts(box.log(), screen, from);
            return !texts.empty() && texts == before;
        });
        return texts;
    }

    void keepScreenshot(const Sandbox& box, const std::string& what) {
        if (!std::getenv("VELTO_KEEP_SANDBOX")) return;
        const FitCase& c = GetParam();
        desktop->screenshot(0, 0, c.width, c.height)
            .savePpm(box.root() + "/" + what + "_" + c.look.theme + "_" + c.look.language + ".ppm");
    }

    // The card stands still (the window manager has framed and placed it): its frame inside
    // the work area, clear of `word`, every text it drew whole.
    void expectCardFits(const Sandbox& box, std::size_t from, const Box& word, const std::string& what) {
        Window card = 0;
        const std::string title = cardTitle(GetParam().look.language);
        ASSERT_TRUE(waitUntil([&] { return (card = findByTitle(desktop->display(), title)) != 0; }))
            << what << "\n" << box.log();
        const Box outer = settledBox(card);
        const Box area = workArea(desktop->display());
        EXPECT_TRUE(inside(area, outer)) << what << ": the card, framed, " << outer << ", the work area " << area
                                         << "\n" << box.log().substr(from);
        if (word.width > 0) {
            EXPECT_FALSE(overlaps(outer, word)) << what << ": the card " << outer << " covers its word " << word;
        }
        const auto texts = settledTexts(box, "card", from);
        ASSERT_FALSE(texts.empty()) << what << ": no text logged by the card\n" << box.log().substr(from);
        Box client;
        ASSERT_TRUE(desktop->geometry(card, client.x, client.y, client.width, client.height));
        const auto cuts = cutTexts(texts, client.width, client.height);
        std::string all;
        for (const auto& line : cuts) all += line + "\n";
        EXPECT_TRUE(cuts.empty()) << what << ":\n" << all;
        keepScreenshot(box, "card_" + what);
    }

    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Background> windowManager;
    std::unique_ptr<FootPanel> panel;
};

TEST_P(CardFit, TheCardStandsInsideTheWorkAreaBesideItsWordsAndWhole) {
    const FitCase& c = GetParam();
    Sandbox box;
    pid_t app = 0;
    ASSERT_NO_FATAL_FAILURE(startProgram(box, app));

    const int foot = workArea(desktop->display()).bottom();
    // Each a few pixels more than the drag's margin from its edge: a drag begun on the screen's
    // outermost pixels may not reach the overlay.
    const Place places[] = {{"bottom", 60, foot - 170}, {"top", 60, 30}, {"left", 30, foot / 2 - 65},
                            {"right", c.width - 730, foot / 2 - 65}};
    for (const Place& p : places) {
        TextWindow page(kLine, p.x, p.y, 700, 130, 64);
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

    quit(box, app);
}

// Watch over a line near the screen's foot and near its top: the reading strip stands inside the
// work area beside the line, and the card that resting the pointer on a word of the strip opens
// stands inside it too, clear of that word, whole.
TEST_P(CardFit, TheCardFromTheReadingStripStandsInsideTheWorkAreaAndWhole) {
    const FitCase& c = GetParam();
    Sandbox box;
    pid_t app = 0;
    ASSERT_NO_FATAL_FAILURE(startProgram(box, app));

    const int foot = workArea(desktop->display()).bottom();
    const Place places[] = {{"strip_bottom", 60, foot - 170}, {"strip_top", 60, 30}};
    for (const Place& p : places) {
        TextWindow page(kLine, p.x, p.y, 700, 130, 64);
        ASSERT_TRUE(page.ok());
        std::size_t from = box.log().size();
        desktop->keys({"Control_L", "Alt_L", "w"});
        ASSERT_TRUE(waitUntil([&] { return loggedSince(box, "Watch mode requested", from); })) << box.log().substr(from);
        ASSERT_NE(waitForCaptureOverlay(*desktop), 0u) << p.name;
        desktop->drag(p.x - 8, p.y - 8, p.x + 708, p.y + 138);
        ASSERT_TRUE(waitUntil([&] { return loggedSince(box, "Watch zone armed", from); })) << box.log().substr(from);
        std::vector<Spot> shown;
        ASSERT_TRUE(waitUntil([&] { return !(shown = stripWordPlaces(box.log(), "食べる", from)).empty(); },
                              std::chrono::seconds(120)))
            << p.name << "\n" << box.log().substr(from);
        // The strip draws its first frame before the window manager has mapped it: wait for the map.
        Window strip = 0;
        ASSERT_TRUE(waitUntil([&] { return (strip = desktop->findWindow("Veltoscope")) != 0; })) << p.name;
        const Box stripBox = settledBox(strip);
        const Box area = workArea(desktop->display());
        EXPECT_TRUE(inside(area, stripBox)) << p.name << ": the strip " << stripBox << ", the work area " << area;
        // The word stands where the strip first showed it with this line: a pointer brought onto it
        // stays on it. A look that read the zone otherwise makes a line of its own, laid out anew;
        // its window line ("Strip: window …") comes before its words.
        const std::string log = box.log();
        const std::size_t lineFrom = std::max(from, log.rfind("Strip: window "));
        shown = stripWordPlaces(log, "食べる", lineFrom == std::string::npos ? from : lineFrom);
        ASSERT_FALSE(shown.empty()) << p.name << "\n" << log.substr(from);
        const Spot word = shown.back();
        for (const Spot& at : shown)
            EXPECT_TRUE(at.x0 == word.x0 && at.y0 == word.y0)
                << p.name << ": the strip showed the word at " << at.x0 << "," << at.y0 << ", then moved it to "
                << word.x0 << "," << word.y0 << "\n" << box.log().substr(from);
        keepScreenshot(box, p.name);

        from = box.log().size();
        ASSERT_TRUE(nudgeUntil(*desktop, word.cx(), word.cy(), [&] { return loggedSince(box, "Strip: card for '食べる'", from); }))
            << p.name << ": the strip " << stripBox << ", its word at " << word.x0 << "," << word.y0 << "\n"
            << box.log().substr(from);
        expectCardFits(box, from, Box{word.x0, word.y0, word.x1 - word.x0, word.y1 - word.y0}, p.name);

        // Back to the strip, then out of Watch.
        from = box.log().size();
        desktop->keys({"Escape"});
        ASSERT_TRUE(waitUntil([&] { return findByTitle(desktop->display(), cardTitle(c.look.language)) == 0; }))
            << box.log().substr(from);
        desktop->keys({"Control_L", "Alt_L", "w"});
        ASSERT_TRUE(waitUntil([&] { return loggedSince(box, "Watch strip released", from); })) << box.log().substr(from);
    }
    quit(box, app);
}

// The dictionary search with a word's entry shown stands inside the work area, every text whole.
TEST_P(CardFit, TheSearchShowsItsEntryInsideTheWorkAreaAndWhole) {
    Sandbox box;
    pid_t app = 0;
    ASSERT_NO_FATAL_FAILURE(startProgram(box, app));

    const std::size_t from = box.log().size();
    desktop->keys({"Control_L", "Alt_L", "s"});
    ASSERT_TRUE(box.waitForLog("Dictionary: screen opened")) << box.log();
    Window w = 0;
    ASSERT_TRUE(waitUntil([&] { return (w = desktop->findWindow("Veltoscope")) != 0; })) << box.log().substr(from);
    for (const char* key : {"t", "o", "space", "e", "a", "t", "Return"}) desktop->keys({key});
    ASSERT_TRUE(waitUntil([&] { return loggedSince(box, "Dictionary: showing 食べる", from); })) << box.log().substr(from);
    const Box outer = settledBox(w);
    const Box area = workArea(desktop->display());
    EXPECT_TRUE(inside(area, outer)) << "the search, framed, " << outer << ", the work area " << area;
    const auto texts = settledTexts(box, "dictionary", from);
    ASSERT_FALSE(texts.empty()) << "no text logged by the search\n" << box.log().substr(from);
    Box client;
    ASSERT_TRUE(desktop->geometry(w, client.x, client.y, client.width, client.height));
    const auto cuts = cutTexts(texts, client.width, client.height);
    std::string all;
    for (const auto& line : cuts) all += line + "\n";
    EXPECT_TRUE(cuts.empty()) << all;
    keepScreenshot(box, "search");

    desktop->keys({"Escape"});
    ASSERT_TRUE(waitUntil([&] { return desktop->findWindow("Veltoscope") == 0; })) << box.log();
    quit(box, app);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CardFit,
    ::testing::Values(FitCase{1280, 800, {"light", "en"}, 0}, FitCase{1280, 800, {"dark", "en"}, 0},
                      FitCase{1280, 800, {"light", "ru"}, 0}, FitCase{1280, 800, {"dark", "ru"}, 0},
                      FitCase{1920, 1080, {"light", "en"}, 0}, FitCase{1920, 1080, {"dark", "en"}, 0},
                      FitCase{1920, 1080, {"light", "ru"}, 0}, FitCase{1920, 1080, {"dark", "ru"}, 0},
                      FitCase{1280, 800, {"light", "en"}, 40}, FitCase{1920, 1080, {"dark", "ru"}, 200}),
    [](const auto& info) { return caseName(info.param); });

} // namespace
