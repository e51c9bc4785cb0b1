#pragma once
// A PipeWire video stream read into memory: the newest frame of a screen cast is kept, as B, G, R
// and a spare byte per pixel, for whoever asks. Frames come in plain shared memory (no GPU
// buffers) in BGRx, BGRA, RGBx or RGBA. PipeWire's own thread reads them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "velto_platform/common/image.h"

namespace Velto::Platform::PipeWireFrames {

class Stream {
public:
    // `arrived` is called on PipeWire's thread after each frame kept.
    explicit Stream(std::function<void()> arrived);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Connects to `node` over the PipeWire connection `fd` (the stream owns it from here, even
    // on failure). False with the reason in `why`.
    bool start(int fd, std::uint32_t node, std::string& why);
    // False once the stream broke or its producer went away; the reason is in `why`.
    bool healthy(std::string& why) const;
    // The newest frame, when it is newer than `serial` (which is moved on to it); an empty image
    // otherwise. Any thread.
    Image newerThan(std::uint64_t& serial) const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace Velto::Platform::PipeWireFrames
