// The x264 session through the real pipeline, read back by ffmpeg.
#include "platform/x264/x264_compression.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "pipeline/encoder.hpp"
#include "pipeline/lookbehind.hpp"
#include "platform/x264/h264_encoder.hpp"
#include "platform/x264/x264_status.hpp"
#include "support/captured_process.hpp"
#include "support/decoded_pictures.hpp"
#include "support/doubles/manual_dispatch.hpp"
#include "support/h264_stream.hpp"
#include "support/run_program.hpp"
#include "support/synthetic_screen.hpp"
#include "support/workload_content.hpp"

namespace tovek {
namespace {

using testing::Frame;
using testing::annexB;
using testing::ffmpeg;
using testing::lines;
using testing::packets;
using testing::StreamFile;

// An Encoder on the real x264 service, with frames captured in memory.
struct X264Rig {
  explicit X264Rig(EncoderSettings settings)
      : encoder(std::make_unique<Encoder>(
            settings, EncoderServices{io.process(), compression, timers, std::make_unique<ManualQueue>()})) {
    encoder->timeline.begin(0);
  }
  // Submits one picture as a pacing tick does and waits for its output.
  void encode(const PixelBuffer& picture, std::int64_t ptsUs, bool keyframe,
              PictureChange change = PictureChange::changed) {
    encoder->session->encodeFrame(picture, ptsUs, keyframe, change);
    encoder->session->completeFrames();
  }
  // Sends every buffered packet, the last one lasting until `endUs`.
  std::vector<Frame> finish(std::int64_t endUs) {
    encoder->lookBehind.flush(endUs);
    encoder->session->invalidate();
    return io.frames();
  }

  testing::CapturedProcess io;
  X264Compression compression;
  ManualTimerFactory timers;
  std::unique_ptr<Encoder> encoder;
};

EncoderSettings settings(std::int64_t width, std::int64_t height, std::int64_t fps, std::int64_t bitrate) {
  return {.output = {.width = width, .height = height, .fps = fps, .bitrate = bitrate}, .windowMode = false};
}

std::int64_t stampOf(std::int64_t index, std::int64_t fps) { return index * 1000000 / fps; }

// A still picture that x264's buffer held back is refined by the frames
// after it, within this many; from then on its frames are repeats.
constexpr std::int64_t kRefinedWithin = 4;

// ffmpeg decodes `file` without a message, and finds keyframes where `keyframes` says.
void expectDecodesCleanly(const StreamFile& file, const std::vector<bool>& keyframes) {
  const auto decoded = ffmpeg("ffmpeg", {"-nostdin", "-v", "error", "-i", file.path, "-f", "null", "-"});
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.err, "") << "decoder errors";
  const auto probed = ffmpeg("ffprobe", {"-v", "error", "-show_entries", "frame=key_frame", "-of",
                                         "csv=p=0", file.path});
  ASSERT_EQ(probed.status, 0) << probed.err;
  std::vector<bool> theirs;
  for (const auto& line : lines(probed.out)) theirs.push_back(line == "1");
  EXPECT_EQ(theirs, keyframes);
}

TEST(X264Compression, StreamDecodesWithMatchingKeyframes) {
  constexpr std::int64_t kFps = 30;
  constexpr std::int64_t kFrames = 200;
  constexpr std::int64_t kForced = 100;
  X264Rig rig(settings(640, 360, kFps, 1000000));
  const testing::SyntheticScreen screen(640, 360);
  PixelBuffer picture(640, 360);
  for (std::int64_t i = 0; i < kFrames; ++i) {
    screen.draw(i, picture);
    rig.encode(picture, stampOf(i, kFps), i == 0 || i == kForced);
  }
  const auto frames = rig.finish(stampOf(kFrames, kFps));
  ASSERT_FALSE(frames.empty());
  const auto& config = frames.front();
  ASSERT_EQ(config.header["kind"], "config");
  char codec[16];
  std::snprintf(codec, sizeof codec, "avc1.%02x%02x%02x", config.payload.at(1), config.payload.at(2),
                config.payload.at(3));
  EXPECT_EQ(config.header["codec"], codec);
  EXPECT_EQ(config.header["width"], 640);
  EXPECT_EQ(config.header["height"], 360);

  const auto sent = packets(frames);
  ASSERT_EQ(sent.size(), static_cast<std::size_t>(kFrames));
  std::vector<bool> ours;
  std::int64_t sinceKeyframe = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].header["ptsUs"], stampOf(static_cast<std::int64_t>(i), kFps));
    ours.push_back(sent[i].header["keyframe"].get<bool>());
    sinceKeyframe = ours.back() ? 0 : sinceKeyframe + 1;
    EXPECT_LT(sinceKeyframe, 2 * kFps) << "frame " << i;
  }
  EXPECT_TRUE(ours.at(0));
  EXPECT_TRUE(ours.at(kForced));

  const StreamFile file(annexB(frames));
  expectDecodesCleanly(file, ours);

  // The record's profile and level are the SPS's, as a decoder reads them.
  const auto stream = ffmpeg("ffprobe", {"-v", "error", "-show_entries", "stream=profile,level",
                                         "-of", "default=nw=1", file.path});
  ASSERT_EQ(stream.status, 0) << stream.err;
  const std::map<std::string, int> profiles = {{"Constrained Baseline", 66}, {"Main", 77}, {"High", 100}};
  const auto fields = lines(stream.out);
  ASSERT_EQ(fields.size(), 2u) << stream.out;
  EXPECT_EQ(profiles.at(fields[0].substr(fields[0].find('=') + 1)), config.payload.at(1));
  EXPECT_EQ(std::stoi(fields[1].substr(fields[1].find('=') + 1)), config.payload.at(3));
}

