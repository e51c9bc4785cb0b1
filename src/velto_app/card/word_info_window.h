#pragma once
// The word card screen (mode 3): the card of the word the word-lookup service is looking up
// or has looked up, in the main window dressed as an ordinary window beside the capture.
#include <string>

void drawVelto_wordInfoWindow();
// Ends the card's background work (analyser build, look-alike loader) before the core shuts down.
void wordInfoWindowShutdown();

// What the card shows for the word picked last: ready once the answer for that very word is in.
struct CardView {
    std::string text; // the text picked last
    bool ready = false;
    bool found = false;
    std::string word;
    std::string reading;
    std::string meaning;
};
CardView currentCardView();

namespace VeltoUI::CardScreen {

// The card window's least size where the monitor has room for it.
inline constexpr int kMinWidth = 520;
inline constexpr int kMinHeight = 360;

// The size memory of the screen: which size counts as the window's own, and when to store it.
struct SizeMemory {
    int observedWidth = 0;
    int observedHeight = 0;
    int settleFrames = 0;
    bool savePending = false;
    // After placement with the size just set.
    void placed(int width, int height);
    // One pass with the window's size; true when the size is to be stored now.
    bool pass(int width, int height, bool maximized);
};

} // namespace VeltoUI::CardScreen
