/*
 * Muxes already encoded H.264 packets and optional AAC packets into a fragmented MP4 through
 * libavformat. The constructor sets up the tracks and writes the head; after that each video
 * packet closes a fragment and is pushed out to the file, while sound packets wait in the muxer
 * for the next one. The methods share one muxer context and one reusable packet without a lock, so
 * callers must not overlap them. Once finish() has run, further packets are refused with
 * std::logic_error.
 */
#include "tovek/client/mp4_writer.hpp"

#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace tovek::client {

namespace {

constexpr AVRational kMicroseconds{1, 1'000'000};

// libav calls report errors as negative numbers; zero and positive results are successes.
void check(int result, const std::string& doing) {
  if (result >= 0) return;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, text, sizeof text);
  throw std::runtime_error(doing + ": " + text);
}

// The buffer must come from libav's allocator because the stream's parameters free it with the
// context. The zeroed padding is room for readers that run past the end, and is not counted in
// extradata_size.
void copyConfig(AVCodecParameters* parameters, const std::vector<std::uint8_t>& config) {
  parameters->extradata = static_cast<std::uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (parameters->extradata == nullptr) throw std::bad_alloc();
  std::memcpy(parameters->extradata, config.data(), config.size());
  parameters->extradata_size = static_cast<int>(config.size());
}

void addAudioTrack(AVFormatContext* context, const AudioTrack& audio) {
  AVStream* stream = avformat_new_stream(context, nullptr);
  if (stream == nullptr) throw std::runtime_error("cannot add the sound track");
  // Only a request: avformat_write_header may choose another time base, which is why writeAudio()
  // rescales.
  stream->time_base = {1, audio.sampleRate};
  AVCodecParameters* parameters = stream->codecpar;
  parameters->codec_type = AVMEDIA_TYPE_AUDIO;
  parameters->codec_id = AV_CODEC_ID_AAC;
  parameters->sample_rate = audio.sampleRate;
  av_channel_layout_default(&parameters->ch_layout, audio.channels);
  parameters->bit_rate = audio.bitrate;
  parameters->frame_size = audio.frameSize;
  copyConfig(parameters, audio.config);
}

}  // namespace

Mp4Writer::Mp4Writer(const std::string& path, const std::vector<std::uint8_t>& avcC, int width, int height,
                     const std::optional<AudioTrack>& audio) {
  check(avformat_alloc_output_context2(&context_, nullptr, "mp4", path.c_str()), "cannot make an MP4 writer");
  try {
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (stream == nullptr) throw std::runtime_error("cannot add the video track");
    stream->time_base = kMicroseconds;
    AVCodecParameters* parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_H264;
    parameters->width = width;
    parameters->height = height;
    copyConfig(parameters, avcC);
    // Added after the video track, so the sound is stream 1, the index writeAudio() relies on.
    if (audio) addAudioTrack(context_, *audio);
    hasAudio_ = audio.has_value();

    check(avio_open(&context_->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot create " + path);
    // An empty index up front and one fragment per packet, cut when write()
    // flushes it: what reached the file is always playable.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "empty_moov+default_base_moof+frag_custom", 0);
    const int written = avformat_write_header(context_, &options);
    av_dict_free(&options);
    // Checked only after the dictionary is freed, so that a throw here does not leak it.
    check(written, "cannot write the head of " + path);
    avio_flush(context_->pb);
    packet_ = av_packet_alloc();
    if (packet_ == nullptr) throw std::bad_alloc();
  } catch (...) {
    // The destructor does not run when a constructor throws, so the context is released here.
    // Freeing the context does not close pb, hence the separate close before it.
    if (context_->pb != nullptr) avio_closep(&context_->pb);
    avformat_free_context(context_);
    throw;
  }
}

Mp4Writer::~Mp4Writer() {
  try {
    finish();
  } catch (const std::exception&) {
    // A destructor cannot report; finish() is the place to learn of errors.
  }
  av_packet_free(&packet_);
  avformat_free_context(context_);
}

void Mp4Writer::write(std::int64_t ptsUs, std::int64_t durationUs, bool keyframe,
                      const std::vector<std::uint8_t>& bytes) {
  if (finished_) throw std::logic_error("packet after the MP4 file was finished");
  check(av_new_packet(packet_, static_cast<int>(bytes.size())), "cannot hold a packet");
  std::memcpy(packet_->data, bytes.data(), bytes.size());
  packet_->pts = ptsUs;
  packet_->dts = ptsUs;  // the helper's streams have no B-frames
  packet_->duration = durationUs;
  packet_->flags = keyframe ? AV_PKT_FLAG_KEY : 0;
  packet_->stream_index = 0;
  // Converts to the time base the muxer settled on: with 1/90000, for example, 40000 µs would
  // become 3600.
  av_packet_rescale_ts(packet_, kMicroseconds, context_->streams[0]->time_base);
  const int result = av_write_frame(context_, packet_);
  // Released before the result is checked, so a failed write leaves packet_ empty for the next
  // call.
  av_packet_unref(packet_);
  check(result, "cannot write a packet");
  // A null packet tells the muxer to flush, which under frag_custom ends the fragment holding this
  // packet and the sound written since the last one.
  check(av_write_frame(context_, nullptr), "cannot write a fragment");
  avio_flush(context_->pb);
  // avio_flush returns nothing; a failed write, such as on a full disk, shows up only in pb's
  // error field.
  check(context_->pb->error, "cannot write the file");
}

void Mp4Writer::writeAudio(std::int64_t ptsSamples, std::int64_t durationSamples,
                           const std::vector<std::uint8_t>& bytes) {
  if (finished_) throw std::logic_error("packet after the MP4 file was finished");
  if (!hasAudio_) throw std::logic_error("sound packet for a file without a sound track");
  AVStream* stream = context_->streams[1];
  check(av_new_packet(packet_, static_cast<int>(bytes.size())), "cannot hold a packet");
  std::memcpy(packet_->data, bytes.data(), bytes.size());
  packet_->pts = ptsSamples;
  packet_->dts = ptsSamples;
  packet_->duration = durationSamples;
  // Each AAC packet counts as a sync point, so all are flagged as key.
  packet_->flags = AV_PKT_FLAG_KEY;
  packet_->stream_index = 1;
  av_packet_rescale_ts(packet_, AVRational{1, stream->codecpar->sample_rate}, stream->time_base);
  const int result = av_write_frame(context_, packet_);
  av_packet_unref(packet_);
  check(result, "cannot write a sound packet");
}

void Mp4Writer::finish() {
  if (finished_) return;
  // Set before the work, so that after a failure neither a second call nor the destructor writes
  // the trailer again.
  finished_ = true;
  const int trailer = av_write_trailer(context_);
  // Closed even when the trailer failed; the trailer's error is then the one reported.
  const int closed = avio_closep(&context_->pb);
  check(trailer, "cannot finish the file");
  check(closed, "cannot close the file");
}

std::int64_t Mp4Writer::size() const {
  // finish() leaves pb null, hence the guard.
  return context_->pb != nullptr ? avio_tell(context_->pb) : 0;
}

}  // namespace tovek::client