TEST(X264Compression, SolidColoursComeBackUnchanged) {
  struct Patch {
    const char* name;
    std::uint8_t r, g, b;
  };
  const Patch patches[] = {{"white", 255, 255, 255}, {"black", 0, 0, 0},   {"mid-grey", 128, 128, 128},
                           {"red", 255, 0, 0},       {"green", 0, 255, 0}, {"blue", 0, 0, 255},
                           {"UI blue", 0, 122, 255}};
  constexpr std::int32_t kSide = 64;
  constexpr std::int32_t kWidth = kSide * 8;
  constexpr std::int32_t kHeight = kSide;
  PixelBuffer picture(kWidth, kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      const auto index = static_cast<std::size_t>(x / kSide);
      const Patch p = index < std::size(patches) ? patches[index] : Patch{"", 60, 60, 60};
      auto* pixel = &picture.bgra[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4];
      pixel[0] = p.b;
      pixel[1] = p.g;
      pixel[2] = p.r;
      pixel[3] = 255;
    }
  }
  constexpr std::int64_t kFps = 30;
  X264Rig rig(settings(kWidth, kHeight, kFps, 2000000));
  for (std::int64_t i = 0; i < 10; ++i) rig.encode(picture, stampOf(i, kFps), i == 0);
  const StreamFile file(annexB(rig.finish(stampOf(10, kFps))));

  // The colour description says what the conversion did.
  const auto described = ffmpeg("ffprobe", {"-v", "error", "-show_entries",
                                            "stream=color_range,color_space,color_primaries,color_transfer",
                                            "-of", "default=nw=1", file.path});
  EXPECT_EQ(lines(described.out), (std::vector<std::string>{"color_range=tv", "color_space=smpte170m",
                                                             "color_transfer=iec61966-2-1",
                                                             "color_primaries=bt709"}));

  const auto decoded = ffmpeg("ffmpeg", {"-nostdin", "-v", "error", "-i", file.path, "-frames:v", "1",
                                         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  ASSERT_EQ(decoded.out.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
  for (std::size_t index = 0; index < std::size(patches); ++index) {
    const Patch& p = patches[index];
    int worst = 0;
    // The patch's inside, away from edges the chroma subsampling blurs.
    for (std::int32_t y = 8; y < kSide - 8; ++y) {
      for (std::int32_t x = 8; x < kSide - 8; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * kWidth + index * kSide + static_cast<std::size_t>(x)) * 3;
        const int want[3] = {p.r, p.g, p.b};
        for (int c = 0; c < 3; ++c) {
          worst = std::max(worst, std::abs(static_cast<unsigned char>(decoded.out[at + static_cast<std::size_t>(c)]) - want[c]));
        }
      }
    }
    EXPECT_LE(worst, 6) << p.name;
  }
}

// The bit rate asked for is a ceiling: moving content stays under it, and a
// still picture costs its keyframes and little else. Those keyframes keep
// their quality, and so their size: the encoder's buffer is refilled for the
// time the still frames took (drained, the keyframes came out coarser each
// time, down to a twentieth of the first).
TEST(X264Compression, TheBitRateIsACeilingNotAQuota) {
  constexpr std::int64_t kFps = 30;
  constexpr std::int64_t kFrames = 10 * kFps;
  constexpr std::int64_t kBitRate = 300000;
  const testing::SyntheticScreen screen(640, 360);
  for (const bool moving : {true, false}) {
    SCOPED_TRACE(moving ? "moving" : "still");
    X264Rig rig(settings(640, 360, kFps, kBitRate));
    PixelBuffer picture(640, 360);
    screen.draw(0, picture);
    for (std::int64_t i = 0; i < kFrames; ++i) {
      if (moving) screen.draw(i, picture);
      rig.encode(picture, stampOf(i, kFps), i == 0,
                 moving || i == 0 ? PictureChange::changed : PictureChange::unchanged);
    }
    std::size_t bytes = 0, largestRepeat = 0;
    std::vector<std::size_t> keyframes;
    std::int64_t sinceKeyframe = 0;
    for (const auto& packet : packets(rig.finish(stampOf(kFrames, kFps)))) {
      bytes += packet.payload.size();
      sinceKeyframe = packet.header["keyframe"].get<bool>() ? 0 : sinceKeyframe + 1;
      if (sinceKeyframe == 0) {
        keyframes.push_back(packet.payload.size());
      } else if (sinceKeyframe >= kRefinedWithin) {
        largestRepeat = std::max(largestRepeat, packet.payload.size());
      }
    }
    const double rate = static_cast<double>(bytes) * 8.0 / 10.0;
    EXPECT_LE(rate, 1.1 * kBitRate);
    if (moving) {
      EXPECT_GE(rate, 0.5 * kBitRate) << "content this busy uses most of the ceiling";
    } else {
      EXPECT_LT(largestRepeat, 64u) << "once refined, only repeats";
      ASSERT_GE(keyframes.size(), 5u);
      EXPECT_GE(keyframes.back(), keyframes.front()) << "the keyframes of a still picture coarsened";
    }
  }
}

// A quiet stretch is coded with constant quantisers and a busy one, over the
// ceiling, with x264's rate control, each encoder taking over at a keyframe
// the interval brings anyway; the stream reads as one, its keyframes where
// the interval puts them (and, under x264's control, where the picture cuts
// to another) and its rate within the ceiling.
TEST(X264Compression, QuietAndBusyStretchesChangeTheRateControlAtKeyframes) {
  constexpr std::int32_t kWidth = 320;
  constexpr std::int32_t kHeight = 180;
  constexpr std::int64_t kFps = 30;
  constexpr std::int64_t kStretch = 5 * kFps;
  constexpr std::int64_t kBitRate = 300000;
  H264Settings quiet{{.width = kWidth,
                      .height = kHeight,
                      .bitRateCeiling = kBitRate,
                      .expectedFrameRate = kFps,
                      .maxKeyFrameInterval = 2 * kFps}};
  quiet.realTime = true;
  quiet.allowFrameReordering = false;
  quiet.quietQuantisers = true;
  const auto encoder = H264Encoder::open(quiet);
  EXPECT_FALSE(encoder->quantisers()) << "x264's control judges the start";
  I420Picture picture(kWidth, kHeight);
  std::fill(picture.y.begin(), picture.y.end(), 120);
  std::fill(picture.u.begin(), picture.u.end(), 128);
  std::fill(picture.v.begin(), picture.v.end(), 128);
  std::uint32_t noise = 1;
  std::vector<Frame> frames{{.header = {{"kind", "config"}}, .payload = encoder->decoderConfiguration()}};
  std::vector<bool> keyframes, quantisers;
  std::size_t bytes = 0;
  for (std::int64_t i = 0; i < 2 * kStretch; ++i) {
    if (i < kStretch) {
      // A small block changing, as a clock does.
      std::fill_n(picture.y.begin() + 40 * kWidth + 40, 8, static_cast<std::uint8_t>(16 + 3 * (i % 60)));
    } else {
      // Faint noise everywhere: more than the ceiling at the constant quality.
      for (auto& sample : picture.y) {
        noise = noise * 1664525u + 1013904223u;
        sample = static_cast<std::uint8_t>(112 + (noise >> 28));
      }
    }
    // Keyframes at the interval, asked for as the session asks.
    const auto frame = encoder->encode(picture, {.ptsUs = stampOf(i, kFps), .keyframe = i % (2 * kFps) == 0});
    ASSERT_TRUE(frame.has_value());
    frames.push_back({.header = {{"kind", "packet"}}, .payload = {frame->bytes.begin(), frame->bytes.end()}});
    bytes += frame->bytes.size();
    keyframes.push_back(frame->keyframe);
    quantisers.push_back(encoder->quantisers());
    // Real ticks are apart; the other encoder opens meanwhile.
    usleep(3000);
  }
  for (std::size_t i = 0; i < keyframes.size(); ++i) {
    if (quantisers[i] || i % (2 * kFps) == 0) EXPECT_EQ(keyframes[i], i % (2 * kFps) == 0) << "frame " << i;
    if (i > 0 && quantisers[i] != quantisers[i - 1]) {
      EXPECT_TRUE(keyframes[i]) << "changed at frame " << i;
    }
  }
  EXPECT_TRUE(quantisers.at(kStretch - 1)) << "the quiet stretch";
  EXPECT_FALSE(quantisers.back()) << "the busy stretch";
  EXPECT_LE(static_cast<double>(bytes) * 8.0 * kFps / static_cast<double>(2 * kStretch), 1.15 * kBitRate);

  expectDecodesCleanly(StreamFile(annexB(frames)), keyframes);
}

// Paints a w × h block at (x, y) with a colour that follows `seed`.
void paintBlock(PixelBuffer& picture, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, int seed) {
  for (std::int32_t row = y; row < y + h; ++row) {
    for (std::int32_t column = x; column < x + w; ++column) {
      auto* pixel = &picture.bgra[(static_cast<std::size_t>(row) * static_cast<std::size_t>(picture.width) +
                                   static_cast<std::size_t>(column)) * 4];
      pixel[0] = static_cast<std::uint8_t>(40 * seed + column);
      pixel[1] = static_cast<std::uint8_t>(90 + 17 * seed);
      pixel[2] = static_cast<std::uint8_t>(200 - 23 * seed + row);
    }
  }
}

double meanDifference(const testing::DecodedPicture& a, const testing::DecodedPicture& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  return sum / static_cast<double>(a.rgb.size());
}

// Still stretches go out as repeats of the last picture, among x264's own
// frames and across forced and interval keyframes, and decode exactly so. The
// small take's preset codes with CABAC; the large one's, ultrafast, with CAVLC.
TEST(X264Compression, StillPicturesRepeatTheLastFrameExactly) {
  struct Take {
    std::int32_t width, height;
    std::int64_t fps, frames;
  };
  for (const Take take : {Take{320, 240, 30, 160}, Take{1600, 1072, 80, 40}}) {
    SCOPED_TRACE(std::to_string(take.width) + " x " + std::to_string(take.height));
    const std::int32_t kWidth = take.width, kHeight = take.height;
    const std::int64_t fps = take.fps, kFrames = take.frames;
    X264Rig rig(settings(kWidth, kHeight, fps, 4000000));
    const testing::SyntheticScreen screen(kWidth, kHeight);
    PixelBuffer picture(kWidth, kHeight);
    screen.draw(0, picture);
    // Which picture each frame shows: changes (whole or a caret-sized block)
    // at these frames, the same picture in between; a forced keyframe in a
    // still stretch at 30, and in the small take more still frames than one
    // keyframe interval (60) after 75.
    const std::map<std::int64_t, int> changes = {{0, 0}, {5, 1}, {6, 2}, {20, 3}, {75, 4}, {150, 5}};
    constexpr std::int64_t kForced = 30;
    std::vector<std::vector<std::uint8_t>> sources;  // BGRA
    std::vector<std::int64_t> shows;
    for (std::int64_t i = 0; i < kFrames; ++i) {
      const auto change = changes.find(i);
      if (change != changes.end()) {
        if (change->second % 2 == 0) {
          screen.draw(change->second + 1, picture);
        } else {
          paintBlock(picture, 100 + 8 * change->second, 60, 6, 14, change->second);
        }
        sources.emplace_back(picture.bgra.begin(), picture.bgra.end());
      }
      shows.push_back(static_cast<std::int64_t>(sources.size()) - 1);
      rig.encode(picture, stampOf(i, fps), i == 0 || i == kForced,
                 change != changes.end() ? PictureChange::changed : PictureChange::unchanged);
    }
    const auto frames = rig.finish(stampOf(kFrames, fps));
    const auto sent = packets(frames);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kFrames));
    // Frames that neither change nor are keyframes: repeats, or refinements
    // of the picture shortly after it came.
    std::vector<bool> refinement(static_cast<std::size_t>(kFrames), false);
    std::int64_t sinceKeyframe = 0, sinceCoded = 0;
    for (std::int64_t i = 0; i < kFrames; ++i) {
      const auto& packet = sent[static_cast<std::size_t>(i)];
      const bool keyframe = packet.header["keyframe"].get<bool>();
      sinceKeyframe = keyframe ? 0 : sinceKeyframe + 1;
      sinceCoded = keyframe || changes.count(i) != 0 ? 0 : sinceCoded + 1;
      EXPECT_LT(sinceKeyframe, 2 * fps) << "frame " << i;
      if (i == kForced) {
        EXPECT_TRUE(keyframe);
      }
      if (sinceCoded > 0 && packet.payload.size() >= 64) {
        refinement[static_cast<std::size_t>(i)] = true;
        EXPECT_LT(sinceCoded, kRefinedWithin) << "frame " << i;
      }
    }

    const auto decoded = testing::decodePictures(frames, kWidth, kHeight);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
    for (std::int64_t i = 0; i < kFrames; ++i) {
      const auto at = static_cast<std::size_t>(i);
      const std::int64_t source = shows[at];
      const auto& original = sources[static_cast<std::size_t>(source)];
      testing::DecodedPicture expected{kWidth, kHeight, {}};
      for (std::size_t p = 0; p < original.size(); p += 4) {
        expected.rgb.insert(expected.rgb.end(), {original[p + 2], original[p + 1], original[p]});
      }
      // A repeat is bit-exact, a refinement nearer the source; a keyframe
      // re-encodes.
      if (refinement[at]) {
        EXPECT_LE(meanDifference(decoded[at], expected), meanDifference(decoded[at - 1], expected))
            << "frame " << i;
      } else if (changes.count(i) == 0 && !sent[at].header["keyframe"].get<bool>()) {
        EXPECT_EQ(meanDifference(decoded[at], decoded[at - 1]), 0.0) << "frame " << i;
      }
      EXPECT_LT(meanDifference(decoded[at], expected), 12.0) << "frame " << i;
    }
  }
}

