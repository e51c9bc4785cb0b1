/*
 * Receives a screen cast from PipeWire on a thread of its own and keeps the latest frame as
 * tightly packed four-byte pixels. start builds the loop, context, core and stream in that order,
 * offering the formats it can read; the chosen format comes back through onParamChanged, and only
 * then does onProcess let keep copy pixels. Frames and the reason for a stop cross to other
 * threads under one mutex, where newerThan and healthy pick them up. The destructor takes apart
 * whatever start managed to build, so a start that failed halfway needs no cleanup by its caller.
 */
#include "velto_platform/linux/pipewire_frames_linux.h"

#include <cstring>
#include <mutex>

#include <fmt/format.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <unistd.h>

#include "brisktrace/brisktrace.h"

namespace Velto::Platform::PipeWireFrames {

namespace {

// A screen cast for reading text needs few frames: the producer is asked for no more than this
// many a second, which keeps the copying cheap.
constexpr int kMaxFramesPerSecond = 5;
// Each of these takes four bytes a pixel, which keep counts on when it works out rows as 4 *
// width. A format of another size added here would break that copy.
constexpr std::uint32_t kFormats[] = {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                      SPA_VIDEO_FORMAT_RGBA};

// Streams may be started from several threads: the first call initialises the library, and the
// others wait until that is done.
void initPipeWire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// The formats we read, in shared memory, at any size and a low rate.
const spa_pod* formatParam(spa_pod_builder& b) {
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_prop(&b, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(&b, SPA_MEDIA_TYPE_video);
    spa_pod_builder_prop(&b, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(&b, SPA_MEDIA_SUBTYPE_raw);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_id(&b, kFormats[0]); // the preferred one
    // In a choice the first value is the default and the alternatives follow it, so the preferred
    // format is written twice: once above and once in this list.
    for (const std::uint32_t format : kFormats) spa_pod_builder_id(&b, format);
    spa_pod_builder_pop(&b, &choice);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_size, 0);
    // A range is written as default, least, greatest: 1920x1080 is only the suggestion, and any
    // size from 1x1 to 16384x16384 is accepted.
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_rectangle(&b, 1920, 1080);
    spa_pod_builder_rectangle(&b, 1, 1);
    spa_pod_builder_rectangle(&b, 16384, 16384);
    spa_pod_builder_pop(&b, &choice);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_framerate, 0);
    spa_pod_builder_fraction(&b, 0, 1); // a screen cast sends frames as the screen changes
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_maxFramerate, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_fraction(&b, kMaxFramesPerSecond, 1);
    spa_pod_builder_fraction(&b, 0, 1);
    spa_pod_builder_fraction(&b, kMaxFramesPerSecond, 1);
    spa_pod_builder_pop(&b, &choice);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
}

// Buffers in memory we can map: no GPU buffers.
const spa_pod* buffersParam(spa_pod_builder& b) {
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_dataType, 0);
    // Flags: any of these kinds the producer offers.
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Flags, 0);
    // The choice is a bit mask with one bit per data type number: MemPtr is 1 and MemFd is 2, so
    // this gives 2 | 4 = 6.
    spa_pod_builder_int(&b, (1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd));
    spa_pod_builder_pop(&b, &choice);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
}

} // namespace

// The PipeWire pointers stay null until start fills them, and the destructor goes by that.
// PipeWire is handed this object's address as callback data and links the two hooks into its own
// lists, so it must stay in place while the stream and core live.
struct Stream::State {
    std::function<void()> arrived;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook streamListener{};
    spa_hook coreListener{};

    // Set on PipeWire's thread.
    spa_video_info_raw format{};
    // Needs no mutex, nor does format: both are written and read only in stream callbacks, which
    // run on the loop's thread.
    bool formatKnown = false;

    // Guards newest, serial and broken, which the loop's thread writes and callers of healthy and
    // newerThan read.
    mutable std::mutex mutex;
    Image newest;
    std::uint64_t serial = 0;
    std::string broken;   // why the stream stopped; empty while it runs

    // The first reason wins: an error followed by a disconnection still reports the error. Nothing
    // clears it again, so a stream that has failed stays failed.
    void fail(std::string why) {
        std::lock_guard lock(mutex);
        if (broken.empty()) broken = std::move(why);
    }

