/*
 * A PipeWire capture stream is set up on a given descriptor and its newest pictures are passed to
 * a handler. The constructor starts a loop thread, builds the connection under its lock and offers
 * formats. The producer's choice arrives in `onParamChanged`, which stores it and asks for buffers
 * and metadata; after that `onProcess` picks the newest buffer and `hand` describes its visible
 * part. Losses go through `reportLost`, which passes on the first one only.
 */
#include "platform/wayland/pipewire_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace tovek {

namespace {

constexpr std::int32_t kLargestSide = 16384;
constexpr int kDamageRegions = 16;

// A function-local static is initialised once even when several threads arrive together, so later
// streams skip `pw_init`.
void initPipeWire() {
  static const bool done = [] {
    pw_init(nullptr, nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace

// Every listener gets this object's address as its data, so it must stay put while the loop runs.
// It is also the cleanup for a constructor that throws halfway, which is why its pointers start
// null.
struct PipeWireStream::State {
  Handlers handlers;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_stream* stream = nullptr;
  pw_registry* registry = nullptr;
  std::uint32_t node = 0;
  spa_hook coreListener{};
  spa_hook registryListener{};
  spa_hook streamListener{};
  // Written and read on the loop thread, so it needs no lock. Until a format is agreed its size is
  // zero, and `hand` drops such pictures.
  spa_video_info_raw format{};
  bool lostReported = false;

  // Objects go in the reverse order of their dependence: stream and registry before the core, the
  // core before its context, the loop last. Stopping joins the loop thread, so this must run
  // neither on that thread nor with the loop lock held.
  ~State() {
    if (loop == nullptr) return;
    // The loop stops first, so that no handler runs during the teardown.
    pw_thread_loop_stop(loop);
    if (stream != nullptr) pw_stream_destroy(stream);
    if (registry != nullptr) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    if (core != nullptr) pw_core_disconnect(core);
    if (context != nullptr) pw_context_destroy(context);
    pw_thread_loop_destroy(loop);
  }

  // Called on the loop thread only.
  void reportLost(const std::string& why, bool sourceGone) {
    if (lostReported) return;
    // One failure can surface as a core error and a stream error alike; the flag is set before the
    // call so that the handler hears the first reason alone.
    lostReported = true;
    if (handlers.lost) handlers.lost(why, sourceGone);
  }

  static void onCoreError(void* data, std::uint32_t id, int, int res, const char* message) {
    auto* s = static_cast<State*>(data);
    // Errors on other objects of the connection are passed over; only those of the core itself
    // mean that the connection is lost.
    if (id != PW_ID_CORE) return;
    s->reportLost(res == -EPIPE ? "the connection to PipeWire was lost"
                                : std::string("PipeWire failed: ") + (message != nullptr ? message : ""),
                  false);
  }

  // A consumer whose producer went away is only unlinked and waits paused;
  // the node leaving the registry is what says that it went.
  static void onGlobalRemoved(void* data, std::uint32_t id) {
    auto* s = static_cast<State*>(data);
    if (id == s->node) s->reportLost("the stream's node was removed", true);
  }

  static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error) {
    auto* s = static_cast<State*>(data);
    if (state == PW_STREAM_STATE_ERROR) {
      s->reportLost(std::string("the PipeWire stream failed: ") + (error != nullptr ? error : "no reason given"),
                    false);
    } else if (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_CONNECTING) {
      s->reportLost("the PipeWire stream was disconnected", false);
    }
  }

  static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto* s = static_cast<State*>(data);
    if (param == nullptr || id != SPA_PARAM_Format) return;
    spa_video_info_raw format{};
    if (spa_format_video_raw_parse(param, &format) < 0) return;
    // A producer that changes its size negotiates again and comes back here, so later pictures are
    // measured by the new format.
    s->format = format;

    // The built parameters live inside this array, so it must last until `pw_stream_update_params`
    // has been called.
    std::uint8_t memory[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof memory);
    const spa_pod* params[4];
    // Shared memory only. DMA-BUF would be offered here, with a format that
    // carries SPA_FORMAT_VIDEO_modifier and a mapping (or GPU import) of
    // SPA_DATA_DmaBuf planes in `onProcess`.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
    // A region takes 16 bytes, so room for 16 of them, 256 bytes, is preferred and room for one is
    // the least accepted.
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(sizeof(spa_meta_region) * kDamageRegions, sizeof(spa_meta_region) * 1,
                                 sizeof(spa_meta_region) * kDamageRegions)));
    pw_stream_update_params(s->stream, params, 4);
  }