// A scroll moves text further than x264's usual motion search looks: each
// scrolled picture must cost about what scrolled into view, not the whole
// text coded anew, and still decode as the source.
TEST(X264Compression, ScrolledTextCostsWhatScrolledIntoView) {
  constexpr std::int32_t kWidth = 640, kHeight = 360, kLine = 19, kScrolls = 6;
  // A page of dark glyph-like cells on a light ground, a line every kLine
  // rows: each cell a pattern of its own, so that nothing matches a line
  // but the line itself.
  PixelBuffer page(kWidth, kHeight + kLine * kScrolls);
  std::fill(page.bgra.begin(), page.bgra.end(), std::uint8_t{235});
  std::uint32_t seed = 12345;
  for (std::int32_t row = 0; row < page.height; ++row) {
    if (row % kLine < 3 || row % kLine >= 15) continue;
    for (std::int32_t column = 8; column < kWidth - 8; ++column) {
      seed = seed * 1103515245u + 12345u;
      if (column % 9 == 8 || (seed >> 16) % 3 != 0) continue;
      auto* pixel = &page.bgra[(static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(column)) * 4];
      std::fill(pixel, pixel + 3, std::uint8_t{30});
    }
  }
  X264Rig rig(settings(kWidth, kHeight, 30, 4000000));
  std::vector<testing::DecodedPicture> sources;
  // Down the page a line at a time, and back up again.
  std::vector<std::int32_t> tops;
  for (std::int32_t i = 0; i <= kScrolls; ++i) tops.push_back(kLine * i);
  for (std::int32_t i = kScrolls - 1; i >= 0; --i) tops.push_back(kLine * i);
  for (const std::int32_t top : tops) {
    PixelBuffer picture(kWidth, kHeight);
    const auto from = page.bgra.begin() + static_cast<std::ptrdiff_t>(top) * kWidth * 4;
    std::copy(from, from + static_cast<std::ptrdiff_t>(kHeight) * kWidth * 4, picture.bgra.begin());
    testing::DecodedPicture expected{kWidth, kHeight, {}};
    for (std::size_t p = 0; p < picture.bgra.size(); p += 4) {
      expected.rgb.insert(expected.rgb.end(), {picture.bgra[p + 2], picture.bgra[p + 1], picture.bgra[p]});
    }
    sources.push_back(std::move(expected));
    rig.encode(picture, stampOf(static_cast<std::int64_t>(sources.size()) - 1, 30), sources.size() == 1);
  }
  const auto frames = rig.finish(stampOf(static_cast<std::int64_t>(sources.size()), 30));
  const auto sent = packets(frames);
  ASSERT_EQ(sent.size(), sources.size());
  const std::size_t keyframe = sent[0].payload.size();
  for (std::size_t i = 1; i < sent.size(); ++i) {
    EXPECT_LT(sent[i].payload.size() * 5, keyframe) << "scroll " << i;
  }
  const auto decoded = testing::decodePictures(frames, kWidth, kHeight);
  ASSERT_EQ(decoded.size(), sources.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    EXPECT_LT(meanDifference(decoded[i], sources[i]), 12.0) << "frame " << i;
  }
}

