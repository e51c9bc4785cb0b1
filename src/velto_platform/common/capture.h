#pragma once
// Screen capture: a copy of a desktop rectangle. A failure is an empty image whose reason is
// kept for lastError.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "velto_platform/common/image.h"
#include "velto_platform/common/rect.h"
#include "velto_platform/common/session.h"

namespace Velto::Platform::ScreenCapture {

// Any thread.
Image grab(const Rect& rect);
// The reason of the most recent failed grab; a later success keeps it.
std::string lastError();
ServiceState state();
bool permitted();
void askPermission();

// Freeze first, then select: where the screen cannot be read again once the capture overlay
// has covered it (a Wayland desktop, an X11 one without a compositing manager), the screen is
// taken once as the capture starts and the selection is cut from that picture. The desktop may
// ask the user first, so the picture may come later, from another thread.
class Picture {
public:
    enum class Progress { Pending, Asking, Ready, Failed };
    // `changed` is called, from any thread, each time the progress moves on.
    explicit Picture(std::function<void()> changed);

    Progress progress() const;
    // The picture once Ready, moved out (a second call gives an empty image).
    Image take();
    // Why it failed, and whether the desktop refused it, once Failed.
    std::string reason() const;
    bool refused() const;
    // The picture is no longer wanted; one that comes later is deleted where it arrives.
    void cancel();
    bool cancelled() const;

    // For the capture service.
    void asking();
    void arrived(Image picture);
    void failed(bool refused, std::string reason);

private:
    void moved(Progress progress);
    std::function<void()> m_changed;
    mutable std::mutex m_mutex;
    Progress m_progress = Progress::Pending;
    Image m_picture;
    std::string m_reason;
    bool m_refused = false;
    bool m_cancelled = false;
};

// True when captures on this desktop are frozen first (asked anew for each capture: a
// compositing manager may start or stop). UI thread.
bool freezesFirst();
// How often an area is looked at: once (a capture's picture), or again and again (Watch's zone),
// where what makes the next look quick is kept until letGoOfLooks(): on X11 a shared-memory
// segment the size of the area, which takes far longer to set up than the copy itself.
enum class Looks { Once, Again };
// Starts the picture of `area` (desktop pixels). Never blocks on the desktop: a portal's answer
// is waited for on a thread of its own. UI thread.
std::shared_ptr<Picture> takePicture(const Rect& area, std::function<void()> changed, Looks looks = Looks::Once);
// Lets go of what pictures taken with Looks::Again keep. UI thread.
void letGoOfLooks();

// A live stream of the screen where the desktop shares one (a Wayland desktop's screen cast):
// one request to the desktop, then every look at the screen is cut from its newest frame, with no
// screenshot per look. The desktop may ask the user which screen to share first. Ends (and the
// desktop's sharing with it) when the object goes.
class ScreenStream {
public:
    enum class State { Starting, Running, Failed };
    virtual ~ScreenStream() = default;
    virtual State state() const = 0;
    // Why it failed (refused, or the desktop ended it), once Failed.
    virtual std::string reason() const = 0;
    // True when the shared screen holds all of `area` (desktop pixels), once Running.
    virtual bool covers(const Rect& area) const = 0;
    // `area` cut from the newest frame when one came since the last cut; empty otherwise, and then
    // the next frame calls the stream's `changed`. UI thread.
    virtual Image takeNewer(const Rect& area) = 0;
};
// True where looks at the screen can be streamed (the desktop offers a screen cast). UI thread.
bool streams();
// Starts the stream; null where none can be had. `changed` is called, from any thread, when the
// state moves on and when a frame that was waited for arrives. UI thread.
std::unique_ptr<ScreenStream> streamScreen(std::function<void()> changed);

} // namespace Velto::Platform::ScreenCapture
