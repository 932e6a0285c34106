// The take's sound into AAC-LC packets with libavcodec's own encoder, timed
// in samples from the first sample given. The encoder's priming frame is
// dropped, so a packet's time is the time of the sound it decodes to.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tovek/client/mp4_writer.hpp"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace tovek::record {

struct SoundPacket {
  std::int64_t ptsSamples;
  std::int64_t durationSamples;
  std::vector<std::uint8_t> bytes;
};

using SoundPacketSink = std::function<void(const SoundPacket&)>;

class AacEncoder {
 public:
  // Throws std::runtime_error when libavcodec has no AAC encoder.
  AacEncoder(int rate, int channels, std::int64_t bitrate);
  ~AacEncoder();
  AacEncoder(const AacEncoder&) = delete;
  AacEncoder& operator=(const AacEncoder&) = delete;

  // What the MP4 file's sound track needs to describe the stream.
  client::AudioTrack track() const;
  // Interleaved frames following those given before.
  void encode(const std::vector<float>& samples, const SoundPacketSink& sink);
  // The rest, padded to a whole frame; packets past `endSample` are left
  // out and the last one is cut to end there.
  void finish(std::int64_t endSample, const SoundPacketSink& sink);

 private:
  void send(const AVFrame* frame, const SoundPacketSink& sink, std::int64_t endSample);

  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int filled_ = 0;  // frames in frame_
  std::int64_t nextPts_ = 0;
};

}  // namespace tovek::record
