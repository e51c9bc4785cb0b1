#pragma once
// The small strip that tells the user what happens to a capture. A click-through overlay window
// of its own, so it stands above other programs without taking focus or clicks. UI thread only.
#include <functional>
#include <string>

namespace CaptureToast {

struct Snapshot {
    bool visible = false;
    int width = 0;
    int height = 0;
    bool foreground = false;
};

// Toast size for a text measured as drawn: the larger of 24 x scale + its width and 260 x scale
// wide, the larger of 34 x scale and its height + 12 x scale high, rounded to whole pixels.
struct Size {
    int width = 0;
    int height = 0;
};
Size sizeFor(float textWidth, float scale);
Size sizeFor(float textWidth, float textHeight, float scale);
// A toast of several lines (the text's measured size as drawn), with a button row below
// them when `buttonWidth` is above 0: the button as high as `buttonHeight` (its label and
// padding), at least 26 x scale, and 8 x scale of margin around it; as sizeFor without one.
Size sizeFor(float textWidth, float textHeight, float buttonWidth, float scale);
Size sizeFor(float textWidth, float textHeight, float buttonWidth, float buttonHeight, float scale);
// The width the text may take on a toast placed with its left edge at `x` in a monitor's work
// area from `areaLeft` `areaWidth` wide: up to 8 x scale before the area's right edge, less the
// toast's 24 x scale around the text, and at least 236 x scale (the narrowest toast's). 0, no
// limit, without an area.
float wrapWidth(int x, int areaLeft, int areaWidth, float scale);

// Makes the (hidden) window ahead of the first capture, so that showing it costs no window
// creation on the capture's road.
void prepare();
// Draws one hidden frame of the strip showing `text` (what a capture shows first), so that the
// renderer's shaders and the text's glyphs are ready before the first capture: software OpenGL
// compiles a window's shaders at its first drawing, on the road of the capture that shows it.
// Once the program is otherwise ready.
void rehearse(const std::string& text);
void show(const std::string& text, bool error, int x, int y);
// The same with one button under the text: the toast takes clicks on the button (and only
// there) and calls `onClick` on the UI thread.
void showWithAction(const std::string& text, bool error, int x, int y, const std::string& label,
                    std::function<void()> onClick);
void hide();
// Hides it and returns once the screen shows it no more (at most a quarter second): a picture of
// the screen taken next cannot hold it.
void hideConfirmed();
bool visible();
Snapshot snapshot();
// Once per main-loop pass: keeps the toast click-through and draws it once after each show.
void frame();
void shutdown();

} // namespace CaptureToast
