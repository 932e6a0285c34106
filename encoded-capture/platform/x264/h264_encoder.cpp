#include "platform/x264/h264_encoder.hpp"

#include <sched.h>
#include <x264.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/h264/avc_configuration.hpp"
#include "platform/x264/x264_status.hpp"

namespace tovek {

namespace {

// Colour description of the SPS. The matrix and range are those of the
// BGRA to I420 conversion (BT.601, limited); primaries and transfer are
// those of the screen the pixels came from (sRGB).
constexpr int kPrimariesBt709 = 1;
constexpr int kTransferSrgb = 13;     // IEC 61966-2-1
constexpr int kMatrixSmpte170m = 6;   // BT.601
// x264's constant-quality factor: below its default of 23, because small
// text blurs first.
constexpr float kScreenQuality = 20;
// The finest level the RateController goes to where the ceiling leaves
// much room: typing into an editor read 54 dB at the base and 59 going
// there, still at a tenth of 8 Mb/s.
constexpr int kFinestQuality = 10;
// x264 turns the buffer's size and rate into bits in an int.
constexpr std::int64_t kMaxBufferKbit = INT_MAX / 1000;
// Sub-pixel refinement beyond x264's veryfast level. On screen content
// (terminals, full-screen motion flat and grainy) faster's deeper refinement
// bought at most 0.25 dB and cost a fifth to a third of the encode; trellis,
// which bought 0.9 dB on text, is kept.
constexpr int kMaxSubpelRefine = 2;
constexpr int kDeblockingOffset = -3;
// x264's rate-control buffer starts this full, and when it takes over from
// constant quantisers no emptier than the least.
constexpr float kBufferInit = 0.5F;
constexpr double kLeastBufferInit = 0.1;
// x264's buffer bounds only the peaks, at this many times the ceiling; the
// RateController keeps the rate. Held to the ceiling itself, x264 coarsened
// every large picture to fit (a keyframe of dense text at 19 dB) and the
// pictures after it spent the ceiling refining it.
constexpr std::int64_t kPeakOverCeiling = 2;
// A picture whose rate factor x264's buffer raised by more than this is
// refined by the pictures after it (H264Encoder::refines).
constexpr double kCoarserBy = 1;
// A picture is still when at most one macroblock in this many changed.
constexpr std::ptrdiff_t kStillShare = 16;
// x264's default threshold for cutting to a new scene.
constexpr int kSceneCutThreshold = 40;

// In real time x264 codes each picture as one slice per core it may run
// on (sliced threads), and each slice starts its prediction and entropy
// coding anew. On 15 cores, full-screen motion at 1920 x 1080 came out at
// 34 dB and overran a 2 Mb/s ceiling by a quarter, where 3 or 6 slices held
// 59 dB at half or three quarters of it; dense text lost 4 dB at the same
// rate. So each slice keeps this many macroblock rows: four at 1920 x 1080,
// eight at 3840 x 2160, and a picture that small one thread codes anyway
// in a fraction of its frame interval.
constexpr int kRowsPerSlice = 16;

int slicedThreads(std::int64_t height) {
  cpu_set_t cores;
  const int available = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
  const auto rows = static_cast<int>((height + 15) / 16);
  return std::clamp(rows / kRowsPerSlice, 1, std::max(1, available));
}

void applySettings(const H264Settings& settings, x264_param_t& param) {
  param.i_log_level = X264_LOG_NONE;  // standard error carries only our own lines
  param.i_csp = X264_CSP_I420;
  param.i_width = settings.width;
  param.i_height = settings.height;
  if (!settings.allowFrameReordering) param.i_bframe = 0;
  if (settings.expectedFrameRate > 0) {
    param.i_fps_num = static_cast<std::uint32_t>(settings.expectedFrameRate);
    param.i_fps_den = 1;
  }
  // Rate control by the expected rate, not by the stamps: with stamps x264
  // holds every picture back until the next one arrives, and a capture tick
  // waits for its frame. Stamps (microseconds) pass through unchanged.
  param.b_vfr_input = 0;
  if (param.b_sliced_threads) param.i_threads = slicedThreads(settings.height);
  if (settings.maxKeyFrameInterval > 0) {
    param.i_keyint_max = static_cast<int>(settings.maxKeyFrameInterval);
  }
  // Screen content is sharp edges and small text, which 4 x 4 transforms
  // code better than 8 x 8 ones: without them terminals and full-screen
  // motion came out as good or better (up to 2.7 dB on grainy motion) for
  // the same bits or fewer, and cheaper. x264 cannot turn them on later.
  param.analyse.b_transform_8x8 = 0;
  param.analyse.i_subpel_refine = std::min(param.analyse.i_subpel_refine, kMaxSubpelRefine);
  // At full strength x264's deblocking took screens' fine texture for block
  // edges at the quantisers this quality works at: a keyframe of a grainy
  // wallpaper decoded at 47 dB where the same bits unfiltered gave 52.7, and
  // a video window lost 1.9 dB. Weakened as x264's still-image tuning weakens
  // it, it leaves those alone and still filters coarse pictures (motion held
  // to the ceiling), where it pays.
  param.i_deblocking_filter_alphac0 = kDeblockingOffset;
  param.i_deblocking_filter_beta = kDeblockingOffset;
  // Pictures of skipped macroblocks go out between x264's own, and each
  // refers to the one before it: x264 must refer to its last picture only,
  // which such a copy stands for exactly, and without weights.
  param.i_frame_reference = 1;
  param.analyse.i_weighted_pred = X264_WEIGHTP_NONE;
  // Keyframes come where asked and at the interval; under x264's rate
  // control also at cuts (applyRateControl).
  param.i_scenecut_threshold = 0;
  // Macroblocks the caller knows unchanged are skipped without analysis.
  param.analyse.b_mb_info = 1;
  param.b_annexb = 0;
  param.b_repeat_headers = 0;
  param.vui.b_fullrange = 0;
  param.vui.i_colorprim = kPrimariesBt709;
  param.vui.i_transfer = kTransferSrgb;
  param.vui.i_colmatrix = kMatrixSmpte170m;
}

// x264's kbit/s for the ceiling of `settings`.
int ceilingKbps(const H264Settings& settings) {
  return static_cast<int>(std::min(settings.bitRateCeiling / 1000, kMaxBufferKbit));
}

void applyRateControl(const H264Settings& settings, RateMode mode, float bufferInit, x264_param_t& param) {
  if (settings.bitRateCeiling <= 0) return;
  const int kbps = ceilingKbps(settings);
  if (mode == RateMode::constantQuantiser) {
    // x264's constant-quality control runs a low-resolution cost pass and
    // adaptive quantisation over every whole picture, which constant
    // quantisers spare: a fifth to a third of the encode of full-screen
    // motion and of terminals. Each picture's quantiser then comes from
    // RateController, which x264 clips to the range its constant and
    // ratios span: these make that 11 to 51.
    param.rc.i_rc_method = X264_RC_CQP;
    param.rc.i_qp_constant = 51;
    param.rc.f_ip_factor = 10.0F;
    param.rc.f_pb_factor = 0.01F;
    return;
  }
  // The rate is a ceiling for motion, not a quota: an average-rate target
  // let a still picture's keyframes starve and its later frames refine them
  // again, a pulse every keyframe interval. Constant quality spends what the
  // picture needs, at a rate factor the RateController raises where the
  // content costs more than the ceiling. Each picture at the same quality,
  // not less where it is complex: under the ceiling, x264's default
  // complexity weighting swung hard motion between sharp and smeared (33 dB
  // where this holds 38 at the same rate).
  param.rc.i_rc_method = X264_RC_CRF;
  param.rc.f_rf_constant = kScreenQuality;
  param.rc.f_qcompress = 1.0F;
  param.rc.i_vbv_max_bitrate = static_cast<int>(std::min(kPeakOverCeiling * kbps, kMaxBufferKbit));
  const std::int64_t bufferKbit = settings.maxKeyFrameInterval > 0 && settings.expectedFrameRate > 0
                                      ? std::int64_t{kbps} * settings.maxKeyFrameInterval / settings.expectedFrameRate
                                      : kbps;
  param.rc.i_vbv_buffer_size = static_cast<int>(std::clamp<std::int64_t>(bufferKbit, kbps, kMaxBufferKbit));
  // Starting half full (kBufferInit), the buffer lends the first seconds at
  // most one interval's worth over the rate (x264's 90 % let a 10 s take
  // overshoot by 11 %).
  param.rc.f_vbv_buffer_init = bufferInit;
  // A jump to another screen (switching applications, a page scrolled back
  // to its top) is a keyframe, which x264's I/P ratio codes finer: coded as
  // a P picture of intra macroblocks it came out at the level of the
  // pictures around it and took a second to refine. Every cut is an IDR: an
  // I picture that is not one is, with one reference picture, taken for a
  // keyframe by parsers without being flagged as one. Constant quantisers
  // have no cost pass to find cuts with.
  param.i_scenecut_threshold = kSceneCutThreshold;
  param.i_keyint_min = 1;
}

}  // namespace

const char* presetFor(std::int64_t width, std::int64_t height, std::int64_t fps, int threads) {
  // CPU time per megapixel (conversion and encoding, screen content, both
  // cores) measured by the compression benchmark on a two-core machine, from
  // the best quality down. A preset is used while the session's pixel rate
  // costs at most the budget, well under the two cores because the capture
  // and the X server share them and a tick that overruns its interval shows
  // as an uneven presentation time. veryfast alone encodes 1920 x 1080 at 60
  // 1.7 times faster than real time, yet in a real take it put 1 % of the
  // frames 8 to 10 ms off their interval; superfast keeps them within 2 ms.
  // Slower presets than faster differ from it only in what the refinement
  // limit and the single reference take away.
  struct Cost {
    const char* preset;
    double msPerMegapixel;
  };
  constexpr Cost kCosts[] = {{"faster", 9.0}, {"veryfast", 5.7}, {"superfast", 4.4}};
  // There x264 coded each picture in two slices, one a core: the budget is
  // that of each slice's thread, so that where more cores code more slices
  // of a large picture, a slower preset takes the same time a picture. On
  // 15 cores faster held every interval at 1920 x 1080 at 60 (four slices)
  // and at 3840 x 2160 (eight), and read dense scrolling text 2.6 and 5.7 dB
  // better than superfast and ultrafast.
  constexpr double kBudgetMsPerSecondPerThread = 300;
  const double budget = kBudgetMsPerSecondPerThread * std::max(1, threads);
  const double megapixelsPerSecond = static_cast<double>(width * height * fps) / 1e6;
  for (const auto& cost : kCosts) {
    if (megapixelsPerSecond * cost.msPerMegapixel <= budget) return cost.preset;
  }
  return "ultrafast";
}

const char* presetFor(std::int64_t width, std::int64_t height, std::int64_t fps) {
  return presetFor(width, height, fps, slicedThreads(height));
}

std::unique_ptr<H264Encoder> H264Encoder::open(const H264Settings& settings) {
  const std::string preset =
      settings.preset.empty()
          ? presetFor(settings.width, settings.height,
                      settings.expectedFrameRate > 0 ? settings.expectedFrameRate : 25)
          : settings.preset;
  std::unique_ptr<H264Encoder> opened = openWith(settings, preset, RateMode::rateFactor, -1, kBufferInit);
  opened->startControl();
  return opened;
}

std::unique_ptr<H264Encoder> H264Encoder::openWith(const H264Settings& settings, const std::string& preset,
                                                   RateMode mode, int level, float bufferInit) {
  x264_param_t param;
  if (x264_param_default_preset(&param, preset.c_str(), settings.realTime ? "zerolatency" : nullptr) < 0) {
    throw CompressionError(kX264UnknownPreset);
  }
  applySettings(settings, param);
  applyRateControl(settings, mode, bufferInit, param);
  const bool switchable = settings.quietQuantisers && settings.bitRateCeiling > 0 && settings.realTime &&
                          !settings.allowFrameReordering;
  if (switchable) {
    // Every encoder of the stream must write the same parameter sets: one
    // level, and an initial quantiser that does not follow the mode.
    param.b_stitchable = 1;
    param.i_level_idc = level;
  }
  x264_t* handle = x264_encoder_open(&param);
  if (handle == nullptr) throw CompressionError(kX264OpenFailed);
  std::unique_ptr<H264Encoder> opened(new H264Encoder(handle, preset, settings.realTime));
  opened->ceilingKbps_ = ceilingKbps(settings);
  opened->maxIntervals_ = std::max(1, param.i_keyint_max);
  opened->intervalsPerSecond_ = static_cast<double>(param.i_fps_num) / std::max(1u, param.i_fps_den);
  opened->appliedLevel_ = static_cast<int>(kScreenQuality);
  opened->headers();
  // Pictures held back for reordering would come out among the real ones.
  if (settings.realTime && !settings.allowFrameReordering) opened->warmUp(settings.width, settings.height);
  if (switchable) {
    H264Settings same = settings;
    same.preset = preset;
    opened->switchable_ = same;
    x264_encoder_parameters(handle, &param);
    opened->level_ = param.i_level_idc;
  }
  return opened;
}

void H264Encoder::startControl() {
  if (ceilingKbps_ == 0) return;
  // What the ceiling allows over a keyframe interval.
  const auto windowBits =
      static_cast<std::int64_t>(std::int64_t{ceilingKbps_} * 1000 * maxIntervals_ / intervalsPerSecond_);
  control_.emplace(static_cast<int>(kScreenQuality), kFinestQuality, windowBits / maxIntervals_, windowBits);
  if (preset_ != x264_preset_names[0]) economy_.emplace(maxIntervals_, std::max<std::int64_t>(1, windowBits / 8));
}

H264Encoder::~H264Encoder() {
  if (handle_ != nullptr) x264_encoder_close(handle_);
}

void H264Encoder::headers() {
  x264_nal_t* nals = nullptr;
  int count = 0;
  if (x264_encoder_headers(handle_, &nals, &count) < 0) throw CompressionError(kX264HeadersFailed);
  std::span<const std::uint8_t> sps, pps;
  for (int i = 0; i < count; ++i) {
    // Each payload starts with its 4-byte length.
    const std::span<const std::uint8_t> unit(nals[i].p_payload + 4,
                                             static_cast<std::size_t>(nals[i].i_payload - 4));
    if (nals[i].i_type == NAL_SPS) sps = unit;
    if (nals[i].i_type == NAL_PPS) pps = unit;
  }
  auto record = avcDecoderConfiguration(sps, pps);
  if (!record) throw CompressionError(kX264HeadersFailed);
  avcC_ = std::move(*record);
  stream_ = tovek::streamParameters(sps, pps);
}

namespace {

std::optional<EncodedFrame> frameFrom(int size, const x264_nal_t* nals, const x264_picture_t& out) {
  if (size < 0) throw CompressionError(kX264EncodeFailed);
  if (size == 0) return std::nullopt;
  // x264 lays the access unit's NAL units out back to back.
  return EncodedFrame{{nals[0].p_payload, static_cast<std::size_t>(size)}, out.i_pts, out.b_keyframe != 0};
}

}  // namespace

void H264Encoder::applyRateLimits(int level, int intervals) {
  // x264's buffer model refills by one interval's worth for each picture it
  // sees; pictures sent without it are time it does not see. Uncredited, a
  // still screen's keyframes drained the buffer until they came out coarse
  // and the frames after them refined them again.
  intervals = std::clamp(intervals, 1, maxIntervals_);
  if (level == appliedLevel_ && intervals == creditedIntervals_) return;
  x264_param_t param;
  x264_encoder_parameters(handle_, &param);
  param.rc.f_rf_constant = static_cast<float>(level);
  param.rc.i_vbv_max_bitrate =
      static_cast<int>(std::min(kPeakOverCeiling * ceilingKbps_ * intervals, kMaxBufferKbit));
  if (x264_encoder_reconfig(handle_, &param) < 0) throw CompressionError(kX264EncodeFailed);
  appliedLevel_ = level;
  creditedIntervals_ = intervals;
}

std::optional<EncodedFrame> H264Encoder::encode(const I420Picture& picture, const PictureHints& hints) {
  const int intervals = hints.intervals;
  const bool idr = hints.keyframe || startAnew_;
  if (modes_.mayChangeAt(idr) && successor_.valid() &&
      successor_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    handOver();
  }
  const RateMode mode = modes_.mode();
  // A still screen (a clock or a cursor aside) shows its refinement for as
  // long as it stays, as the pictures of an interval show their keyframe: it
  // is coded as finely as x264's I/P ratio codes keyframes.
  const bool refinement =
      coarse_ && !idr && !hints.unchanged.empty() &&
      std::ranges::count(hints.unchanged, std::uint8_t{0}) * kStillShare <= std::ssize(hints.unchanged);
  const int level =
      control_ ? std::max(1, control_->level(mode, idr, intervals) - (refinement ? kKeyframeFiner : 0)) : 0;
  if (control_ && mode == RateMode::rateFactor) applyRateLimits(level, intervals);
  searchFor(hints.shift);
  x264_picture_t in;
  x264_picture_init(&in);
  in.img.i_csp = X264_CSP_I420;
  in.img.i_plane = 3;
  // x264 copies the planes and never writes to them.
  in.img.plane[0] = const_cast<std::uint8_t*>(picture.y.data());
  in.img.plane[1] = const_cast<std::uint8_t*>(picture.u.data());
  in.img.plane[2] = const_cast<std::uint8_t*>(picture.v.data());
  in.img.i_stride[0] = picture.width;
  in.img.i_stride[1] = picture.chromaWidth();
  in.img.i_stride[2] = picture.chromaWidth();
  in.i_pts = hints.ptsUs;
  // Without frame threads x264 reads the flags before the call returns.
  static_assert(X264_MBINFO_CONSTANT == 1);
  // x264 still refines a macroblock so flagged where its reference was
  // coded coarser.
  in.prop.mb_info =
      synchronous_ && !hints.unchanged.empty() ? const_cast<std::uint8_t*>(hints.unchanged.data()) : nullptr;
  // A scrolled picture is no cut, though x264's cost pass, which searches
  // only a short way, took each of a terminal's for one.
  const bool mayCut = mode == RateMode::rateFactor && cuts_.allowed() && hints.shift == 0;
  in.i_type = idr ? X264_TYPE_IDR : mayCut ? X264_TYPE_AUTO : X264_TYPE_P;
  startAnew_ = false;
  if (control_ && mode == RateMode::constantQuantiser) in.i_qpplus1 = level + 1;
  // A keyframe is what the pictures after it copy or refine for a whole
  // interval, and the lighter analysis cost a still screen's keyframes 1.5 dB
  // and 14 % more bits: they are analysed in full.
  const bool lightened = idr && economy_ && economy_->economical();
  if (lightened && !applyAnalysis(effort_, false)) throw CompressionError(kX264EncodeFailed);
  x264_picture_t out;
  x264_nal_t* nals = nullptr;
  int count = 0;
  const int size = x264_encoder_encode(handle_, &nals, &count, &in, &out);
  if (lightened && !applyAnalysis(effort_, true)) throw CompressionError(kX264EncodeFailed);
  if (size > 0) {
    // x264 reports the rate factor a picture came out at: its own plus the
    // quantiser steps its buffer added.
    coarse_ = control_ && mode == RateMode::rateFactor && out.prop.f_crf_avg > level + kCoarserBy;
    const bool keyframe = out.b_keyframe != 0;
    modes_.observe(keyframe);
    cuts_.observe(idr, keyframe, std::int64_t{size} * 8);
    if (control_) control_->observe(mode, keyframe, intervals, level, std::int64_t{size} * 8);
  }
  if (economy_ && size > 0) {
    const auto economical = economy_->observe(intervals, size);
    if (economical && !applyAnalysis(effort_, *economical)) throw CompressionError(kX264EncodeFailed);
  }
  prepareSuccessor();
  return frameFrom(size, nals, out);
}

std::optional<RateMode> H264Encoder::wantedMode() const {
  if (!control_) return std::nullopt;
  return modes_.wanted(control_->overCeiling(), economy_ && economy_->busyFarUnder());
}

void H264Encoder::prepareSuccessor() {
  if (!switchable_ || successor_.valid()) return;
  const std::optional<RateMode> wanted = wantedMode();
  if (!wanted) return;
  // x264's buffer starts as full as the bucket is, so that it does not lend
  // again what constant quantisers have already spent.
  const float bufferInit = *wanted == RateMode::rateFactor
                               ? static_cast<float>(std::clamp(1.0 - control_->fill(), kLeastBufferInit, 1.0))
                               : kBufferInit;
  successor_ = std::async(std::launch::async, [settings = *switchable_, mode = *wanted, level = level_, bufferInit] {
    try {
      return openWith(settings, settings.preset, mode, level, bufferInit);
    } catch (const CompressionError&) {
      return std::unique_ptr<H264Encoder>();
    }
  });
}

void H264Encoder::handOver() {
  std::unique_ptr<H264Encoder> next = successor_.get();
  // Dropped when it failed to open, writes other parameter sets than the
  // stream announced, or the content has changed its mind meanwhile.
  if (!next || next->avcC_ != avcC_ || !wantedMode()) return;
  x264_encoder_close(handle_);
  handle_ = std::exchange(next->handle_, nullptr);
  modes_.change();
  appliedLevel_ = next->appliedLevel_;
  creditedIntervals_ = next->creditedIntervals_;
  // The analysis it was opened with gives way to the one in use.
  if (!applyAnalysis(effort_, economy_ && economy_->economical())) throw CompressionError(kX264EncodeFailed);
}

void H264Encoder::warmUp(std::int32_t width, std::int32_t height) {
  // x264 allocates its pictures on first use, and touching that much fresh
  // memory stalled the first two frames of a 3840 x 2160 take by 80 ms each.
  // So two black pictures go through first, stamped before any real one, and
  // their output is dropped; the first real picture starts the stream anew
  // as an IDR, which no decoder can tell from a first picture. The price: the
  // rate control counts their savings and spends them, 2 to 4 % more bits
  // over a 10 s take.
  constexpr int kPictures = 2;  // the input and the reference
  const I420Picture black(width, height);
  for (int i = 0; i < kPictures; ++i) encode(black, {.ptsUs = i - kPictures});
  startAnew_ = true;
}

namespace {

int presetIndex(const std::string& name) {
  for (int i = 0; x264_preset_names[i] != nullptr; ++i) {
    if (name == x264_preset_names[i]) return i;
  }
  return -1;
}

// The analysis settings of `faster` that x264 lets a running encoder change.
void takeAnalysis(const x264_param_t& faster, x264_param_t& param) {
  param.b_deblocking_filter = faster.b_deblocking_filter;
  param.analyse.inter = faster.analyse.inter;
  param.analyse.intra = faster.analyse.intra;
  param.analyse.i_me_method = faster.analyse.i_me_method;
  param.analyse.i_me_range = faster.analyse.i_me_range;
  // x264 cannot leave subpixel refinement 0 once in it.
  param.analyse.i_subpel_refine = std::clamp(faster.analyse.i_subpel_refine, 1, kMaxSubpelRefine);
  param.analyse.i_trellis = faster.analyse.i_trellis;
  param.analyse.b_mixed_references = faster.analyse.b_mixed_references;
}

}  // namespace

void H264Encoder::searchFor(int shift) {
  // x264's multi-hexagon search reaches vertically only part of its range,
  // and with twice the shift it found a terminal's scrolled lines (19 rows
  // a line): each scroll then cost a tenth of its bits, and less CPU than
  // coding the lines anew. On other motion it cost up to half as much
  // again as the preset's search, so it is used only for pictures that
  // scrolled. Ranges come in steps of 16 to spare reconfiguring x264 for
  // every picture of a scroll of uneven speed.
  constexpr int kStep = 16;
  const int range = shift == 0 ? 0 : std::max(2 * kStep, (2 * std::abs(shift) + kStep - 1) / kStep * kStep);
  if (range == searchRange_) return;
  searchRange_ = range;
  if (!applyAnalysis(effort_, economy_ && economy_->economical())) throw CompressionError(kX264EncodeFailed);
}

bool H264Encoder::applyAnalysis(int effort, bool economical) {
  const char* name = x264_preset_names[presetIndex(preset_) - effort];
  x264_param_t preset;
  if (x264_param_default_preset(&preset, name, "zerolatency") < 0) return false;
  x264_param_t param;
  x264_encoder_parameters(handle_, &param);
  takeAnalysis(preset, param);
  if (economical) {
    // Measured as the lightest analysis that kept the picture: trellis and
    // the 4 x 4 intra modes stay.
    param.analyse.i_subpel_refine = 1;
    param.analyse.i_me_method = X264_ME_DIA;
    param.analyse.inter &= X264_ANALYSE_I4x4;
  }
  if (searchRange_ > 0) {
    param.analyse.i_me_method = X264_ME_UMH;
    param.analyse.i_me_range = searchRange_;
  }
  return x264_encoder_reconfig(handle_, &param) >= 0;
}

std::optional<std::string> H264Encoder::adjustEffort(int direction) {
  const int opened = presetIndex(preset_);
  const int wanted = effort_ + (direction < 0 ? 1 : -1);
  if (opened < 0 || wanted < 0 || wanted > opened) return std::nullopt;
  if (!applyAnalysis(wanted, economy_ && economy_->economical())) return std::nullopt;
  effort_ = wanted;
  return x264_preset_names[opened - wanted];
}

bool H264Encoder::holdsFrames() const { return x264_encoder_delayed_frames(handle_) > 0; }

std::optional<EncodedFrame> H264Encoder::drain() {
  x264_picture_t out;
  x264_nal_t* nals = nullptr;
  int count = 0;
  const int size = x264_encoder_encode(handle_, &nals, &count, nullptr, &out);
  return frameFrom(size, nals, out);
}

}  // namespace tovek
