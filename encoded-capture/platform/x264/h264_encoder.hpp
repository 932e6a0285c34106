// An open libx264 encoder set up for real-time capture: I420 pictures in,
// length-prefixed H.264 access units and their decoder configuration out.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/compression.hpp"
#include "platform/h264/stream_parameters.hpp"
#include "platform/i420_conversion.hpp"
#include "platform/encoder_control/analysis_economy.hpp"
#include "platform/encoder_control/rate_controller.hpp"
#include "platform/encoder_control/rate_mode_switch.hpp"
#include "platform/encoder_control/scene_cuts.hpp"

struct x264_t;

namespace tovek {

// The session's settings and how x264 serves them. A ceiling, frame rate or
// keyframe interval of 0 leaves x264's default.
struct H264Settings : CompressionSettings {
  bool realTime = false;
  bool allowFrameReordering = true;
  std::string preset;  // empty: the fastest that keeps up, see presetFor
  // With a ceiling, in real time: constant quantisers while a busy stream
  // runs far under the ceiling, x264's rate control otherwise, each in an
  // encoder of its own that takes over at a keyframe (H264Encoder::quantisers).
  bool quietQuantisers = false;
};

// The x264 preset for real-time encoding of width × height at fps with x264
// coding each picture in `threads` slices at once: the best quality that
// still leaves headroom.
const char* presetFor(std::int64_t width, std::int64_t height, std::int64_t fps, int threads);
// The same on this machine, with the slices x264 is given here.
const char* presetFor(std::int64_t width, std::int64_t height, std::int64_t fps);

// One encoded access unit; `bytes` stay valid until the next encode call.
struct EncodedFrame {
  std::span<const std::uint8_t> bytes;
  std::int64_t ptsUs = 0;
  bool keyframe = false;
};

// What the session knows of a picture besides its pixels.
struct PictureHints {
  std::int64_t ptsUs = 0;
  bool keyframe = false;
  // One flag per macroblock in raster order, 1 where it equals the previous
  // picture's; valid until encode returns. A real-time encoder only reads
  // them; empty when not known.
  std::span<const std::uint8_t> unchanged;
  // The frame intervals since the picture x264 saw before, more than one
  // when pictures were sent without it.
  int intervals = 1;
  // How many rows the changed part moved up or down since then
  // (verticalShift), 0 for none.
  int shift = 0;
};

class H264Encoder {
 public:
  // Opens x264 with `settings`; raises CompressionError with an X264Status.
  static std::unique_ptr<H264Encoder> open(const H264Settings& settings);
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  // The AVC decoder configuration record holding the stream's SPS and PPS.
  const std::vector<std::uint8_t>& decoderConfiguration() const { return avcC_; }
  const std::string& preset() const { return preset_; }
  // What pictures of skipped macroblocks are written with; empty when the
  // stream's parameter sets do not allow them.
  const std::optional<StreamParameters>& streamParameters() const { return stream_; }

  // Encodes `picture` (of the opened size); the access unit x264 hands
  // back, if any. Raises CompressionError.
  std::optional<EncodedFrame> encode(const I420Picture& picture, const PictureHints& hints);
  // Moves the analysis one preset faster (direction < 0) or slower, between
  // ultrafast and the preset opened with; the preset now used, or empty at
  // either end. Apart from these steps the encoder analyses less on its own
  // while its stream runs far under the rate ceiling (AnalysisEconomy).
  std::optional<std::string> adjustEffort(int direction);
  // Whether constant quantisers code the pictures now, rather than x264's
  // rate control (RateModeSwitch). Where the ceiling limits the pictures,
  // x264's control sizes each by its low-resolution cost and keeps scrolling
  // text 2 dB sharper than one quantiser for all.
  bool quantisers() const { return modes_.mode() == RateMode::constantQuantiser; }
  // Whether the last picture came out coarser than its level asked, x264's
  // buffer holding it back (a keyframe of dense text far over the ceiling):
  // then the next picture, changed or not, is coded in full, so that a
  // screen that stays still does not stay as coarse as its first picture.
  bool refines() const { return coarse_; }
  // True while x264 holds submitted pictures it has not handed back.
  bool holdsFrames() const;
  // Lets x264 finish a held picture; the one that comes back, if any.
  // Raises CompressionError.
  std::optional<EncodedFrame> drain();

 private:
  H264Encoder(x264_t* handle, std::string preset, bool synchronous)
      : handle_(handle), preset_(std::move(preset)), synchronous_(synchronous) {}
  static std::unique_ptr<H264Encoder> openWith(const H264Settings& settings, const std::string& preset,
                                               RateMode mode, int level, float bufferInit);
  void startControl();
  std::optional<RateMode> wantedMode() const;
  void prepareSuccessor();
  void handOver();
  void headers();
  void warmUp(std::int32_t width, std::int32_t height);
  void applyRateLimits(int level, int intervals);
  void searchFor(int shift);
  bool applyAnalysis(int effort, bool economical);

  x264_t* handle_;
  std::string preset_;
  bool synchronous_;        // done with each picture when encode returns
  bool startAnew_ = false;  // the next picture is an IDR
  bool coarse_ = false;     // the last picture came out coarser than asked
  int effort_ = 0;          // presets faster than the opened one
  int ceilingKbps_ = 0;     // the rate ceiling opened with; 0 without one
  int maxIntervals_ = 1;    // the keyframe interval
  double intervalsPerSecond_ = 1;
  int creditedIntervals_ = 1;
  int appliedLevel_ = 0;    // x264's rate factor now
  std::optional<RateController> control_;  // with a ceiling
  RateModeSwitch modes_{RateMode::rateFactor};
  SceneCuts cuts_;
  // With quietQuantisers: what an encoder of the other kind opens with, and
  // one while it opens or waits for a keyframe.
  std::optional<H264Settings> switchable_;
  int level_ = -1;  // of the parameter sets, which every encoder must write alike
  std::future<std::unique_ptr<H264Encoder>> successor_;
  int searchRange_ = 0;     // the wide motion search's range; 0 while the preset's search is used
  std::optional<AnalysisEconomy> economy_;  // with a ceiling and something lighter to step to
  std::vector<std::uint8_t> avcC_;
  std::optional<StreamParameters> stream_;
};

}  // namespace tovek
