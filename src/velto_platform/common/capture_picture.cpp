/*
 * Hands one screen picture, or the reason there is none, from the thread that obtains it to the
 * one that uses it. The reports store their data first and then go through moved, which changes
 * the progress and runs the callback. One mutex guards each field but the callback, which is set
 * only at construction.
 */
#include <utility>

#include "velto_platform/common/capture.h"

namespace Velto::Platform::ScreenCapture {

Picture::Picture(std::function<void()> changed) : m_changed(std::move(changed)) {}

Picture::Progress Picture::progress() const {
    std::lock_guard lock(m_mutex);
    return m_progress;
}

Image Picture::take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_picture, Image{});
}

std::string Picture::reason() const {
    std::lock_guard lock(m_mutex);
    return m_reason;
}

bool Picture::refused() const {
    std::lock_guard lock(m_mutex);
    return m_refused;
}

void Picture::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_picture = Image{};
}

bool Picture::cancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void Picture::asking() { moved(Progress::Asking); }

void Picture::arrived(Image picture) {
    {
        std::lock_guard lock(m_mutex);
        // A picture nobody wants any more is not kept.
        if (!m_cancelled) m_picture = std::move(picture);
    }
    // Follows the storing, so whoever sees Ready finds the picture in place; after a cancel, Ready
    // comes with an empty image.
    moved(Progress::Ready);
}

void Picture::failed(bool refused, std::string reason) {
    {
        std::lock_guard lock(m_mutex);
        m_refused = refused;
        m_reason = std::move(reason);
    }
    moved(Progress::Failed);
}

void Picture::moved(Progress progress) {
    {
        std::lock_guard lock(m_mutex);
        // Ready and Failed are final: a later report neither changes the progress nor runs the
        // callback.
        if (m_progress == Progress::Ready || m_progress == Progress::Failed) return;
        m_progress = progress;
    }
    // Runs with the mutex released, because a callback that calls progress() or take() would
    // otherwise lock it twice and hang.
    if (m_changed) m_changed();
}

} // namespace Velto::Platform::ScreenCapture
