/*
 * Encodes a script of pictures with x264 and builds two streams from it: x264's pictures alone,
 * and the same pictures renumbered with skipped ones spliced in. One numbering object sees both
 * kinds in script order, since each insertion shifts the frame numbers of what follows. The check
 * then decodes both streams with ffmpeg and compares them picture by picture, and reads the frame
 * numbers back from the spliced one through ffmpeg's header trace.
 */
#include "spliced_stream.hpp"

#include <x264.h>

#include <memory>
#include <span>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/h264/frame_numbering.hpp"
#include "platform/h264/skip_picture.hpp"
#include "support/h264_stream.hpp"

namespace tovek::testing {

namespace {

// Small enough to decode quickly, with an odd number of macroblock rows and
// enough macroblocks for the arithmetic coder to renormalise many times.
constexpr int kWidth = 176, kHeight = 144;
// 4:2:0 planes: 25,344 bytes of luma and half as many of chroma, 38,016 in all.
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 3 / 2;

using Encoder = std::unique_ptr<x264_t, decltype(&x264_encoder_close)>;

Encoder openX264(const StreamOptions& options) {
  x264_param_t param;
  // Zero latency makes x264 return each picture from the call that submits it, which the loop in
  // spliceStream relies on.
  x264_param_default_preset(&param, "veryfast", "zerolatency");
  param.i_log_level = X264_LOG_NONE;
  param.i_threads = 1;
  param.i_width = kWidth;
  param.i_height = kHeight;
  param.i_csp = X264_CSP_I420;
  // Units come with 4-byte lengths instead of start codes, the form that appendAccessUnit reads.
  param.b_annexb = 0;
  // Parameter sets come only from the separate headers call, so they stand once at the front of
  // each stream.
  param.b_repeat_headers = 0;
  param.b_cabac = options.cabac ? 1 : 0;
  param.analyse.i_weighted_pred = options.weightedPrediction ? X264_WEIGHTP_SIMPLE : X264_WEIGHTP_NONE;
  param.i_bframe = options.bFrames;
  param.i_keyint_max = options.keyframeInterval;
  // An I picture asked for stays one rather than becoming an IDR picture.
  param.i_keyint_min = options.keyframeInterval / 2 + 1;
  param.i_scenecut_threshold = 0;
  param.i_frame_reference = 1;
  return {x264_encoder_open(&param), &x264_encoder_close};
}

void appendAnnexB(std::span<const std::uint8_t> unit, std::string& out) {
  // The explicit length matters: the literal begins with a zero byte and would otherwise count as
  // empty.
  out.append("\0\0\0\1", 4);
  out.append(unit.begin(), unit.end());
}

// Appends the 4-byte length-prefixed units of `accessUnit` with start codes.
void appendAccessUnit(std::span<const std::uint8_t> accessUnit, std::string& out) {
  for (std::size_t at = 0; at + 4 <= accessUnit.size();) {
    const std::size_t size = (std::size_t{accessUnit[at]} << 24) | (std::size_t{accessUnit[at + 1]} << 16) |
                             (std::size_t{accessUnit[at + 2]} << 8) | accessUnit[at + 3];
    // A length running past the end is clamped to the bytes left, and the step below then ends the
    // loop.
    appendAnnexB(accessUnit.subspan(at + 4, std::min(size, accessUnit.size() - at - 4)), out);
    at += 4 + size;
  }
}

// New content for each of x264's pictures: a gradient that moves, under
// noise that leaves every macroblock something to code.
void paint(int index, std::vector<std::uint8_t>& planes) {
  // The seed depends only on the index, so every run paints the same pictures. It must not be
  // zero, since these shifts and XORs would then yield zeros for ever.
  std::uint32_t noise = 2463534242u + static_cast<std::uint32_t>(index);
  for (std::size_t i = 0; i < planes.size(); ++i) {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    const auto x = static_cast<int>(i % kWidth), y = static_cast<int>(i / kWidth);
    planes[i] = static_cast<std::uint8_t>(2 * x + 3 * y + 29 * index + static_cast<int>(noise % 48));
  }
}

std::vector<std::vector<std::uint8_t>> decode(const std::string& annexB, const std::string& which) {
  // At this log level ffmpeg prints errors only, so any text at all fails the check below. Passing
  // frames through without duplicating or dropping them keeps one output frame for each decoded
  // picture.
  const StreamFile file(annexB);
  const auto raw = ffmpeg("ffmpeg", {"-nostdin", "-v", "error", "-f", "h264", "-i", file.path, "-vsync", "0",
                                     "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
  EXPECT_EQ(raw.status, 0) << which;
  EXPECT_EQ(raw.err, "") << which << ": the decoder complained";
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t at = 0; at + kFrameBytes <= raw.out.size(); at += kFrameBytes) {
    frames.emplace_back(raw.out.begin() + static_cast<std::ptrdiff_t>(at),
                        raw.out.begin() + static_cast<std::ptrdiff_t>(at + kFrameBytes));
  }
  return frames;
}

struct SliceNumber {
  bool idr;
  std::uint32_t frameNum;
};

// The frame numbers of the stream's slices as ffmpeg's header parser reads them.
std::vector<SliceNumber> frameNumbers(const std::string& annexB) {
  const StreamFile file(annexB);
  // The trace is logged at info level to the error output, so the log level must not be lowered
  // here.
  const auto trace = ffmpeg("ffmpeg", {"-nostdin", "-v", "info", "-f", "h264", "-i", file.path, "-c:v", "copy",
                                       "-bsf:v", "trace_headers", "-f", "null", "-"});
  EXPECT_EQ(trace.status, 0) << trace.err;
  std::vector<SliceNumber> numbers;
  // Kept across lines: a slice's frame_num is traced after the header of the unit that holds it.
  int nalType = 0;
  for (const auto& line : lines(trace.err)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    // A traced field has its name as the fifth word and its value as the last; shorter lines and
    // other output are skipped.
    if (words.size() < 8 || words[0] != "[trace_headers") continue;
    if (words[4] == "nal_unit_type") nalType = std::stoi(words.back());
    if (words[4] == "frame_num") {
      numbers.push_back({nalType == 5, static_cast<std::uint32_t>(std::stoul(words.back()))});
    }
  }
  return numbers;
}

}  // namespace

SplicedStream spliceStream(const StreamOptions& options, const std::string& script) {
  SplicedStream stream;
  const Encoder encoder = openX264(options);
  if (!encoder) {
    ADD_FAILURE() << "x264 did not open";
    return stream;
  }
  x264_nal_t* nals = nullptr;
  int count = 0;
  EXPECT_GE(x264_encoder_headers(encoder.get(), &nals, &count), 0);
  for (int i = 0; i < count; ++i) {
    // Skips the 4-byte length, which the payload size includes.
    const std::span<const std::uint8_t> unit(nals[i].p_payload + 4, static_cast<std::size_t>(nals[i].i_payload - 4));
    if (nals[i].i_type == NAL_SPS) stream.sps.assign(unit.begin(), unit.end());
    if (nals[i].i_type == NAL_PPS) stream.pps.assign(unit.begin(), unit.end());
  }
  stream.parameters = streamParameters(stream.sps, stream.pps);
  // An empty script asks for the parameter sets alone, so parameters may be unset here without
  // failing the test.
  if (script.empty()) return stream;
  if (!stream.parameters) {
    ADD_FAILURE() << "no pictures of skipped macroblocks for this stream";
    return stream;
  }
  for (std::string* out : {&stream.spliced, &stream.unspliced}) {
    appendAnnexB(stream.sps, *out);
    appendAnnexB(stream.pps, *out);
  }
  FrameNumbering numbering(*stream.parameters);
  std::vector<std::uint8_t> planes(kFrameBytes);
  int painted = 0;
  for (const char letter : script) {
    if (letter == 's') {
      // Goes into the spliced stream only, and takes the next frame number from the shared
      // numbering.
      appendAccessUnit(skipPicture(*stream.parameters, numbering.insert()), stream.spliced);
      continue;
    }
    paint(painted, planes);
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    in.img.plane[0] = planes.data();
    // Chroma follows luma in the same buffer, at offsets 25,344 and 31,680.
    in.img.plane[1] = planes.data() + kWidth * kHeight;
    in.img.plane[2] = planes.data() + kWidth * kHeight * 5 / 4;
    in.img.i_stride[0] = kWidth;
    in.img.i_stride[1] = in.img.i_stride[2] = kWidth / 2;
    // Counts x264's pictures only, so skipped ones leave no gap in its timestamps or in the
    // painted content.
    in.i_pts = painted++;
    in.i_type = letter == 'I' ? X264_TYPE_IDR : letter == 'i' ? X264_TYPE_I : X264_TYPE_P;
    x264_picture_t out;
    const int size = x264_encoder_encode(encoder.get(), &nals, &count, &in, &out);
    if (size <= 0) {
      ADD_FAILURE() << "x264 held back picture " << painted;
      return stream;
    }
    stream.slices.push_back(out.i_type == X264_TYPE_IDR ? 'I' : out.i_type == X264_TYPE_I ? 'i' : 'P');
    // x264 lays a picture's units end to end in memory, so the first pointer and the returned size
    // cover the whole access unit.
    const std::span<const std::uint8_t> accessUnit(nals[0].p_payload, static_cast<std::size_t>(size));
    appendAccessUnit(accessUnit, stream.unspliced);
    const auto renumbered = numbering.renumber(accessUnit);
    if (!renumbered) {
      ADD_FAILURE() << "picture " << painted << " could not be renumbered";
      return stream;
    }
    appendAccessUnit(*renumbered, stream.spliced);
  }
  std::string written;
  for (const char letter : script) {
    if (letter != 's') written.push_back(letter);
  }
  EXPECT_EQ(std::string(stream.slices.begin(), stream.slices.end()), written) << "x264 wrote other picture types";
  return stream;
}

void expectSpliceDecodes(const SplicedStream& stream, const std::string& script) {
  ASSERT_TRUE(stream.parameters);
  const auto spliced = decode(stream.spliced, "spliced");
  const auto unspliced = decode(stream.unspliced, "unspliced");
  ASSERT_EQ(spliced.size(), script.size());
  ASSERT_EQ(unspliced.size(), stream.slices.size());
  // Indexes the unspliced pictures, which have no entry for skipped ones: in "IPssP" the last
  // picture is compared with unspliced picture 2.
  std::size_t own = 0;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] == 's') {
      EXPECT_TRUE(i > 0 && spliced[i] == spliced[i - 1]) << "picture " << i << " does not repeat the one before";
    } else {
      EXPECT_TRUE(spliced[i] == unspliced[own++]) << "picture " << i << " decodes otherwise than without the splice";
    }
  }

  const auto numbers = frameNumbers(stream.spliced);
  ASSERT_EQ(numbers.size(), script.size());
  const std::uint32_t modulus = 1u << stream.parameters->log2MaxFrameNum;
  std::uint32_t expected = 0;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // With a modulus of 16, the picture after number 15 is expected at 0, as is each IDR picture.
    expected = numbers[i].idr ? 0 : (expected + 1) % modulus;
    EXPECT_EQ(numbers[i].frameNum, expected) << "picture " << i;
  }
}

}  // namespace tovek::testing
