// The built tovek-text-recognition against input made to exhaust it: huge
// declared sizes, endless standard input, formats outside the accepted list,
// and runs past the memory and time ceiling. Each ends with its message and
// exit status 1, having held little memory.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostile_images.hpp"
#include "image_magick.hpp"
#include "support/run_program.hpp"

namespace tovek::recognition {
namespace {

using tovek::testing::builtProgram;
using tovek::testing::ProgramResult;
using tovek::testing::runProgram;
using testing::blackPng;
using testing::blurredSvg;
using testing::magick;

const std::string kCannotDecode = "cannot decode the image\n";
constexpr long kBombPeakKiB = 300'000'000 / 1024;  // 300 MB

// Runs of the program through time(1), which tells its peak memory: a child
// spawned from this process would count this process's memory as its own,
// as it shares it until its exec.
struct Measured {
  ProgramResult result;
  long peakKiB = 0;
};

const std::string kPeakFile = ::testing::TempDir() + "hostile_input_test.peak";

std::vector<std::string> timedArgs() {
  return {"-f", "%M", "-o", kPeakFile, builtProgram("tovek-text-recognition"), "--stdin"};
}

long peakKiB() {
  // The last line; one about a non-zero exit status comes first.
  std::ifstream lines(kPeakFile);
  std::string line, last;
  while (std::getline(lines, line)) last = line;
  return last.empty() ? -1 : std::stol(last);
}

Measured recognise(const std::string& input,
                   const std::map<std::string, std::optional<std::string>>& env = {}) {
  Measured run;
  run.result = runProgram(tovek::testing::installedProgram("time"),
                          {.args = timedArgs(), .input = input, .env = env, .timeoutSeconds = 120});
  run.peakKiB = peakKiB();
  return run;
}

TEST(HostileInput, HugeImagesAreRefusedFromTheirHeaders) {
  const std::string tooWide = "vision failed: the image is wider or taller than 32767 pixels\n";
  const std::vector<std::tuple<std::string, std::string, std::string>> bombs{
      {"SVG of 11000 x 11000 under a wide blur", blurredSvg(), kCannotDecode},
      {"one-bit PNG of 11584 x 11584", blackPng(11584, 11584, 1), kCannotDecode},
      {"PNG of 32768 x 2048", blackPng(32768, 2048, 8), kCannotDecode},
      {"PNG of 32768 x 1000", blackPng(32768, 1000, 8), tooWide},
  };
  for (const auto& [what, image, message] : bombs) {
    const Measured run = recognise(image);
    EXPECT_EQ(run.result.status, 1) << what;
    EXPECT_EQ(run.result.out, "") << what;
    EXPECT_EQ(run.result.err, message) << what;
    EXPECT_GT(run.peakKiB, 0) << what;
    EXPECT_LE(run.peakKiB, kBombPeakKiB) << what;
  }
}

// The run on `total` zero bytes after `start`, written until the program
// stops reading; how many bytes it took in and how it ended.
struct EndlessRun {
  std::size_t written = 0;
  Measured measured;
};

EndlessRun recogniseEndless(const std::string& start, std::size_t total) {
  const tovek::testing::SpawnedChild child =
      tovek::testing::spawnWithPipes(tovek::testing::installedProgram("time"), timedArgs(), {});
  ::close(child.out);
  EndlessRun run;
  std::string chunk = start + std::string((1 << 20) - start.size(), '\0');
  while (run.written < total) {
    const ssize_t n = ::write(child.in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.written += static_cast<std::size_t>(n);
    chunk.assign(chunk.size(), '\0');
  }
  ::close(child.in);
  char buffer[4096];
  for (ssize_t n; (n = ::read(child.err, buffer, sizeof buffer)) > 0;) {
    run.measured.result.err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(child.err);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  run.measured.result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  run.measured.peakKiB = peakKiB();
  return run;
}

TEST(HostileInput, EndlessStandardInputIsRefusedAsItArrives) {
  // Zeros name no format: refused at the first bytes.
  const EndlessRun zeros = recogniseEndless("", std::size_t{2} << 30);
  EXPECT_EQ(zeros.measured.result.status, 1);
  EXPECT_EQ(zeros.measured.result.err, kCannotDecode);
  EXPECT_LT(zeros.written, std::size_t{64} << 20);
  EXPECT_GT(zeros.measured.peakKiB, 0);
  EXPECT_LE(zeros.measured.peakKiB, kBombPeakKiB);

  // A PNG that never ends: refused once it passes 256 MiB, holding no more.
  const EndlessRun png = recogniseEndless(std::string("\x89PNG\r\n\x1a\n", 8), std::size_t{2} << 30);
  EXPECT_EQ(png.measured.result.status, 1);
  EXPECT_EQ(png.measured.result.err, "the input is larger than 256 MiB\n");
  EXPECT_LT(png.written, std::size_t{320} << 20);
  EXPECT_GT(png.measured.peakKiB, 0);
  EXPECT_LE(png.measured.peakKiB, kBombPeakKiB);
}

// A one-page PDF with a line of text, as a parent might send by mistake.
const std::string kPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 60]/Contents 4 0 R"
    "/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
    "4 0 obj<</Length 44>>stream\nBT /F1 18 Tf 10 20 Td (Refused text) Tj ET\nendstream endobj\n"
    "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
    "trailer<</Root 1 0 R>>\n%%EOF\n";

TEST(HostileInput, FormatsOutsideTheAcceptedListAreRefused) {
  const std::string picture = magick({"-size", "200x60", "xc:white", "-font", "DejaVu-Sans",
                                      "-pointsize", "18", "-fill", "black", "-annotate", "+10+40",
                                      "Refused text", "png:-"});
  std::vector<std::pair<std::string, std::string>> inputs{{"pdf", kPdf}};
  for (const std::string format : {"psd", "tga", "pgm", "miff", "fits", "hdr", "pcx", "sgi"}) {
    inputs.emplace_back(format, magick({"-", format + ":-"}, picture));
  }
  for (const auto& [format, bytes] : inputs) {
    const ProgramResult r = recognise(bytes).result;
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_EQ(r.out, "") << format;
    EXPECT_EQ(r.err, kCannotDecode) << format;
  }
}

TEST(HostileInput, ARunPastItsCeilingEndsWithItsReason) {
  // Random noise keeps the recogniser busy and, large, takes memory.
  const std::string noise = magick({"-size", "3000x3000", "xc:white", "+noise", "Random", "png:-"});
  const ProgramResult slow = recognise(noise, {{"TOVEK_TEXT_RECOGNITION_SECONDS", "1"}}).result;
  EXPECT_EQ(slow.status, 1);
  EXPECT_EQ(slow.out, "");
  EXPECT_EQ(slow.err, "the run passed its time ceiling of 1 s (TOVEK_TEXT_RECOGNITION_SECONDS)\n");

  const Measured large = recognise(noise, {{"TOVEK_TEXT_RECOGNITION_MEMORY_MIB", "100"}});
  EXPECT_EQ(large.result.status, 1);
  EXPECT_EQ(large.result.out, "");
  EXPECT_EQ(large.result.err,
            "the run passed its memory ceiling of 100 MiB (TOVEK_TEXT_RECOGNITION_MEMORY_MIB)\n");
  // Sampled, so near the ceiling (time(1) and the program may count a page
  // or two apart), but short of the 260 MB the run takes.
  EXPECT_GT(large.peakKiB, 90 << 10);
  EXPECT_LT(large.peakKiB, 200 << 10);
}

TEST(HostileInput, MalformedCeilingSettingsAreRefused) {
  const std::string image = magick({"-size", "40x20", "xc:white", "png:-"});
  const std::vector<std::pair<std::string, std::string>> settings{
      {"TOVEK_TEXT_RECOGNITION_SECONDS", "TOVEK_TEXT_RECOGNITION_SECONDS must be a whole number from 1 to 86400\n"},
      {"TOVEK_TEXT_RECOGNITION_MEMORY_MIB", "TOVEK_TEXT_RECOGNITION_MEMORY_MIB must be a whole number from 1 to 1048576\n"},
  };
  for (const auto& [name, message] : settings) {
    for (const std::string value : {"", "0", "-5", "1.5", "12 ", "ten", "99999999999999999999"}) {
      const ProgramResult r = recognise(image, {{name, value}}).result;
      EXPECT_EQ(r.status, 1) << name << "=" << value;
      EXPECT_EQ(r.out, "") << name << "=" << value;
      EXPECT_EQ(r.err, message) << name << "=" << value;
    }
  }
}

}  // namespace
}  // namespace tovek::recognition