    // Copies the buffer's pixels as B, G, R, spare.
    void keep(const spa_buffer* buffer) {
        if (!formatKnown || buffer->n_datas < 1) return;
        const spa_data& data = buffer->datas[0];
        if (data.data == nullptr || data.chunk == nullptr) return;
        if ((data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0) return;
        const int width = static_cast<int>(format.size.width), height = static_cast<int>(format.size.height);
        // A stride of 0 is taken as rows without padding: at a width of 1366 that is 4 * 1366 =
        // 5464 bytes. A smaller or negative stride drops the frame below.
        const int stride = data.chunk->stride != 0 ? data.chunk->stride : 4 * width;
        if (width < 1 || height < 1 || stride < 4 * width) return;
        // Everything the copy will read has to lie within the mapped memory, or the frame is
        // dropped. At 1920x1080 without padding or offset that is 7680 * 1080 = 8294400 bytes.
        const std::size_t needed = static_cast<std::size_t>(data.chunk->offset) + static_cast<std::size_t>(stride) * height;
        if (needed > data.maxsize) return;
        const auto* source = static_cast<const std::uint8_t*>(data.data) + data.chunk->offset;
        const bool rgb = format.format == SPA_VIDEO_FORMAT_RGBx || format.format == SPA_VIDEO_FORMAT_RGBA;
        Image frame;
        frame.width = width;
        frame.height = height;
        frame.stride = 4 * width;
        frame.pixels.resize(static_cast<std::size_t>(frame.stride) * height);
        for (int y = 0; y < height; ++y) {
            // The source steps by the producer's stride and the copy by its own, so padding at the
            // ends of rows is left behind.
            const std::uint8_t* from = source + static_cast<std::size_t>(y) * stride;
            std::uint8_t* to = frame.pixels.data() + static_cast<std::size_t>(y) * frame.stride;
            if (!rgb) {
                std::memcpy(to, from, static_cast<std::size_t>(frame.stride));
                continue;
            }
            for (int x = 0; x < width; ++x) {
                to[4 * x + 0] = from[4 * x + 2];
                to[4 * x + 1] = from[4 * x + 1];
                to[4 * x + 2] = from[4 * x + 0];
                to[4 * x + 3] = 0;
            }
        }
        {
            std::lock_guard lock(mutex);
            newest = std::move(frame);
            ++serial;
        }
        // Called after the mutex is released, so that the callback may call newerThan itself
        // without locking up. It runs on PipeWire's thread and holds up the stream until it
        // returns.
        if (arrived) arrived();
    }

    static void onProcess(void* self) {
        auto* state = static_cast<State*>(self);
        // Only the newest of the frames waiting matters.
        pw_buffer* newest = nullptr;
        // With A, B and C waiting, A is handed back when B is taken and B when C is, leaving C to
        // be copied. Every buffer dequeued must be queued again, or the producer runs out of them.
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(state->stream)) {
            if (newest != nullptr) pw_stream_queue_buffer(state->stream, newest);
            newest = buffer;
        }
        if (newest == nullptr) return;
        state->keep(newest->buffer);
        // Handed back only after the copy, since the producer may then write into it again.
        pw_stream_queue_buffer(state->stream, newest);
    }

    static void onParamChanged(void* self, std::uint32_t id, const spa_pod* param) {
        auto* state = static_cast<State*>(self);
        if (param == nullptr || id != SPA_PARAM_Format) return;
        std::uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
            mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        // Parsed into a local first, so a description that can't be read leaves the format in use
        // untouched.
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        state->format = info;
        state->formatKnown = true;
        BT_INFO("ScreenCast: frames of {}x{} in format {}\n", info.size.width, info.size.height,
                static_cast<unsigned>(info.format));
        // The buffers are negotiated after the format, so this answer goes out each time a format
        // is settled. The pod lies in storage, which has to outlive the update call.
        std::uint8_t storage[256];
        spa_pod_builder b{};
        spa_pod_builder_init(&b, storage, sizeof storage);
        const spa_pod* params[] = {buffersParam(b)};
        pw_stream_update_params(state->stream, params, 1);
    }

    static void onStateChanged(void* self, pw_stream_state, pw_stream_state now, const char* error) {
        auto* state = static_cast<State*>(self);
        if (now == PW_STREAM_STATE_ERROR)
            state->fail(fmt::format("the screen cast's stream failed ({})", error != nullptr ? error : "?"));
        else if (now == PW_STREAM_STATE_UNCONNECTED)
            state->fail("the screen cast's stream was disconnected");
    }

