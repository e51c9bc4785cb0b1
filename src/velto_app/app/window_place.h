#pragma once
// Where a window of the program goes on the desktop: inside the work area of its monitor (the
// screen less the desktop's panels) with the frame the window manager puts around it, and, for a
// window that explains words on the screen, beside them without covering their boxes where the
// area has room. Pure arithmetic on desktop pixels; any thread.

namespace WindowPlace {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
};

// The window manager's frame around a window's client area (0 without one).
struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The client size a window takes: the wanted size within the work area less the frame, and at
// least the minimum where the area has room for it (a smaller monitor shrinks it below).
Box fitSize(const Box& work, const Frame& frame, int wantedWidth, int wantedHeight, int minWidth, int minHeight);

// The client box moved (never resized) so that it stands with its frame inside the work area;
// a window larger than the area keeps its top-left corner inside.
Box keepInside(const Box& work, const Frame& frame, const Box& client);

// True when the client box with its frame stands inside the work area (a pixel of rounding
// allowed).
bool inside(const Box& work, const Frame& frame, const Box& client);

// The client box of a `width` x `height` window that explains `word` (its box on the desktop),
// one of `words` (the boxes of the text around it, e.g. a capture's rectangle): beside the words
// on the side with more room (right on a tie), else below or above them, else next to the word
// itself; of these the first that covers least of the word, then of the words, kept inside the
// work area. Without either, at the pointer. Either may be empty: the other stands for both.
// Where no place at that size leaves the word clear and a least size is given, the window is
// made narrower or shorter, down to that size, to stand beside the word on the side with most
// room: the box returned then has the smaller size.
Box beside(const Box& work, const Frame& frame, int width, int height, const Box& word, const Box& words,
           int pointerX, int pointerY, int leastWidth = 0, int leastHeight = 0);

} // namespace WindowPlace
