#pragma once
// The word card screen (mode 3), one frame.
#include <string>

void drawVelto_wordInfoWindow();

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
