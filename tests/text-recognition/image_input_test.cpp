// The way from standard input to a decoded image: which formats are let
// through to a decoder, and the limits on the input's size and the image's,
// each checked before the work it bounds.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/image_format.hpp"
#include "recognition/limits.hpp"
#include "scripted_services.hpp"

namespace tovek::recognition {
namespace {

using testing::ScriptedRun;

const std::string kPng("\x89PNG\r\n\x1a\n", 8);
const std::string kCannotDecode = "cannot decode the image\n";

// Builds a string from byte values, zeros included. The values are taken as int because 0xFF in a
// braced list of char would be a narrowing error where char is signed.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int v : values) text += static_cast<char>(v);
  return text;
}

TEST(ImageFormats, AcceptedSignatures) {
  using enum ImageFormat;
  // Heads with zero bytes need an explicit length, or the string would end at the first zero.
  // "\x18" and "ftyp" are separate literals because the f would otherwise be read as another hex
  // digit of the escape.
  const std::vector<std::pair<std::string, ImageFormat>> cases{
      {kPng + "IHDR", png},
      {bytes({0xFF, 0xD8, 0xFF, 0xE0}), jpeg},
      {"GIF87a", gif},
      {"GIF89a", gif},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), webp},
      {std::string("II*\0", 4), tiff},
      {std::string("MM\0*", 4), tiff},
      {std::string("II+\0", 4), tiff},  // BigTIFF
      {std::string("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), bmp},
      {std::string("BM\x1a\0\0\0\0\0\0\0\x1a\0\0\0\x0c\0\0\0", 18), bmp},  // core header
      {std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16), heif},
      {std::string("\0\0\0\x1c" "ftypavif\0\0\0\0", 16), heif},
      {std::string("\0\0\0\x18" "ftypmif1\0\0\0\0", 16), heif},
      {bytes({0xFF, 0x0A, 0x00}), jpegXl},
      {std::string("\0\0\0\x0CJXL \r\n\x87\n", 12), jpegXl},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", svg},
      {"\xEF\xBB\xBF\n  <?xml version=\"1.0\"?>\n<!-- a drawing -->\n<svg/>", svg},
  };
  for (const auto& [head, format] : cases) {
    EXPECT_EQ(formatOf(head), format) << ::testing::PrintToString(head);
  }
}

TEST(ImageFormats, EverythingElseIsRefused) {
  // Many of these are near misses: a known container with another brand or form type, a signature
  // with one character changed, or one cut short. The short ones also check that a head smaller
  // than the signature it starts yields no format.
  const std::vector<std::string> refused{
      "",
      std::string(1000, '\0'),
      "%PDF-1.7\n",
      "8BPS",                                         // Photoshop
      bytes({0x76, 0x2F, 0x31, 0x01}),                // OpenEXR
      "SIMPLE  =                    T",               // FITS
      std::string("\0\0\0\x0CjP  \r\n\x87\n", 12),    // JPEG 2000
      bytes({0xFF, 0x4F, 0xFF, 0x51}),                // JPEG 2000 codestream
      "DDS |",
      "P5\n2 2\n255\n",                               // PGM
      "#?RADIANCE\n",
      "id=ImageMagick\n",                             // MIFF
      bytes({0x00, 0x00, 0x02, 0x00}),                // TGA has no signature
      bytes({0x1F, 0x8B, 0x08, 0x00}),                // compressed SVG
      "BM is the start of a sentence here",
      "<html><body>no drawing</body></html>",
      "  just text <svg later",
      std::string("\0\0\0\x18" "ftypisom\0\0\0\0", 16),  // MP4 video
      std::string("RIFF\x10\0\0\0WAVEfmt ", 16),
      kPng.substr(0, 7),
      "GIF88a",
      "RIFFMi",  // shorter than the header it starts
      std::string("\0\0\0\x18" "fty", 7),
  };
  for (const std::string& head : refused) {
    EXPECT_EQ(formatOf(head), std::nullopt) << ::testing::PrintToString(head);
  }
  // Markup is looked for within the first bytes only.
  EXPECT_EQ(formatOf("<" + std::string(kFormatWindow, ' ') + "<svg/>"), std::nullopt);
}

// The run must fail on the signature alone: bytesSeen stays unset, so the decoder was never handed
// the input.
TEST(ImageInput, AnUnknownFormatNeverReachesTheDecoder) {
  ScriptedRun run;
  run.streams.input = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj";
  EXPECT_EQ(run.run({"--stdin"}), 1);
  EXPECT_EQ(run.streams.err(), kCannotDecode);
  EXPECT_FALSE(run.decoder.bytesSeen);
}

