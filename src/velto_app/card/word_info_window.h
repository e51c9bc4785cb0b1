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

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's size on entry: the kept size within the work area, at least 520 by 360.
Area enterSize(const Area& workArea, int keptWidth, int keptHeight);
// Its top-left corner: beside the capture on the side with more room (right on a tie), or at
// the pointer without a capture, kept inside the work area.
Area enterPlace(const Area& workArea, int width, int height, double pointerX, double pointerY, double regionX,
                double regionY, double regionWidth, double regionHeight);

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
