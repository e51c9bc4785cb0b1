#pragma once
// A screen cast's producer for the Wayland bench: a PipeWire video source on the bench's PipeWire
// that sends the pictures it is given (the desktop's pixels, read with grim) in shared memory as
// BGRx frames, a few times a second, as a compositor sends its monitor. wlroots' own portal cannot
// cast on the bench: with the pixman renderer sway offers no GPU buffer format, and
// xdg-desktop-portal-wlr 0.7 refuses the cast without one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ShellTest {

class ScreenCastProducer {
public:
    ScreenCastProducer();
    ~ScreenCastProducer();
    ScreenCastProducer(const ScreenCastProducer&) = delete;
    ScreenCastProducer& operator=(const ScreenCastProducer&) = delete;

    // Connects to the PipeWire daemon listening on `socket` and offers frames of width x height;
    // false with the reason in `why`.
    bool start(const std::string& socket, int width, int height, std::string& why);
    // The source's node id once PipeWire has made it (0 until then).
    std::uint32_t node() const;
    // The picture the next frames carry: B, G, R and a spare byte per pixel, width x height.
    void show(std::vector<unsigned char> bgrx);
    // Frames a consumer has taken so far.
    int framesSent() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace ShellTest
