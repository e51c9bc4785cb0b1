#pragma once
// The pretend desktop the tour teaches on, as a value: which scene is up (a page of Japanese
// text, a video with subtitles, or the bare desktop with its tray), what is armed or open on it
// and which pretend word card shows which page. Made from a step's scene name and changed by
// the learner's actions and by the events demos emit. Plain value code, UI thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto_app/tour/tour_demo.h"
#include "velto_app/tour/tour_mock.h"
#include "velto_app/tour/tour_model.h"

namespace Tour {

struct PretendScreen {
    enum Kind : std::int32_t { Page = 0, Video = 1, Desktop = 2 };

    std::int32_t kind = Page;
    bool pageArmed = false;         // waits for the capture box over the page
    bool boxesShown = false;        // word boxes lie over the page
    bool nothingFound = false;      // the last capture box caught no text
    std::optional<std::string> cardWord;  // mock word id of the open card
    std::int32_t cardPage = 0;      // 0 word, 1 kanji, 2 examples
    bool pitchPointed = false;
    bool strokesPointed = false;
    float speakingUntil = 0;        // ImGui clock seconds
    bool videoArmed = false;        // waits for the Watch zone over the subtitles
    bool following = false;         // the pretend Watch mode follows the subtitles
    std::int32_t subtitleIndex = 0;
    std::int32_t subtitleChanges = 0;  // since following began
    bool trayMenuOpen = false;
    bool searchOpen = false;
    bool settingsOpen = false;
    std::string searchText;
    std::vector<std::string> searchResults;  // mock word ids
    bool dark = false;

    static PretendScreen fromScene(std::string_view scene, bool dark);
    // `now` (ImGui clock) is read only by HearItClicked.
    void apply(Event event, std::string_view detail, const MockSet& mockSet, float now);
};

// Where the pretend notification area sits; None for a desktop that shows no tray icons (the
// program's menu is then a window of its own).
enum class TrayPlace : std::int32_t { BottomBar = 0, TopBar = 1, DarkTopBar = 2, None = 3 };

// What the tour window hands to the drawing each frame; it owns neither the mock set nor
// the demo frame.
struct ScreenContext {
    const MockSet* mockSet = nullptr;
    std::string language;
    float now = 0;
    const Frame* demoFrame = nullptr;
    std::function<std::string(const std::string&)> shownKey;
    TrayPlace trayPlace = TrayPlace::BottomBar;
    std::vector<std::pair<std::string, std::string>> shortcuts;
    // The pretend settings' address rows: the label's text key and the program's real value.
    std::vector<std::pair<std::string, std::string>> addresses;
};

// The ImGui key chord of a shortcut setting text, 0 when there is none. With the macOS
// behaviour Ctrl and Win swap their ImGui modifiers.
int chordOf(std::string_view text, bool macBehaviour);

} // namespace Tour