// A wallpaper's grain is texture, not block edges: the keyframe keeps it.
TEST(X264Compression, FineGrainSurvivesTheKeyframe) {
  constexpr std::int32_t kWidth = 640, kHeight = 360, kCell = 4;
  // Grey cells a few levels apart, as a textured wallpaper's, so that the
  // 4:2:0 round trip loses nothing of them.
  PixelBuffer picture(kWidth, kHeight);
  testing::DecodedPicture expected{kWidth, kHeight, {}};
  std::uint32_t seed = 2024;
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(kWidth / kCell * (kHeight / kCell)));
  for (auto& cell : cells) {
    seed = seed * 1103515245u + 12345u;
    cell = static_cast<std::uint8_t>(84 + (seed >> 16) % 24);
  }
  for (std::int32_t row = 0; row < kHeight; ++row) {
    for (std::int32_t column = 0; column < kWidth; ++column) {
      const std::uint8_t level = cells[static_cast<std::size_t>(row / kCell * (kWidth / kCell) + column / kCell)];
      auto* pixel = &picture.bgra[(static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(column)) * 4];
      std::fill(pixel, pixel + 3, level);
      expected.rgb.insert(expected.rgb.end(), {level, level, level});
    }
  }
  X264Rig rig(settings(kWidth, kHeight, 30, 4000000));
  rig.encode(picture, 0, true);
  const auto frames = rig.finish(stampOf(1, 30));
  const auto decoded = testing::decodePictures(frames, kWidth, kHeight);
  ASSERT_EQ(decoded.size(), 1u);
  double squared = 0;
  for (std::size_t i = 0; i < expected.rgb.size(); ++i) {
    const double difference = double(decoded[0].rgb[i]) - double(expected.rgb[i]);
    squared += difference * difference;
  }
  const double psnr = 10 * std::log10(255.0 * 255.0 * double(expected.rgb.size()) / std::max(squared, 1.0));
  // 50.3 dB here; x264's deblocking at full strength smoothed it to 47.9.
  EXPECT_GT(psnr, 49.0) << "the grain was smoothed away";
}