TEST(ImageInput, EndlessInputIsRefusedAtItsFirstBytesOrAtTheSizeLimit) {
  struct Case {
    std::string start;
    std::string message;
    // One read is taken as at most 2^16 = 65536 bytes, which is the slack allowed in the cases
    // below.
    std::size_t mostRead;  // no more than one read past the point of refusal
  };
  const std::vector<Case> cases{
      {"", kCannotDecode, std::size_t{1} << 16},  // zeros: no format
      {kPng, "the input is larger than 256 MiB\n", kMaxInputBytes + (std::size_t{1} << 16)},
  };
  for (const Case& c : cases) {
    ScriptedRun run;
    run.streams.input = c.start;
    // 2 GiB of zeros follow the start, far more than either limit on bytesRead, so reading to the
    // end before refusing would fail the test.
    run.streams.zerosAfter = std::size_t{2} << 30;
    EXPECT_EQ(run.run({"--stdin"}), 1);
    EXPECT_EQ(run.streams.out(), "");
    EXPECT_EQ(run.streams.err(), c.message);
    EXPECT_LE(run.streams.bytesRead, c.mostRead);
    EXPECT_FALSE(run.decoder.bytesSeen);
  }
}

TEST(ImageInput, InputOfExactlyTheLimitIsRead) {
  ScriptedRun run;
  run.streams.input = kPng;
  // The signature counts towards the limit, so the zeros make up the rest and the total is
  // kMaxInputBytes to the byte. This pins the limit as inclusive.
  run.streams.zerosAfter = kMaxInputBytes - kPng.size();
  EXPECT_EQ(run.run({"--stdin"}), 0);
  // Asserted, as the next line dereferences it.
  ASSERT_TRUE(run.decoder.bytesSeen);
  EXPECT_EQ(run.decoder.bytesSeen->size(), kMaxInputBytes);
}

TEST(ImageInput, SizeLimitsFromTheHeaderComeBeforeAnyPixelIsDecoded) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  const std::string tooWide = "vision failed: the image is wider or taller than 32767 pixels\n";
  struct Case {
    std::string input;
    std::int64_t width, height;
    std::string message;  // empty: decoded and read
  };
  // The pixel limit is 2^25 = 33554432: 7680 x 4320 is 33177600 and passes, 8193 x 4096 is
  // 33558528 and does not. 32768 x 1000 is within it and fails on width alone, while 32768 x 2048
  // breaks both limits and must give the decode message, which fixes the order of the checks. For
  // SVG, 4097 x 2048 is only 8390656 pixels yet is refused, so its limit is tighter.
  const std::vector<Case> cases{
      {kPng, 7680, 4320, ""},              // an 8K screen
      {kPng, 8193, 4096, kCannotDecode},   // just past 2^25 pixels
      {kPng, 11584, 11584, kCannotDecode},
      {kPng, 32767, 1000, ""},
      {kPng, 32768, 1000, tooWide},
      {kPng, 1000, 32768, tooWide},
      {kPng, 32768, 2048, kCannotDecode},  // too many pixels as well
      {svg, 3840, 2160, ""},
      {svg, 4097, 2048, kCannotDecode},    // past the rendering budget
      {svg, 11000, 11000, kCannotDecode},
  };
  for (const Case& c : cases) {
    ScriptedRun run;
    run.streams.input = c.input;
    // The input holds no real header; the scripted decoder supplies the size, so the limits can be
    // tried without building large images.
    run.decoder.width = c.width;
    run.decoder.height = c.height;
    // The first four bytes are enough to tell the PNG cases from the SVG ones in a failure
    // message.
    const std::string what = c.input.substr(0, 4) + " " + std::to_string(c.width) + " x " +
                             std::to_string(c.height);
    if (c.message.empty()) {
      EXPECT_EQ(run.run({"--stdin"}), 0) << what;
      EXPECT_TRUE(run.decoder.pixelsDecoded) << what;
    } else {
      EXPECT_EQ(run.run({"--stdin"}), 1) << what;
      EXPECT_EQ(run.streams.err(), c.message) << what;
      // The message alone would not show when the refusal came; these two checks show that it came
      // before decoding and recognition.
      EXPECT_FALSE(run.decoder.pixelsDecoded) << what;
      EXPECT_FALSE(run.recogniser.imageSeen) << what;
    }
  }
}

// Here the signature is accepted and the failure comes from the decoder. It must end with the same
// message as an unknown format, and no image may reach the recogniser.
TEST(ImageInput, DamagedPixelsCannotBeDecoded) {
  ScriptedRun run;
  run.streams.input = kPng;
  run.decoder.damaged = true;
  EXPECT_EQ(run.run({"--stdin"}), 1);
  EXPECT_EQ(run.streams.err(), kCannotDecode);
  EXPECT_FALSE(run.recogniser.imageSeen);
}

}  // namespace
}  // namespace tovek::recognition
