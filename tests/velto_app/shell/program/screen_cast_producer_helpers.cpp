/*
 * Plays the part of a monitor on PipeWire: it offers one fixed-size BGRx video source and repeats
 * the last picture it was given at a steady rate. Starting connects a socket, runs a PipeWire loop
 * on its own thread and offers the stream. From then on a timer on that loop triggers each frame,
 * and the process callback copies the picture into a shared memory buffer. The caller's thread
 * meets the loop's thread in three places: the picture, guarded by a mutex, and the atomic node id
 * and frame count.
 */
#include "screen_cast_producer_helpers.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ShellTest {
namespace {

// As often as a compositor with a slowly changing screen sends its frames.
constexpr long kFrameNs = 200'000'000;

// Gives a connected socket that the caller owns, or -1 with nothing left open.
int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short, so the path stays terminated
    // whatever its length.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// PipeWire gets this struct's address as the callbacks' user data, so it must not move while the
// stream lives; holding it by unique_ptr keeps it in place. The handles stay null until start
// makes them, which tells the destructor what there is to release.
struct ScreenCastProducer::State {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    spa_source* timer = nullptr;
    int width = 0, height = 0;
    std::mutex mutex;
    std::vector<unsigned char> picture;
    std::atomic<std::uint32_t> node{0};
    std::atomic<int> sent{0};

    // Fills one free buffer per trigger; when none is free, the tick passes without a frame.
    static void onProcess(void* self) {
        auto* s = static_cast<State*>(self);
        pw_buffer* buffer = pw_stream_dequeue_buffer(s->stream);
        if (buffer == nullptr) return;
        spa_data& data = buffer->buffer->datas[0];
        const std::uint32_t stride = 4 * static_cast<std::uint32_t>(s->width);
        // Four bytes a pixel and no padding between rows: 1280 x 800 gives a stride of 5120 and a
        // size of 4096000.
        const std::uint32_t size = stride * static_cast<std::uint32_t>(s->height);
        if (data.data != nullptr && data.maxsize >= size) {
            std::lock_guard lock(s->mutex);
            // A picture of another size, or none yet, is never copied: the frame goes out white
            // instead.
            if (s->picture.size() == size) std::memcpy(data.data, s->picture.data(), size);
            else std::memset(data.data, 0xff, size);
            data.chunk->offset = 0;
            data.chunk->size = size;
            data.chunk->stride = static_cast<std::int32_t>(stride);
            data.chunk->flags = 0;
            ++s->sent;
        }
        // Queued back even when it was not filled, otherwise the stream would run out of buffers.
        pw_stream_queue_buffer(s->stream, buffer);
    }

    // Once a format is agreed, answers with the buffers to use: four, each one block of a whole
    // frame, in memfd memory. A null param means the format was cleared and needs no answer.
    static void onParamChanged(void* self, std::uint32_t id, const spa_pod* param) {
        auto* s = static_cast<State*>(self);
        if (param == nullptr || id != SPA_PARAM_Format) return;
        std::uint8_t storage[256];
        spa_pod_builder b{};
        spa_pod_builder_init(&b, storage, sizeof storage);
        spa_pod_frame object, choice;
        spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
        spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_buffers, 0);
        spa_pod_builder_int(&b, 4);
        spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_blocks, 0);
        spa_pod_builder_int(&b, 1);
        spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_size, 0);
        spa_pod_builder_int(&b, 4 * s->width * s->height);
        spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_stride, 0);
        spa_pod_builder_int(&b, 4 * s->width);
        spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_dataType, 0);
        spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Flags, 0);
        spa_pod_builder_int(&b, 1 << SPA_DATA_MemFd);
        spa_pod_builder_pop(&b, &choice);
        const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object))};
        pw_stream_update_params(s->stream, params, 1);
    }

    // The states themselves don't matter here: each change is a chance to ask for the node id,
    // which stays invalid until the daemon has bound the node.
    static void onStateChanged(void* self, pw_stream_state, pw_stream_state, const char*) {
        auto* s = static_cast<State*>(self);
        const std::uint32_t id = pw_stream_get_node_id(s->stream);
        if (id != SPA_ID_INVALID) s->node = id;
    }

    // The source drives its own graph: a frame at each tick.
    static void onTimer(void* self, std::uint64_t) {
        auto* s = static_cast<State*>(self);
        // A trigger makes sense only while streaming; in other states the tick is skipped and the
        // timer runs on.
        if (pw_stream_get_state(s->stream, nullptr) == PW_STREAM_STATE_STREAMING) pw_stream_trigger_process(s->stream);
    }
};