  // Whether a buffer carries a new picture: not when the producer marks it
  // corrupted or says through its damage that nothing changed.
  static bool changed(spa_buffer* buffer) {
    const auto* header = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    // Metadata is optional: a producer that sends no header is taken to send sound pictures.
    if (header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0) return false;
    if (buffer->datas[0].chunk->size == 0) return false;
    // The damage list ends at its first invalid region, so an empty one
    // says that nothing changed.
    const auto* damage = static_cast<spa_meta_region*>(
        spa_buffer_find_meta_data(buffer, SPA_META_VideoDamage, sizeof(spa_meta_region)));
    // No damage list at all means that the producer does not report damage, so the picture counts
    // as changed.
    return damage == nullptr || spa_meta_region_is_valid(damage);
  }

  static void onProcess(void* data) {
    auto* s = static_cast<State*>(data);
    pw_buffer* newest = nullptr;
    // Only the newest picture matters; older ones queued meanwhile go back.
    while (pw_buffer* next = pw_stream_dequeue_buffer(s->stream)) {
      // With A, B and C waiting, A and B are returned in turn and C is kept; a buffer not returned
      // would be lost to the producer.
      if (newest != nullptr) pw_stream_queue_buffer(s->stream, newest);
      newest = next;
    }
    if (newest == nullptr) return;
    spa_buffer* buffer = newest->buffer;
    const spa_data& plane = buffer->datas[0];
    // The handler runs before the buffer is queued again, since the producer may overwrite it from
    // then on. The picture's pointer is therefore good only during the handler's call.
    if (plane.data != nullptr && changed(buffer)) s->hand(buffer, plane);
    pw_stream_queue_buffer(s->stream, newest);
  }