std::int32_t failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const CompressionError& error) {
    return error.status;
  }
  return 0;
}

TEST(X264Compression, BadPicturesAreRefused) {
  X264Rig rig(settings(64, 48, 30, 1000000));
  auto& session = *rig.encoder->session;
  EXPECT_EQ(failureOf([&] { session.encodeFrame(PixelBuffer(64, 46), 0, true, PictureChange::changed); }), kX264PictureSizeMismatch);
  // The session still encodes after refusing.
  rig.encode(PixelBuffer(64, 48), 0, true);
  EXPECT_EQ(rig.encoder->lookBehind.size(), 1u);
  session.invalidate();
  EXPECT_EQ(failureOf([&] { session.encodeFrame(PixelBuffer(64, 48), 33333, false, PictureChange::unchanged); }), kX264NotPrepared);
  EXPECT_EQ(failureOf([&] { session.completeFrames(); }), kX264NotPrepared);
}

// PSNR of `decoded` against the source's BGRA pixels, over all three colours.
double psnr(const testing::DecodedPicture& decoded, const std::vector<std::uint8_t>& bgra) {
  double squared = 0;
  for (std::size_t p = 0, q = 0; p < bgra.size(); p += 4, q += 3) {
    for (int c = 0; c < 3; ++c) {
      const double d = double(decoded.rgb[q + c]) - double(bgra[p + 2 - c]);
      squared += d * d;
    }
  }
  const double mean = squared / static_cast<double>(decoded.rgb.size());
  return mean > 0 ? 10 * std::log10(255.0 * 255.0 / mean) : 99.0;
}