ScreenCastProducer::ScreenCastProducer() : m_state(std::make_unique<State>()) {}

ScreenCastProducer::~ScreenCastProducer() {
    State& s = *m_state;
    if (s.loop == nullptr) return;
    // The loop's thread may be inside a callback, so the timer, stream and core go under its lock,
    // the timer first because its callback uses the stream.
    pw_thread_loop_lock(s.loop);
    if (s.timer != nullptr) pw_loop_destroy_source(pw_thread_loop_get_loop(s.loop), s.timer);
    if (s.stream != nullptr) pw_stream_destroy(s.stream);
    if (s.core != nullptr) pw_core_disconnect(s.core);
    pw_thread_loop_unlock(s.loop);
    // Stopping joins the thread, which may need the lock to finish, so the lock is released first.
    // The context goes only after no thread runs on its loop.
    pw_thread_loop_stop(s.loop);
    if (s.context != nullptr) pw_context_destroy(s.context);
    pw_thread_loop_destroy(s.loop);
}

// True means the source was offered, not that the node exists or a consumer is there: those come
// later on the loop's thread. On failure, what was already made stays in the state for the
// destructor.
bool ScreenCastProducer::start(const std::string& socket, int width, int height, std::string& why) {
    pw_init(nullptr, nullptr);
    State& s = *m_state;
    s.width = width;
    s.height = height;
    const int fd = connectTo(socket);
    if (fd < 0) {
        why = "no PipeWire at " + socket;
        return false;
    }
    s.loop = pw_thread_loop_new("bench-cast", nullptr);
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
    if (s.context == nullptr || pw_thread_loop_start(s.loop) < 0) {
        // Still ours to close here; from pw_context_connect_fd on, PipeWire owns the descriptor
        // and closes it, on failure too.
        close(fd);
        why = "PipeWire could not be set up";
        return false;
    }
    pw_thread_loop_lock(s.loop);
    s.core = pw_context_connect_fd(s.context, fd, nullptr, 0);
    if (s.core == nullptr) {
        pw_thread_loop_unlock(s.loop);
        why = "PipeWire took no connection";
        return false;
    }
    s.stream = pw_stream_new(s.core, "bench-monitor",
                             pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    // Static because PipeWire keeps a pointer to the table, which must outlive this call.
    static const pw_stream_events events = {
        .version = PW_VERSION_STREAM_EVENTS,
        .state_changed = &State::onStateChanged,
        .param_changed = &State::onParamChanged,
        .process = &State::onProcess,
    };
    pw_stream_add_listener(s.stream, &s.listener, &events, &s);
    std::uint8_t storage[512];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, storage, sizeof storage);
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_prop(&b, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(&b, SPA_MEDIA_TYPE_video);
    spa_pod_builder_prop(&b, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(&b, SPA_MEDIA_SUBTYPE_raw);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_id(&b, SPA_VIDEO_FORMAT_BGRx);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_size, 0);
    spa_pod_builder_rectangle(&b, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_framerate, 0);
    // A rate of 0/1 declares a variable frame rate; the range below holds the default, least and
    // greatest maximum, 5, 1 and 60 a second.
    spa_pod_builder_fraction(&b, 0, 1);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_maxFramerate, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_fraction(&b, 5, 1);
    spa_pod_builder_fraction(&b, 1, 1);
    spa_pod_builder_fraction(&b, 60, 1);
    spa_pod_builder_pop(&b, &choice);
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object))};
    // DRIVER lets the timer's triggers pace the graph, and MAP_BUFFERS gives the process callback
    // a mapped pointer to write through.
    const int result = pw_stream_connect(
        s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
        params, 1);
    s.timer = pw_loop_add_timer(pw_thread_loop_get_loop(s.loop), &State::onTimer, &s);
    // The first delay can't be zero, which would disarm the timer. 200 ms for both gives five
    // ticks a second.
    timespec first{0, kFrameNs}, every{0, kFrameNs};
    pw_loop_update_timer(pw_thread_loop_get_loop(s.loop), s.timer, &first, &every, false);
    pw_thread_loop_unlock(s.loop);
    if (result < 0) {
        why = std::string("the source could not be offered: ") + std::strerror(-result);
        return false;
    }
    return true;
}

std::uint32_t ScreenCastProducer::node() const { return m_state->node.load(); }

// Replaces the picture whole under the lock, so a frame never mixes two. Its size is checked only
// when a frame is filled.
void ScreenCastProducer::show(std::vector<unsigned char> bgrx) {
    std::lock_guard lock(m_state->mutex);
    m_state->picture = std::move(bgrx);
}

int ScreenCastProducer::framesSent() const { return m_state->sent.load(); }

} // namespace ShellTest