    // Only a broken connection to the core itself counts as the end; errors on other objects or
    // with other codes are ignored here.
    static void onCoreError(void* self, std::uint32_t id, int, int res, const char* message) {
        if (id != PW_ID_CORE || res != -EPIPE) return;
        static_cast<State*>(self)->fail(
            fmt::format("the desktop's PipeWire went away ({})", message != nullptr ? message : "?"));
    }
};

Stream::Stream(std::function<void()> arrived) : m_state(std::make_unique<State>()) {
    m_state->arrived = std::move(arrived);
}

Stream::~Stream() {
    State& s = *m_state;
    if (s.loop == nullptr) return;
    // The stream and core are in use on the loop's thread, so they go under its lock, the stream
    // before the core it was made from. The lock must be released before the stop, which waits for
    // that thread to finish. The context goes once nothing runs on the loop any more, and the loop
    // itself last.
    pw_thread_loop_lock(s.loop);
    if (s.stream != nullptr) pw_stream_destroy(s.stream);
    if (s.core != nullptr) pw_core_disconnect(s.core);
    pw_thread_loop_unlock(s.loop);
    pw_thread_loop_stop(s.loop);
    if (s.context != nullptr) pw_context_destroy(s.context);
    pw_thread_loop_destroy(s.loop);
}

// Takes over fd whether it succeeds or not: the early failures close it here. True means only that
// the connection was begun; later failures reach the caller through healthy.
bool Stream::start(int fd, std::uint32_t node, std::string& why) {
    initPipeWire();
    State& s = *m_state;
    s.loop = pw_thread_loop_new("velto-cast", nullptr);
    if (s.loop == nullptr) {
        ::close(fd);
        why = "PipeWire's thread could not be made";
        return false;
    }
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
    if (s.context == nullptr || pw_thread_loop_start(s.loop) < 0) {
        ::close(fd);
        why = "PipeWire could not be set up";
        return false;
    }
    // The thread is running now, so the core and stream are made under its lock, and each return
    // from here on has to release it.
    pw_thread_loop_lock(s.loop);
    // The connection is the core's from here on: it closes it.
    s.core = pw_context_connect_fd(s.context, fd, nullptr, 0);
    if (s.core == nullptr) {
        pw_thread_loop_unlock(s.loop);
        why = fmt::format("the desktop's PipeWire took no connection ({})", std::strerror(errno));
        return false;
    }
    // Static because PipeWire keeps a pointer to the table rather than a copy; the same goes for
    // streamEvents.
    static const pw_core_events coreEvents = {
        .version = PW_VERSION_CORE_EVENTS,
        .error = &State::onCoreError,
    };
    pw_core_add_listener(s.core, &s.coreListener, &coreEvents, &s);
    s.stream = pw_stream_new(s.core, "Veltoscope Watch",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (s.stream == nullptr) {
        pw_thread_loop_unlock(s.loop);
        why = "PipeWire made no stream";
        return false;
    }
    static const pw_stream_events streamEvents = {
        .version = PW_VERSION_STREAM_EVENTS,
        .state_changed = &State::onStateChanged,
        .param_changed = &State::onParamChanged,
        .process = &State::onProcess,
    };
    pw_stream_add_listener(s.stream, &s.streamListener, &streamEvents, &s);
    std::uint8_t storage[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, storage, sizeof storage);
    const spa_pod* params[] = {formatParam(b)};
    // MAP_BUFFERS has PipeWire map the shared memory, so that keep finds a pointer in data.data.
    const int result = pw_stream_connect(s.stream, PW_DIRECTION_INPUT, node,
                                         static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                                      PW_STREAM_FLAG_MAP_BUFFERS),
                                         params, 1);
    pw_thread_loop_unlock(s.loop);
    if (result < 0) {
        why = fmt::format("the screen cast's stream {} could not be joined ({})", node, std::strerror(-result));
        return false;
    }
    return true;
}

bool Stream::healthy(std::string& why) const {
    std::lock_guard lock(m_state->mutex);
    why = m_state->broken;
    return why.empty();
}

// Compares for a difference, not for order: a caller starting at 0 gets an empty image until the
// first frame, then that frame and serial 1. If the count has reached 4 by the next call, it gets
// the fourth frame and the ones between are skipped. The image is copied under the mutex, so the
// next frame can't replace it midway.
Image Stream::newerThan(std::uint64_t& serial) const {
    std::lock_guard lock(m_state->mutex);
    if (m_state->serial == serial || m_state->newest.empty()) return {};
    serial = m_state->serial;
    return m_state->newest;
}

} // namespace Velto::Platform::PipeWireFrames