// Keeps the calling thread, and the threads it starts, on one core while it lives.
class OneCore {
 public:
  OneCore() {
    ::sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ::sched_setaffinity(0, sizeof one, &one);
  }
  ~OneCore() { ::sched_setaffinity(0, sizeof before_, &before_); }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;

 private:
  cpu_set_t before_{};
};

// A screen of small dark text on a light ground that costs far more than the
// ceiling, scrolling 3 rows a frame, and a colourful one, taking turns every
// 1.5 s. Each jump and each interval keyframe must come out at about the
// quality of the pictures around it: held to the ceiling picture by
// picture, they came out 10 to 20 dB worse and the pictures after them
// spent a second climbing back.
TEST(X264Compression, JumpsAndKeyframesKeepTheQualityOfThePicturesAroundThem) {
  constexpr std::int32_t kWidth = 640, kHeight = 368, kFps = 30, kTurn = 45, kFrames = 180;
  PixelBuffer page(kWidth, kHeight + 3 * kFrames);
  std::fill(page.bgra.begin(), page.bgra.end(), std::uint8_t{240});
  std::uint32_t seed = 7;
  for (std::int32_t row = 0; row < page.height; ++row) {
    if (row % 13 >= 9) continue;
    for (std::int32_t column = 4; column < kWidth - 4; ++column) {
      seed = seed * 1103515245u + 12345u;
      if (column % 7 == 6 || (seed >> 16) % 3 != 0) continue;
      auto* pixel = &page.bgra[(static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(column)) * 4];
      std::fill(pixel, pixel + 3, std::uint8_t{20});
    }
  }
  const testing::SyntheticScreen desktop(kWidth, kHeight);
  // x264's slice threads let the rate control's row estimates differ from
  // run to run by a few tenths of a dB, where the pictures after a jump sit
  // within half a dB of the bound: one core gives x264 one thread, and the
  // same stream every run.
  const OneCore oneCore;
  X264Rig rig(settings(kWidth, kHeight, kFps, 500000));
  std::vector<std::vector<std::uint8_t>> sources;
  for (std::int32_t i = 0; i < kFrames; ++i) {
    PixelBuffer picture(kWidth, kHeight);
    if ((i / kTurn) % 2 == 0) {
      const auto from = page.bgra.begin() + static_cast<std::ptrdiff_t>(3 * i) * kWidth * 4;
      std::copy(from, from + static_cast<std::ptrdiff_t>(picture.bgra.size()), picture.bgra.begin());
    } else {
      desktop.draw(i, picture);
    }
    sources.emplace_back(picture.bgra.begin(), picture.bgra.end());
    rig.encode(picture, stampOf(i, kFps), i == 0);
  }
  const auto frames = rig.finish(stampOf(kFrames, kFps));
  const auto sent = packets(frames);
  const auto decoded = testing::decodePictures(frames, kWidth, kHeight);
  ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
  std::vector<double> quality;
  for (std::int32_t i = 0; i < kFrames; ++i) quality.push_back(psnr(decoded[i], sources[i]));
  const auto mean = [&](std::int32_t from, std::int32_t to) {
    double sum = 0;
    for (std::int32_t i = from; i < to; ++i) sum += quality[i];
    return sum / (to - from);
  };
  // Each screen's frames from the fifth after a jump on, against that
  // screen's median.
  std::vector<double> medians;
  for (const int screen : {0, 1}) {
    std::vector<double> of;
    for (std::int32_t i = 0; i < kFrames; ++i) {
      if ((i / kTurn) % 2 == screen) of.push_back(quality[i]);
    }
    std::nth_element(of.begin(), of.begin() + static_cast<std::ptrdiff_t>(of.size() / 2), of.end());
    medians.push_back(of[of.size() / 2]);
  }
  for (std::int32_t i = 0; i < kFrames; ++i) {
    if (i % kTurn >= 5) EXPECT_GE(quality[i], medians[(i / kTurn) % 2] - 6) << "frame " << i;
  }
  for (std::int32_t i = 10; i + 5 < kFrames; ++i) {
    if (!sent[i].header["keyframe"].get<bool>() || i % kTurn < 5 || i % kTurn > kTurn - 5) continue;
    EXPECT_GE(mean(i, i + 5), mean(i - 5, i) - 3) << "keyframe at " << i;
  }
}

