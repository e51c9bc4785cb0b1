// The screen as a stream on a Wayland desktop: the portal's screen cast of one monitor, read from
// PipeWire. The session is asked for, held and ended on a portal thread of its own; the UI cuts
// its areas from the newest frame.
#include <atomic>
#include <memory>
#include <mutex>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/capture.h"
#include "velto_platform/common/platform.h"
#include "velto_platform/linux/capture_linux.h"
#include "velto_platform/linux/pipewire_frames_linux.h"
#include "velto_platform/linux/portal_linux.h"
#include "velto_platform/linux/screen_cast_portal_linux.h"

namespace Velto::Platform::ScreenCapture {
namespace {

// How often the holding thread looks whether the stream is still wanted and still running.
constexpr int kWatchMs = 100;

struct Shared {
    std::function<void()> changed;
    std::atomic<bool> ended{false};    // the stream is no longer wanted
    std::atomic<bool> wanted{false};   // the next frame wakes the UI
    mutable std::mutex mutex;
    ScreenStream::State state = ScreenStream::State::Starting;
    std::string reason;
    Rect area;                         // the monitor on the desktop; zero size: unknown
    std::unique_ptr<PipeWireFrames::Stream> frames;

    void moveTo(ScreenStream::State next, std::string why = {}) {
        {
            std::lock_guard lock(mutex);
            if (state == ScreenStream::State::Failed) return;
            state = next;
            reason = std::move(why);
        }
        if (changed) changed();
    }
};

bool stillWanted(const Shared& shared) { return !shared.ended.load() && !Portal::waitsEnded(); }

// The whole life of a screen cast; on a portal thread.
void hold(const std::shared_ptr<Shared>& shared) {
    namespace Cast = Portal::ScreenCast;
    Cast::Session session;
    Cast::Refusal refusal;
    if (!Cast::open(session, [&] { return !stillWanted(*shared); }, refusal)) {
        BT_INFO("ScreenCast: no stream ({}{})\n", refusal.why,
                refusal.code >= 0 ? ", code " + std::to_string(refusal.code) : std::string());
        Cast::close(session);
        shared->moveTo(ScreenStream::State::Failed, refusal.why);
        return;
    }
    auto frames = std::make_unique<PipeWireFrames::Stream>([weak = std::weak_ptr<Shared>(shared)] {
        if (auto s = weak.lock(); s && s->wanted.exchange(false) && s->changed) s->changed();
    });
    const int fd = session.pipeWireFd;
    session.pipeWireFd = -1; // the stream's from here on
    std::string why;
    if (!frames->start(fd, session.node, why)) {
        BT_INFO("ScreenCast: {}\n", why);
        frames.reset();
        Cast::close(session);
        shared->moveTo(ScreenStream::State::Failed, why);
        return;
    }
    BT_INFO("ScreenCast: the desktop shares its monitor at ({},{}) {}x{} as stream {}\n", session.area.x,
            session.area.y, session.area.width, session.area.height, session.node);
    {
        std::lock_guard lock(shared->mutex);
        shared->area = session.area;
        shared->frames = std::move(frames);
    }
    shared->moveTo(ScreenStream::State::Running);
    while (stillWanted(*shared)) {
        if (Cast::endedByDesktop(session, kWatchMs)) {
            why = "the desktop ended the screen cast";
            break;
        }
        std::lock_guard lock(shared->mutex);
        if (!shared->frames->healthy(why)) break;
    }
    if (stillWanted(*shared)) {
        BT_INFO("ScreenCast: {}\n", why);
        shared->moveTo(ScreenStream::State::Failed, why);
    }
    {
        std::lock_guard lock(shared->mutex);
        frames = std::move(shared->frames);
    }
    frames.reset();
    Cast::close(session);
    BT_INFO("ScreenCast: the screen cast ended\n");
}

class PortalStream final : public ScreenStream {
public:
    explicit PortalStream(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    ~PortalStream() override { m_shared->ended = true; }

    State state() const override {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->state;
    }
    std::string reason() const override {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->reason;
    }
    bool covers(const Rect& area) const override {
        std::lock_guard lock(m_shared->mutex);
        const Rect& screen = m_shared->area;
        if (screen.width < 1 || screen.height < 1) return true; // the frames are the whole desktop
        return area.x >= screen.x && area.y >= screen.y && area.x + area.width <= screen.x + screen.width &&
               area.y + area.height <= screen.y + screen.height;
    }
    Image takeNewer(const Rect& area) override {
        Image frame;
        Rect screen;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->frames) frame = m_shared->frames->newerThan(m_serial);
            screen = m_shared->area;
            // Asked for before the frame is looked at: one that comes meanwhile still wakes us.
            if (frame.empty()) m_shared->wanted = true;
        }
        if (frame.empty()) return {};
        if (screen.width < 1 || screen.height < 1) screen = {0, 0, frame.width, frame.height};
        // The frame's pixels may be finer than the desktop's (a scaled monitor).
        const Rect onMonitor{area.x - screen.x, area.y - screen.y, area.width, area.height};
        Image cut = Linux::cropToRect(frame, onMonitor, screen.width, screen.height);
        cut.x = area.x;
        cut.y = area.y;
        return cut;
    }

private:
    std::shared_ptr<Shared> m_shared;
    std::uint64_t m_serial = 0;
};

} // namespace

bool streams() {
    const auto& portals = session().portals;
    return session().session == kSessionWayland && portals.find("ScreenCast") != portals.end();
}

std::unique_ptr<ScreenStream> streamScreen(std::function<void()> changed) {
    if (!streams()) return nullptr;
    auto shared = std::make_shared<Shared>();
    shared->changed = std::move(changed);
    Linux::startPortalThread([shared] { hold(shared); });
    return std::make_unique<PortalStream>(std::move(shared));
}

} // namespace Velto::Platform::ScreenCapture
