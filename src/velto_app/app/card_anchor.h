#pragma once
// Where on the desktop the words stand that the word card is opened for, so that the card opens
// beside them: set by whatever opens the card (the word boxes, Watch's reading strip), read when
// the card is placed. UI thread only.
#include "velto_app/app/window_place.h"

namespace CardAnchor {

struct Anchor {
    WindowPlace::Box word;  // the box of the word (or its line) the card explains
    WindowPlace::Box words; // the boxes of the text around it
};

void set(const WindowPlace::Box& word, const WindowPlace::Box& words);
// Forgets the anchor: the next card opens at the pointer.
void clear();
Anchor get();

} // namespace CardAnchor