// A take whose second picture cuts to another screen (the user switches
// application as the recording starts): x264 makes the cut a keyframe, many
// intervals' worth, and the page scrolling after it must come out as in a
// take that opens on the page. Taken for what the page costs per interval,
// the cut sent the level to the top (28 dB against 42 at 1 Mb/s); counted
// beside the first keyframe in the mean it opens, it held the page back for
// two seconds (36 dB against 47 at 2 Mb/s).
TEST(X264Compression, ATakeThatOpensOnACutCodesTheContentAfterItAsWell) {
  constexpr std::int32_t kWidth = 640, kHeight = 368, kFps = 30, kFrames = 2 * kFps;
  const workload::Canvas page = workload::scrollPage(kWidth, kHeight);
  const testing::SyntheticScreen desktop(kWidth, kHeight);
  const OneCore oneCore;
  // The mean PSNR of the page's pictures from the fifth on, and whether the
  // second picture came out a keyframe.
  const auto take = [&](std::int64_t bitRate, bool opensOnDesktop) {
    X264Rig rig(settings(kWidth, kHeight, kFps, bitRate));
    std::vector<std::vector<std::uint8_t>> sources;
    for (std::int32_t i = 0; i < kFrames; ++i) {
      PixelBuffer picture(kWidth, kHeight);
      if (i == 0 && opensOnDesktop) {
        desktop.draw(i, picture);
      } else {
        const auto row = static_cast<std::size_t>(workload::scrollOffset(static_cast<std::uint32_t>(i)));
        std::memcpy(picture.bgra.data(), &page.pixels[row * kWidth], picture.bgra.size());
      }
      sources.emplace_back(picture.bgra.begin(), picture.bgra.end());
      rig.encode(picture, stampOf(i, kFps), i == 0);
    }
    const auto frames = rig.finish(stampOf(kFrames, kFps));
    const auto decoded = testing::decodePictures(frames, kWidth, kHeight);
    EXPECT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
    double sum = 0;
    for (std::int32_t i = 6; i < kFrames; ++i) sum += psnr(decoded[i], sources[i]);
    return std::pair{sum / (kFrames - 6), packets(frames)[1].header["keyframe"].get<bool>()};
  };
  for (const std::int64_t bitRate : {1000000, 2000000}) {
    SCOPED_TRACE(bitRate);
    const auto [opened, noCut] = take(bitRate, false);
    const auto [afterCut, cut] = take(bitRate, true);
    std::printf("%lld b/s: opened on the page %.2f dB, cut to it %.2f dB\n", static_cast<long long>(bitRate), opened,
                afterCut);
    ASSERT_TRUE(cut) << "x264 did not cut to the page";
    EXPECT_FALSE(noCut);
    EXPECT_GE(afterCut, opened - 2);
  }
}

