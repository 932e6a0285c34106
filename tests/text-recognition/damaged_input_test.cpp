// The built tovek-text-recognition on damaged and hostile input: truncated
// images, huge declared sizes, random and mutated bytes. Each run ends with
// the decode failure or a document, never with a signal.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hostile_images.hpp"
#include "image_magick.hpp"
#include "support/run_program.hpp"

namespace tovek::recognition {
namespace {

using tovek::testing::builtProgram;
using tovek::testing::ProgramResult;
using tovek::testing::runProgram;
using testing::bigEndian32;
using testing::pngChunk;

const std::string kCannotDecode = "cannot decode the image\n";

ProgramResult recognise(const std::string& input) {
  return runProgram(builtProgram("tovek-text-recognition"),
                    {.args = {"--stdin"}, .input = input, .timeoutSeconds = 120});
}

// A small picture of text in `format` ("png:-", "jpg:-", ...).
std::string sample(const std::string& format) {
  return testing::magick({"-size", "160x48", "xc:white", "-density", "72", "-font", "DejaVu-Sans",
                          "-pointsize", "14", "-fill", "black", "-annotate", "+8+30",
                          "Damaged input", format});
}

// The decode failure, or a whole document; never a signal, never both.
void expectCleanEnd(const ProgramResult& r, const std::string& what) {
  // A negative status stands for death by signal, so -11 is reported as signal 11. The assertion
  // leaves the function at once, as the checks below only suit a normal exit.
  ASSERT_GE(r.status, 0) << what << ": ended by signal " << -r.status;
  if (r.status == 0) {
    EXPECT_EQ(r.err, "") << what;
    // Must stop here on empty output, as back() on an empty string is undefined.
    ASSERT_FALSE(r.out.empty()) << what;
    EXPECT_EQ(r.out.back(), '\n') << what;
    EXPECT_TRUE(nlohmann::json::accept(r.out)) << what;
  } else {
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, kCannotDecode) << what;
  }
}

// Stricter than expectCleanEnd: a document with status 0 fails here too, for input that has to be
// refused.
void expectCannotDecode(const ProgramResult& r, const std::string& what) {
  EXPECT_EQ(r.status, 1) << what;
  EXPECT_EQ(r.out, "") << what;
  EXPECT_EQ(r.err, kCannotDecode) << what;
}

TEST(DamagedInput, TruncatedImages) {
  for (const std::string format : {"png:-", "jpg:-", "gif:-", "tiff:-", "webp:-", "bmp:-"}) {
    const std::string whole = sample(format);
    for (const double part : {0.02, 0.25, 0.5, 0.9}) {
      // The length is rounded down: an image of 1000 bytes is cut to 20, 250, 500 and 900 bytes.
      const auto length = static_cast<std::size_t>(whole.size() * part);
      expectCleanEnd(recognise(whole.substr(0, length)),
                     format + " cut to " + std::to_string(length) + " of " + std::to_string(whole.size()));
    }
    // Losing one byte may still leave a readable picture, so either clean end passes.
    expectCleanEnd(recognise(whole.substr(0, whole.size() - 1)), format + " less its last byte");
  }
}

TEST(DamagedInput, HugeDeclaredSizes) {
  // A PNG header claiming 100000 × 100000 grey pixels, with a scrap of data.
  const std::string ihdr = bigEndian32(100000) + bigEndian32(100000) + std::string("\x08\x00\x00\x00\x00", 5);
  // pngChunk fills in true lengths and checksums, so the chunks are well formed and what is wrong
  // is the size they declare against the data they hold.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
                          pngChunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) +
                          pngChunk("IEND", "");
  expectCannotDecode(recognise(png), "PNG of 100000 x 100000");

  // A GIF whose screen and image claim 65535 × 65535.
  std::string gif = sample("gif:-");
  // The screen's width and height, two bytes each, follow the 6-byte signature; FF FF is 65535.
  for (const std::size_t at : {std::size_t{6}}) gif.replace(at, 4, "\xFF\xFF\xFF\xFF");
  // The search starts at 13, past the 6-byte signature and the 7-byte screen descriptor.
  const std::size_t descriptor = gif.find('\x2C', 13);
  ASSERT_NE(descriptor, std::string::npos);
  // In an image descriptor the separator byte and the two-byte left and top positions come before
  // width and height, hence 5.
  gif.replace(descriptor + 5, 4, "\xFF\xFF\xFF\xFF");
  expectCannotDecode(recognise(gif), "GIF of 65535 x 65535");

  // A JPEG whose frame header claims 65000 × 65000.
  std::string jpeg = sample("jpg:-");
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // After the two-byte marker come a two-byte length and one byte of precision, then height and
  // width, high byte first: 0xFDE8 is 65000.
  jpeg.replace(sof + 5, 4, "\xFD\xE8\xFD\xE8");
  expectCannotDecode(recognise(jpeg), "JPEG of 65000 x 65000");

  // A PGM header claiming 100000 × 100000 with a few bytes of pixels.
  expectCannotDecode(recognise("P5\n100000 100000\n255\n" + std::string(64, '\x80')),
                     "PGM of 100000 x 100000");
}

TEST(DamagedInput, RandomBytes) {
  // The seed is fixed and mt19937 is fully specified, so "random input 37" has the same bytes on
  // each run and can be reproduced.
  std::mt19937 random(20240315);
  const std::vector<std::string> magics = {
      "", "\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF\xE0", "GIF89a", "II*\0", "MM\0*", "BM", "P5\n",
      "P6\n", std::string("RIFF\0\0\0\0WEBP", 12), "<svg", "%PDF-1.4\n",
      std::string("\0\0\0\x18" "ftypheic", 12), "\xFF\x0A", std::string("\0\0\0\x0CjP  ", 8)};
  // 90 runs over 15 prefixes give each prefix six different tails of 1 to 3000 bytes. The empty
  // prefix leaves pure noise; the others lead the input towards a particular format's check.
  for (int i = 0; i < 90; ++i) {
    std::string bytes = magics[i % magics.size()];
    const std::size_t length = 1 + random() % 3000;
    for (std::size_t k = 0; k < length; ++k) bytes += static_cast<char>(random());
    expectCleanEnd(recognise(bytes), "random input " + std::to_string(i));
  }
}

TEST(DamagedInput, MutatedImages) {
  std::mt19937 random(7);
  for (const std::string format : {"png:-", "jpg:-", "gif:-", "tiff:-"}) {
    const std::string whole = sample(format);
    for (int i = 0; i < 8; ++i) {
      // Each round starts from the undamaged image, so damage does not add up between rounds.
      std::string bytes = whole;
      // Round i overwrites up to 1 + i bytes, so 1 in the first and 8 in the last. Fewer may
      // change, as a position can come up twice or receive the value it already had.
      for (int flips = 0; flips < 1 + i; ++flips) {
        bytes[random() % bytes.size()] = static_cast<char>(random());
      }
      expectCleanEnd(recognise(bytes), format + " mutation " + std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace tovek::recognition
