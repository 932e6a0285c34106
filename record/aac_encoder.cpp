/*
 * Encodes interleaved float sound to AAC through libavcodec and hands each packet to a sink.
 * Samples of any amount are gathered in one reused frame, with filled_ and nextPts_ carrying the
 * position from call to call; each full frame goes through send, which also collects the packets
 * that are ready. Call encode as often as needed, then finish once: it flushes the codec, which
 * takes no more sound afterwards.
 */
#include "aac_encoder.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace tovek::record {

namespace {

void check(int result, const char* doing) {
  if (result >= 0) return;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, text, sizeof text);
  throw std::runtime_error(std::string(doing) + ": " + text);
}

constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

}  // namespace

AacEncoder::AacEncoder(int rate, int channels, std::int64_t bitrate) {
  // The encoder's statistics at the end are not for the user's terminal.
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) throw std::runtime_error("libavcodec has no AAC encoder");
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) throw std::bad_alloc();
  context_->sample_rate = rate;
  context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&context_->ch_layout, channels);
  context_->bit_rate = bitrate;
  // One tick is one sample, so timestamps and durations below are sample counts.
  context_->time_base = {1, rate};
  // The MP4 file holds the configuration once, not each packet.
  context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // The default "twoloop" search cost twice the CPU of "fast" on a take's
  // sound (7.8 % of a core against 3.8 % here) for no audible gain at 128 kb/s.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "aac_coder", "fast", 0);
  const int opened = avcodec_open2(context_, codec, &options);
  // Freed before the check, which may throw.
  av_dict_free(&options);
  check(opened, "cannot open the AAC encoder");
  frame_->format = AV_SAMPLE_FMT_FLTP;
  // frame_size is known only once the codec is open, and av_frame_get_buffer needs the format,
  // sample count and channel layout set first.
  frame_->nb_samples = context_->frame_size;
  check(av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout), "cannot set the channel layout");
  frame_->sample_rate = rate;
  check(av_frame_get_buffer(frame_, 0), "cannot hold a sound frame");
}

AacEncoder::~AacEncoder() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&context_);
}

client::AudioTrack AacEncoder::track() const {
  return {.sampleRate = context_->sample_rate,
          .channels = context_->ch_layout.nb_channels,
          .bitrate = context_->bit_rate,
          .frameSize = context_->frame_size,
          .config = {context_->extradata, context_->extradata + context_->extradata_size}};
}

// A call need not match the frame size: with 1024 samples a frame and an empty start, 1500 per
// channel send one frame and leave 476 waiting for the next call. Values short of a full set of
// channels at the end are ignored.
void AacEncoder::encode(const std::vector<float>& samples, const SoundPacketSink& sink) {
  const int channels = context_->ch_layout.nb_channels;
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  for (std::size_t at = 0; at < frames;) {
    const std::size_t now = std::min<std::size_t>(frames - at, static_cast<std::size_t>(context_->frame_size - filled_));
    // The codec may still hold a reference to the buffer sent before; this gives the frame its own
    // copy in that case, keeping the samples already gathered.
    check(av_frame_make_writable(frame_), "cannot write a sound frame");
    for (int c = 0; c < channels; ++c) {
      auto* plane = reinterpret_cast<float*>(frame_->data[c]) + filled_;
      // Planar format wants one plane per channel: in stereo, channel 1 of sample 10 comes from
      // samples[21].
      for (std::size_t i = 0; i < now; ++i) plane[i] = samples[(at + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
    }
    filled_ += static_cast<int>(now);
    at += now;
    if (filled_ == context_->frame_size) {
      frame_->pts = nextPts_;
      nextPts_ += filled_;
      filled_ = 0;
      send(frame_, sink, kNoEnd);
    }
  }
}

// Pads a part-filled frame with silence, as 476 samples get 548 zeros per channel, and leaves it
// to endSample to cut the padding from the packet durations.
void AacEncoder::finish(std::int64_t endSample, const SoundPacketSink& sink) {
  if (filled_ > 0) {
    const int channels = context_->ch_layout.nb_channels;
    check(av_frame_make_writable(frame_), "cannot write a sound frame");
    for (int c = 0; c < channels; ++c) {
      std::fill_n(reinterpret_cast<float*>(frame_->data[c]) + filled_, context_->frame_size - filled_, 0.0f);
    }
    frame_->pts = nextPts_;
    nextPts_ += context_->frame_size;
    filled_ = 0;
    send(frame_, sink, endSample);
  }
  // A null frame puts the codec in draining mode, which brings out the packets it has held back.
  send(nullptr, sink, endSample);
}

void AacEncoder::send(const AVFrame* frame, const SoundPacketSink& sink, std::int64_t endSample) {
  check(avcodec_send_frame(context_, frame), "cannot encode sound");
  for (;;) {
    const int result = avcodec_receive_packet(context_, packet_);
    // EAGAIN means the codec wants more input, EOF that it is fully drained. Reading up to one of
    // them each time leaves room for the next frame.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    check(result, "cannot encode sound");
    const std::int64_t pts = packet_->pts;
    // When finish passes endSample 2500, a packet at 2048 lasting 1024 is shortened to 452, and
    // one at 3072 comes out negative and is dropped.
    const std::int64_t duration = std::min<std::int64_t>(packet_->duration, endSample - pts);
    // The priming frame before 0 decodes to nothing of the take.
    if (pts >= 0 && duration > 0) sink({pts, duration, {packet_->data, packet_->data + packet_->size}});
    // Released only after the sink returns, as the bytes passed to it come from this packet's
    // buffer.
    av_packet_unref(packet_);
  }
}

}  // namespace tovek::record