// Content whose every macroblock changes each picture: small text scrolling
// 3 rows a frame under a grainy colour patch, and flat bars drifting 7 px a
// frame in colours that turn. Cut into one slice per core, as x264 does by
// itself in real time, the bars overran the ceiling by a quarter at 27 dB
// on a many-core machine, and the text lost 2 dB.
TEST(X264Compression, ContentCostlyToCodeKeepsItsDetailAndTheCeiling) {
  constexpr std::int32_t kFps = 30, kFrames = 300;
  struct Case {
    const char* name;
    bool text;  // or bars
    std::int32_t width, height;
    std::int64_t bitRate;
    double leastPsnr;
  };
  const Case cases[] = {
      {"scrolling text", true, 1280, 720, 3500000, 41.0},
      {"drifting bars", false, 640, 368, 220000, 33.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const workload::Canvas page = workload::scrollPage(c.width, c.height);
    const workload::Canvas patch = workload::colourPatch();
    X264Rig rig(settings(c.width, c.height, kFps, c.bitRate));
    std::vector<std::vector<std::uint8_t>> sources;
    for (std::int32_t i = 0; i < kFrames; ++i) {
      const auto n = static_cast<std::uint32_t>(i);
      workload::Canvas screen(c.width, c.height);
      if (c.text) {
        const auto from = page.pixels.begin() + static_cast<std::ptrdiff_t>(workload::scrollOffset(n)) * c.width;
        std::copy(from, from + static_cast<std::ptrdiff_t>(screen.pixels.size()), screen.pixels.begin());
        const workload::Area at = workload::patchArea(n, c.width, c.height);
        screen.paste(patch, at.x, at.y);
      } else {
        screen.fill(workload::barRects(n, c.width, c.height));
      }
      PixelBuffer picture(c.width, c.height);
      std::memcpy(picture.bgra.data(), screen.pixels.data(), picture.bgra.size());
      rig.encode(picture, stampOf(i, kFps), i == 0);
      sources.emplace_back(picture.bgra.begin(), picture.bgra.end());
    }
    const auto frames = rig.finish(stampOf(kFrames, kFps));
    std::size_t bytes = 0;
    for (const auto& packet : packets(frames)) bytes += packet.payload.size();
    const auto decoded = testing::decodePictures(frames, c.width, c.height);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
    double sum = 0;
    // From the second second on, when the level has found the content.
    for (std::int32_t i = kFps; i < kFrames; ++i) sum += psnr(decoded[i], sources[i]);
    const double quality = sum / (kFrames - kFps);
    const double rate = static_cast<double>(bytes) * 8.0 * kFps / kFrames;
    std::printf("%s: %.2f dB at %.0f %% of the ceiling\n", c.name, quality, 100.0 * rate / static_cast<double>(c.bitRate));
    EXPECT_GE(quality, c.leastPsnr);
    EXPECT_LE(rate, 1.1 * static_cast<double>(c.bitRate));
  }
}

// A still screen with a clock, far under the ceiling: the encoder analyses
// its pictures more lightly after the first interval, but every interval's
// keyframe, which the pictures after it copy, keeps the first one's
// quality. Analysed lightly too, they came out 0.5 dB worse here, and
// 1.5 dB worse and larger at 1920 x 1080.
TEST(X264Compression, AStillScreensKeyframesKeepTheirQuality) {
  constexpr std::int32_t kWidth = 640, kHeight = 368, kFps = 30, kFrames = 8 * kFps;
  const OneCore oneCore;
  X264Rig rig(settings(kWidth, kHeight, kFps, 4000000));
  std::vector<std::vector<std::uint8_t>> sources;
  for (std::int32_t i = 0; i < kFrames; ++i) {
    workload::Canvas screen(kWidth, kHeight);
    screen.paint([&](int x, int y) { return workload::wallpaper(x, y, kWidth, kHeight); });
    screen.fill(workload::clockRects(static_cast<std::uint32_t>(i / kFps), kWidth, kHeight));
    PixelBuffer picture(kWidth, kHeight);
    std::memcpy(picture.bgra.data(), screen.pixels.data(), picture.bgra.size());
    const bool changed = i == 0 || i % kFps == 0;
    rig.encode(picture, stampOf(i, kFps), i == 0, changed ? PictureChange::changed : PictureChange::unchanged);
    sources.emplace_back(picture.bgra.begin(), picture.bgra.end());
  }
  const auto frames = rig.finish(stampOf(kFrames, kFps));
  const auto sent = packets(frames);
  const auto decoded = testing::decodePictures(frames, kWidth, kHeight);
  ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
  std::vector<double> keyframes;
  for (std::int32_t i = 0; i < kFrames; ++i) {
    if (!sent[i].header["keyframe"].get<bool>()) continue;
    keyframes.push_back(psnr(decoded[i], sources[i]));
  }
  ASSERT_GE(keyframes.size(), 4u);
  for (std::size_t k = 1; k < keyframes.size(); ++k) {
    EXPECT_GE(keyframes[k], keyframes[0] - 0.25) << "keyframe " << k << " of " << keyframes.size();
  }
}

// A page of dense text that stays on screen, whole or but for a corner that
// changes every frame (a clock, a cursor), at a ceiling its keyframe
// cannot be coded within at the base quality. Skipped as unchanged, the
// page stayed as coarse as its keyframe for as long as it was shown.
TEST(X264Compression, AStillPageHeldBackByTheCeilingIsRefined) {
  constexpr std::int32_t kWidth = 640, kHeight = 368, kFps = 30, kFrames = kFps;
  struct Case {
    const char* name;
    bool corner;  // changes every frame
  };
  const Case cases[] = {{"still", false}, {"a corner changing", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OneCore oneCore;
    const workload::Canvas page = workload::scrollPage(kWidth, kHeight);
    X264Rig rig(settings(kWidth, kHeight, kFps, 300000));
    std::vector<std::vector<std::uint8_t>> sources;
    for (std::int32_t i = 0; i < kFrames; ++i) {
      workload::Canvas screen(kWidth, kHeight);
      std::copy(page.pixels.begin(), page.pixels.begin() + static_cast<std::ptrdiff_t>(screen.pixels.size()),
                screen.pixels.begin());
      if (c.corner) screen.fill({{0, 0, 16 + (i % 4) * 8, 16, 0x3060c0u}});
      PixelBuffer picture(kWidth, kHeight);
      std::memcpy(picture.bgra.data(), screen.pixels.data(), picture.bgra.size());
      const bool changed = i == 0 || c.corner;
      rig.encode(picture, stampOf(i, kFps), i == 0, changed ? PictureChange::changed : PictureChange::unchanged);
      sources.emplace_back(picture.bgra.begin(), picture.bgra.end());
    }
    const auto frames = rig.finish(stampOf(kFrames, kFps));
    const auto decoded = testing::decodePictures(frames, kWidth, kHeight);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
    const double first = psnr(decoded[0], sources[0]);
    const double last = psnr(decoded[kFrames - 1], sources[kFrames - 1]);
    std::printf("%s: keyframe %.2f dB, a second later %.2f dB\n", c.name, first, last);
    EXPECT_GE(last, first + 2);
  }
}

}  // namespace
}  // namespace tovek
