#pragma once
// Drawing only what changed. A pass of the main loop still builds each window's ImGui frame (cheap),
// but the window is drawn and swapped (the costly part: software GL draws and copies the whole
// frame) only when the frame's fingerprint differs from the one last drawn, or when the window
// system lost the window's pixels. Between changes the loop waits for events; a screen that will
// change by itself at a known time (a grab interval, a hover timer) asks for a pass then.
// UI thread, except soon().
#include <cstdint>
#include <optional>

struct GLFWwindow;
struct ImDrawData;

namespace Redraw {

// What a frame shows: the draw lists (vertices, indices, clip rectangles, textures) and `extra`
// (window state that is not in the draw data: size, opacity, clear colour...).
std::uint64_t fingerprint(const ImDrawData* data, std::uint64_t extra);
// Mixes `value` into `seed`.
std::uint64_t mix(std::uint64_t seed, std::uint64_t value);

// One window's record of what it last drew.
class Gate {
public:
    // True when a frame with this fingerprint must be drawn (it differs from the last one drawn,
    // or the window's pixels were lost since); records it as drawn.
    bool shouldDraw(std::uint64_t print);
    // The next frame is drawn whatever it shows (the window was shown again, for example).
    void invalidate() { m_valid = false; }
    // After a frame was swapped: the window's size then. Software OpenGL sizes a window's
    // buffers when its context is first made current and again only at the first drawing after
    // a swap (which may be a drawing in parts, never swapped), so a frame swapped at a size
    // other than the last swap's may have gone into buffers of the old size and show blank or
    // shifted: the next frame is drawn too, whatever it shows. Under a window manager the size
    // asked for is granted between two frames, and a window with nothing else to draw would
    // keep what that frame left.
    void swappedAt(int width, int height);
    std::uint64_t framesDrawn() const { return m_frames; }

private:
    std::uint64_t m_print = 0;
    std::uint64_t m_damage = 0;
    std::uint64_t m_frames = 0;
    bool m_valid = false;
    int m_width = -1;
    int m_height = -1;
};

// Install on a window: the window system reports lost pixels (an expose) through it.
void watchDamage(GLFWwindow* window);
// How many times a window lost pixels so far: a frame drawn in parts must be drawn whole again.
std::uint64_t damageCount();

// Asks for a pass of the main loop no later than `glfwSeconds` (glfwGetTime's clock).
void passBy(double glfwSeconds);
// The earliest pass asked for since the last take, forgotten once taken.
std::optional<double> takeDeadline();
// While a text field of the current ImGui context is being typed in, its caret blinks: asks for
// a pass when the caret next shows or hides, so that the blink is drawn at its flips and no pass
// runs for it in between; some seconds after the last input the caret stops blinking, lit.
// After the frame is built; one ImGui context only (the main window's).
void passForCaret();
// A window of its own drew a changed frame or saw the pointer move over it: the loop keeps its
// full pace for a few passes, as after an event.
void noteActivity();
bool takeActivity();
// Any thread: something the windows show changed (a result is ready); the loop wakes at once.
void soon();

} // namespace Redraw