  void hand(spa_buffer* buffer, const spa_data& plane) {
    const auto width = std::int32_t(format.size.width);
    const auto height = std::int32_t(format.size.height);
    // Without a positive stride the rows are taken as packed: 1920 pixels make 7680 bytes.
    const std::int32_t stride = plane.chunk->stride > 0 ? plane.chunk->stride : width * 4;
    const std::uint64_t offset = plane.chunk->offset;
    // The sum is made in 64 bits so that it cannot wrap at these sizes. A 1920 × 1080 picture with
    // stride 7680 needs 8,294,400 bytes past the offset, and one that would run beyond the mapped
    // plane is dropped.
    if (width < 1 || height < 1 || offset + std::uint64_t(stride) * std::uint64_t(height) > plane.maxsize) return;
    StreamPicture picture{.stride = stride, .streamWidth = width, .streamHeight = height, .cropWidth = width,
                          .cropHeight = height};
    picture.rgbOrder = format.format == SPA_VIDEO_FORMAT_RGBx || format.format == SPA_VIDEO_FORMAT_RGBA;
    const auto* crop = static_cast<spa_meta_region*>(spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
    if (crop != nullptr && spa_meta_region_is_valid(crop)) {
      // The corner is held inside the picture first, then the size is cut to what remains: in a
      // width of 1920, a crop at 1900 that is 100 wide becomes 20 wide.
      picture.cropX = std::clamp(crop->region.position.x, 0, width - 1);
      picture.cropY = std::clamp(crop->region.position.y, 0, height - 1);
      picture.cropWidth = std::min(std::int32_t(crop->region.size.width), width - picture.cropX);
      picture.cropHeight = std::min(std::int32_t(crop->region.size.height), height - picture.cropY);
    }
    // This points at the crop's first pixel, while the stride remains that of the whole stream's
    // rows.
    picture.data = static_cast<const std::uint8_t*>(plane.data) + offset +
                   std::size_t(picture.cropY) * std::size_t(stride) + std::size_t(picture.cropX) * 4;
    handlers.picture(picture);
  }
};

// Returning means only that connecting has begun: later failures reach `handlers.lost`, and
// handlers may run before the caller has the object. The descriptor is taken over, so the early
// failures close it here.
PipeWireStream::PipeWireStream(int fd, std::uint32_t node, int maximumRate, Handlers handlers)
    : state_(std::make_unique<State>()) {
  initPipeWire();
  State& s = *state_;
  s.handlers = std::move(handlers);
  s.loop = pw_thread_loop_new("tovek-pipewire", nullptr);
  if (s.loop == nullptr) {
    ::close(fd);
    throw std::runtime_error("cannot make a PipeWire loop");
  }
  s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
  if (s.context == nullptr || pw_thread_loop_start(s.loop) < 0) {
    ::close(fd);
    throw std::runtime_error("cannot start a PipeWire loop");
  }
  // The loop thread is already running; holding its lock keeps callbacks out until the listeners
  // and the stream are in place.
  pw_thread_loop_lock(s.loop);
  // From here on the descriptor belongs to the core, whether it connects or not.
  s.core = pw_context_connect_fd(s.context, fd, nullptr, 0);
  if (s.core == nullptr) {
    // The lock is released before throwing because the cleanup stops the loop and waits for its
    // thread.
    pw_thread_loop_unlock(s.loop);
    throw std::runtime_error(std::string("cannot connect to PipeWire: ") + std::strerror(errno));
  }
  // PipeWire keeps a pointer to the event table rather than a copy, so the tables are static.
  static const pw_core_events coreEvents = {.version = PW_VERSION_CORE_EVENTS, .error = State::onCoreError};
  pw_core_add_listener(s.core, &s.coreListener, &coreEvents, &s);
  s.node = node;
  s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
  static const pw_registry_events registryEvents = {.version = PW_VERSION_REGISTRY_EVENTS,
                                                    .global_remove = State::onGlobalRemoved};
  // Without a registry the stream still works, but the removal of its node goes unnoticed.
  if (s.registry != nullptr) pw_registry_add_listener(s.registry, &s.registryListener, &registryEvents, &s);
  s.stream = pw_stream_new(s.core, "tovek-encoded-capture",
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  static const pw_stream_events streamEvents = {.version = PW_VERSION_STREAM_EVENTS,
                                                .state_changed = State::onStateChanged,
                                                .param_changed = State::onParamChanged,
                                                .process = State::onProcess};
  pw_stream_add_listener(s.stream, &s.streamListener, &streamEvents, &s);

  std::uint8_t memory[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof memory);
  const spa_rectangle smallest{1, 1}, largest{kLargestSide, kLargestSide}, usual{1920, 1080};
  // A rate of 0/1 stands for a variable frame rate; the limit is set through the maximum rate
  // instead, at least 1/1 even when `maximumRate` is zero.
  const spa_fraction variable{0, 1}, none{0, 1}, most{std::uint32_t(std::max(1, maximumRate)), 1};
  // The first value of a choice is its default, so BGRx appears twice and is preferred. All the
  // formats offered have four bytes per pixel, which the stride and crop arithmetic in `hand`
  // relies on.
  const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&usual, &smallest, &largest), SPA_FORMAT_VIDEO_framerate,
      SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
      SPA_POD_CHOICE_RANGE_Fraction(&most, &none, &most)));
  // MAP_BUFFERS makes `plane.data` readable in `onProcess`. As RT_PROCESS is not asked for,
  // `onProcess` runs on the loop thread like the other callbacks, which is what lets them share
  // `State` without a mutex.
  const int connected = pw_stream_connect(
      s.stream, PW_DIRECTION_INPUT, node,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
  pw_thread_loop_unlock(s.loop);
  if (connected < 0) {
    throw std::runtime_error(std::string("cannot connect to the PipeWire stream: ") + std::strerror(-connected));
  }
}

// Defined here because destroying `state_` needs the complete `State`.
PipeWireStream::~PipeWireStream() = default;

}  // namespace tovek
