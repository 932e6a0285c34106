// The built tovek-text-recognition on real input: its command line and
// failures, images rendered with ImageMagick at test time, and damaged input.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "recognition/output.hpp"
#include "image_magick.hpp"
#include "support/run_program.hpp"

namespace tovek::recognition {
namespace {

using nlohmann::json;
using tovek::testing::builtProgram;
using tovek::testing::ProgramResult;
using tovek::testing::runProgram;
using testing::magick;
using tovek::testing::installedProgram;

// Compared whole with standard error, newline included, so an extra line or a missing line end
// fails the tests that use it.
const std::string kUsage = "usage: tovek-text-recognition --version | --stdin\n";
const std::string kCannotDecode = "cannot decode the image\n";

// Feeds `input` to the built program's standard input and returns what came back unjudged, so the
// failure tests can check status and streams themselves. Tests that expect a result pass it on to
// document().
ProgramResult recognise(const std::string& input, std::vector<std::string> args = {"--stdin"}) {
  return runProgram(builtProgram("tovek-text-recognition"),
                    {.args = std::move(args), .input = input, .timeoutSeconds = 120});
}

// One line of DejaVu Sans `px` pixels high with its baseline at (x, y) on a
// width × height canvas.
std::string textImage(const std::string& text, int width, int height, int x, int y, int px,
                      bool lightOnDark = false, const std::string& format = "png:-") {
  // At a density of 72 a point is one pixel, which lets `px` go in as the point size and keeps the
  // expected positions in plain pixels.
  return magick({"-size", std::to_string(width) + "x" + std::to_string(height),
                 lightOnDark ? "xc:#1e1e1e" : "xc:white", "-density", "72", "-font", "DejaVu-Sans",
                 "-pointsize", std::to_string(px), "-fill", lightOnDark ? "#d4d4d4" : "#1f1f1f",
                 "-annotate", "+" + std::to_string(x) + "+" + std::to_string(y), text, format});
}

// The box of everything that is not background in `image`, as ImageMagick sees it.
Rect inkBox(const std::string& image) {
  // The %@ format gives the box that trimming would leave. The fuzz of 20% counts shades close to
  // the background as background, so the faintest edge pixels do not widen the box.
  const ProgramResult r = runProgram(installedProgram("convert"),
                                     {.args = {"-", "-fuzz", "20%", "-format", "%@", "info:"},
                                      .input = image});
  int w = 0, h = 0, x = 0, y = 0;
  // The geometry comes as width, height, then offset: "120x12+30+38" gives w 120, h 12, x 30, y
  // 38. Anything short of four numbers, such as the empty output of a failed run, throws rather
  // than handing back a zero box to compare with.
  if (std::sscanf(r.out.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4) {
    throw std::runtime_error("no ink box: " + r.out);
  }
  return {.x = double(x), .y = double(y), .w = double(w), .h = double(h)};
}

// Turns a successful run into an Output and checks the outer form on the way: status 0, nothing on
// standard error, one line of JSON. These are EXPECTs because a fatal ASSERT cannot be used in a
// function that returns a value, so the caller goes on after a failure here.
Output document(const ProgramResult& result) {
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(result.out.empty());
  // Needed before back(), which is undefined on an empty string, and before the parser, which
  // would throw. The caller gets a default Output and the failure is already recorded.
  if (result.out.empty()) return {};
  EXPECT_EQ(result.out.back(), '\n');
  // The first newline must also be the last character, which rules out a second line as well as a
  // missing line end.
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);
  return json::parse(result.out).get<Output>();
}

// Keeps the program's own order, so comparing the result with a list also tests the reading order.
std::vector<std::string> texts(const Output& output) {
  std::vector<std::string> all;
  for (const Word& w : output.words) all.push_back(w.text);
  return all;
}

Rect unionOf(const std::vector<Word>& words) {
  // The start values lie far outside any picture, so the first word replaces all four. With no
  // words they remain and the width and height come out negative, which is why callers first
  // assert the expected texts.
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  for (const Word& w : words) {
    left = std::min(left, w.rect.x);
    top = std::min(top, w.rect.y);
    right = std::max(right, w.rect.x + w.rect.w);
    bottom = std::max(bottom, w.rect.y + w.rect.h);
  }
  return {.x = left, .y = top, .w = right - left, .h = bottom - top};
}

// Each edge of `a` within `slack` pixels of the same edge of `b`.
void expectNear(const Rect& a, const Rect& b, double slack) {
  // Edges are compared, not sizes: with a slack of 2, a box that starts 2 pixels early and ends 2
  // pixels late passes although it is 4 pixels wider.
  EXPECT_NEAR(a.x, b.x, slack);
  EXPECT_NEAR(a.y, b.y, slack);
  EXPECT_NEAR(a.x + a.w, b.x + b.w, slack);
  EXPECT_NEAR(a.y + a.h, b.y + b.h, slack);
}

// Holds for any result, whatever the text: boxes stay within the reported picture size and
// confidences within 0 to 1. An empty word list passes.
void expectInside(const Output& output) {
  for (const Word& w : output.words) {
    EXPECT_GE(w.rect.x, 0);
    EXPECT_GE(w.rect.y, 0);
    EXPECT_LE(w.rect.x + w.rect.w, output.width);
    EXPECT_LE(w.rect.y + w.rect.h, output.height);
    EXPECT_GE(w.confidence, 0);
    EXPECT_LE(w.confidence, 1);
  }
}

// --- command line and failures -------------------------------------------

TEST(ProgramCommandLine, WrongArgumentsGiveTheUsageLine) {
  // No argument, both options in either order, the wrong case, a valid option with something after
  // it, and an unknown option: exactly one argument, spelled exactly, is accepted.
  const std::vector<std::vector<std::string>> wrong{
      {}, {"--stdin", "--version"}, {"--version", "--stdin"}, {"--VERSION"}, {"--STDIN"},
      {"--version", "more"}, {"--stdin", "more"}, {"-h"}};
  for (const auto& args : wrong) {
    const ProgramResult r = recognise("", args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage);
  }
}

TEST(ProgramCommandLine, VersionEvenWithAnImageWaiting) {
  // The picture holds readable text, so a run that went on to recognise it would show in the
  // output.
  const ProgramResult r = recognise(textImage("Waiting", 200, 60, 10, 40, 16), {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "tovek-text-recognition/1\n");
  EXPECT_EQ(r.err, "");
}

TEST(ProgramFailures, EmptyInput) {
  const ProgramResult r = recognise("");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kCannotDecode);
}

TEST(ProgramFailures, JunkBytes) {
  // Plain text, a run of zero bytes, and a bare PNG signature with nothing after it. The last
  // looks like an image by its first bytes and fails only when decoding goes further.
  for (const std::string& junk : {std::string("hello, this is not an image\n"), std::string(1000, '\0'),
                                 std::string("\x89PNG\r\n\x1a\n")}) {
    const ProgramResult r = recognise(junk);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kCannotDecode);
  }
}

TEST(ProgramFailures, AClosedStandardOutputIsReported) {
  // Spawned by hand because the test needs the pipe ends. The reading end of standard output is
  // closed before the image is sent, so it is already gone by the time the program has a result to
  // write.
  const tovek::testing::SpawnedChild child =
      tovek::testing::spawnWithPipes(builtProgram("tovek-text-recognition"), {"--stdin"}, {});
  ::close(child.out);
  const std::string image = magick({"-size", "40x20", "xc:white", "png:-"});
  // A blank 40 × 20 PNG is small enough for the pipe to take in one write. Closing the pipe
  // afterwards marks the end of the input.
  EXPECT_EQ(::write(child.in, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  ::close(child.in);
  std::string err;
  char buffer[4096];
  // Read to the end before waiting for the child: a child blocked on a full error pipe would never
  // exit, and waitpid would never return.
  for (ssize_t n; (n = ::read(child.err, buffer, sizeof buffer)) > 0;) {
    err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(child.err);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. The
  // program has to survive that to report the error with a status of its own.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The part after the colon is the system's text for EPIPE.
  EXPECT_EQ(err, "cannot write the result: Broken pipe\n");
}

// --- real recognition -------------------------------------------------------

TEST(ProgramRecognition, ARenderedLineGivesItsWordsWithBoxesOnTheText) {
  for (const bool lightOnDark : {false, true}) {
    const std::string image = textImage("Alpha Bravo 2024", 320, 90, 30, 50, 16, lightOnDark);
    const Output output = document(recognise(image));
    EXPECT_EQ(output.width, 320);
    EXPECT_EQ(output.height, 90);
    // Fatal, since the checks below index three words. It ends the whole test, so a failure on the
    // dark-on-light picture leaves the other one untried.
    ASSERT_EQ(texts(output), (std::vector<std::string>{"Alpha", "Bravo", "2024"})) << lightOnDark;
    for (const Word& w : output.words) EXPECT_EQ(w.line, 0);
    // Left to right, apart, and together covering the ink of the line.
    EXPECT_LT(output.words[0].rect.x + output.words[0].rect.w, output.words[1].rect.x);
    EXPECT_LT(output.words[1].rect.x + output.words[1].rect.w, output.words[2].rect.x);
    // The union of the words is compared with the ink measured in the same image, so no glyph
    // widths need to be written into the test.
    expectNear(unionOf(output.words), inkBox(image), 2);
    expectInside(output);
  }
}

TEST(ProgramRecognition, TextOnColouredGroundsGivesItsWordsWithBoxesOnTheText) {
  // Bars, buttons and highlights, the text lighter or darker than the ground.
  const std::vector<std::pair<std::string, std::string>> grounds = {
      {"#2a5caa", "#ffffff"}, {"#dc3545", "#ffffff"}, {"#f0ad4e", "#ffffff"},
      {"#ffc107", "#212529"}, {"#6f42c1", "#f2f2f2"}, {"#0078d7", "#ffffff"}};
  for (const auto& [ground, ink] : grounds) {
    // Built directly because textImage() offers only its two fixed pairs of colours.
    const std::string image = magick(
        {"-size", "300x30", "xc:" + ground, "-density", "72", "-font", "DejaVu-Sans", "-pointsize",
         "12", "-fill", ink, "-annotate", "+14+19", "Alpha Bravo 2024", "png:-"});
    const Output output = document(recognise(image));
    ASSERT_EQ(texts(output), (std::vector<std::string>{"Alpha", "Bravo", "2024"})) << ground;
    expectNear(unionOf(output.words), inkBox(image), 2);
    expectInside(output);
  }
}

TEST(ProgramRecognition, ButtonsAndChipsOnAPageGiveEachWordWithItsBoxOnItsInk) {
  // Rounded buttons and chips of several colours on a light page, their
  // labels lighter or darker than their grounds: each word's box on the ink
  // of its own element, not on the element's edges.
  struct Element {
    // `ground` fills the shape and `ink` draws the label on it.
    std::string ground, ink, label;
  };
  const std::vector<Element> elements = {{"#0d6efd", "#ffffff", "Save"},
                                         {"#198754", "#ffffff", "Cancel"},
                                         {"#ffc107", "#212529", "Delete"},
                                         {"#6f42c1", "#ffffff", "42"}};
  // ImageMagick works through its arguments in order and keeps settings until they change, so font
  // and size set here hold for each label added below.
  std::vector<std::string> args = {"-size", "460x56", "xc:#f6f8fa", "-density", "72", "-font",
                                   "DejaVu-Sans", "-pointsize", "12"};
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Shapes start at x 16, 126, 236 and 346 and alternate between 26 and 20 pixels high. Both are
    // centred on row 28: y is 28 - 13 = 15 or 28 - 10 = 18. The inkBox() step below relies on the
    // same x formula.
    const int x = 16 + static_cast<int>(i) * 110, h = i % 2 ? 20 : 26, y = 28 - h / 2;
    // The corners given to roundrectangle are the first and last pixel, hence x + 89 for a width
    // of 90. A radius of half the height makes the ends fully round.
    args.insert(args.end(),
                {"-fill", elements[i].ground, "-draw",
                 "roundrectangle " + std::to_string(x) + "," + std::to_string(y) + " " +
                     std::to_string(x + 89) + "," + std::to_string(y + h - 1) + " " +
                     std::to_string(h / 2) + "," + std::to_string(h / 2),
                 "-fill", elements[i].ink, "-annotate", "+" + std::to_string(x + 16) + "+32",
                 elements[i].label});
  }
  args.push_back("png:-");
  const std::string image = magick(args);
  const Output output = document(recognise(image));
  ASSERT_EQ(texts(output), (std::vector<std::string>{"Save", "Cancel", "Delete", "42"}));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // The ink of the label alone: the inside of its element, cut clear of
    // the rounded ends, trimmed to what differs from the element's ground.
    const int x = 16 + static_cast<int>(i) * 110;
    // Takes rows 22 to 33, inside both heights and around the baseline at 32, and columns x + 12
    // to x + 73, around the label that starts at x + 16. The +repage drops the crop's offset, so
    // the new image starts at 0,0.
    const std::string inside = magick({"-", "-crop", "62x12+" + std::to_string(x + 12) + "+22",
                                       "+repage", "png:-"}, image);
    Rect ink = inkBox(inside);
    // Back from the crop's coordinates to the page's: ink found at 5,2 in the first crop lies at
    // 16 + 12 + 5 = 33 and 22 + 2 = 24.
    ink.x += x + 12;
    ink.y += 22;
    expectNear(output.words[i].rect, ink, 2);
  }
  expectInside(output);
}

TEST(ProgramRecognition, SmallScreenTextOnTwoLines) {
  const std::string image = magick(
      {"-size", "260x60", "xc:#f3f3f3", "-density", "72", "-font", "DejaVu-Sans", "-pointsize", "11",
       "-fill", "#333333", "-annotate", "+8+20", "Save changes?", "-annotate", "+8+42",
       "Cancel Discard Save", "png:-"});
  const Output output = document(recognise(image));
  ASSERT_EQ(texts(output),
            (std::vector<std::string>{"Save", "changes?", "Cancel", "Discard", "Save"}));
  EXPECT_EQ(output.words[0].line, output.words[1].line);
  // Line numbers must follow one another, not merely differ.
  EXPECT_EQ(output.words[2].line, output.words[0].line + 1);
  // The second line's boxes lie below the first line's.
  EXPECT_GE(output.words[2].rect.y, output.words[0].rect.y + output.words[0].rect.h - 1);
  expectInside(output);
}

TEST(ProgramRecognition, LightAndDarkGroundsInOnePicture) {
  // A dark side bar beside a light pane, as on many screens.
  const std::string image = magick(
      {"-size", "420x100", "xc:white", "-fill", "#252526", "-draw", "rectangle 0,0 179,99",
       "-density", "72", "-font", "DejaVu-Sans", "-pointsize", "13", "-fill", "#cccccc",
       "-annotate", "+14+54", "Sidebar folders", "-fill", "#1f1f1f", "-annotate", "+214+54",
       "Editor contents", "png:-"});
  const Output output = document(recognise(image));
  std::vector<std::string> words = texts(output);
  // The order in which the two panes are read is left open here. Sorting is by byte value, so the
  // capitalised words come first in the expected list.
  std::sort(words.begin(), words.end());
  EXPECT_EQ(words, (std::vector<std::string>{"Editor", "Sidebar", "contents", "folders"}));
  for (const Word& w : output.words) {
    // Compares two truths, so it fails in both directions: a side bar word placed in the pane, or
    // a pane word placed left of the border at x 180.
    EXPECT_EQ(w.rect.x < 180, w.text == "Sidebar" || w.text == "folders") << w.text;
  }
}

TEST(ProgramRecognition, OutputLinesUnderPromptsInACodeBlockAreRead) {
  // An interpreter session: the layout takes the column of prompts and
  // output below the commands for a region without text.
  const std::string image = magick(
      {"-size", "460x170", "xc:#eeffcc", "-density", "72", "-font", "DejaVu-Sans-Mono", "-pointsize",
       "15", "-fill", "#1f1f1f", "-annotate", "+16+24", ">>> for i in range(len(a)):", "-annotate",
       "+16+43", "...     print(i, a[i])", "-annotate", "+16+62", "...", "-fill", "#333333",
       "-annotate", "+16+81", "0 Mary", "-annotate", "+16+100", "1 had", "-annotate", "+16+119",
       "2 a", "-annotate", "+16+138", "3 little", "-annotate", "+16+157", "4 lamb", "png:-"});
  const Output output = document(recognise(image));
  const std::vector<std::string> words = texts(output);
  // Each of these must turn up somewhere. Order, repeats and further words are not checked, nor is
  // the reading of the commands themselves.
  for (const std::string shown : {"Mary", "1", "had", "3", "little", "4", "lamb"}) {
    EXPECT_NE(std::find(words.begin(), words.end(), shown), words.end()) << shown;
  }
  for (const Word& w : output.words) {
    // "lamb" has no descenders, so the bottom of its box should sit on the baseline given to its
    // annotation, 157.
    if (w.text == "lamb") EXPECT_NEAR(w.rect.y + w.rect.h, 157, 2);  // on its baseline
  }
  expectInside(output);
}

TEST(ProgramRecognition, TheFirstColumnOfAListingInATerminalIsRead) {
  // xterm's `ls -l` in its 9 x 18 font, light on dark: the layout reads the
  // link counts as a column of their own and leaves the modes before them
  // unread.
  std::ifstream file(TOVEK_FIXTURE_DIR "/xterm-listing.png", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A missing file gives an empty string, not an error, so it is caught here rather than as a
  // puzzling decoding failure.
  ASSERT_FALSE(image.empty());
  const Output output = document(recognise(image));
  std::vector<Word> modes;
  // Only complete matches count: a mode string cut short or joined to the link count is left out
  // and shows up as a wrong size below.
  std::copy_if(output.words.begin(), output.words.end(), std::back_inserter(modes),
               [](const Word& w) { return w.text == "-rw-r--r--"; });
  ASSERT_EQ(modes.size(), 3u) << ::testing::PrintToString(texts(output));
  for (std::size_t row = 0; row < modes.size(); ++row) {
    // Over its ten cells from the window's left edge, within its row.
    const Rect& box = modes[row].rect;
    // Ten cells of 9 pixels from a left edge at 2 end at 2 + 10 × 9 = 92.
    EXPECT_NEAR(box.x, 2, 4);
    EXPECT_NEAR(box.x + box.w, 92, 4);
    // Rows are 19 pixels apart: 40 to 59, 59 to 78, 78 to 97. The band moves with the index, so
    // this also requires the modes to come in order from top to bottom.
    EXPECT_GE(box.y, 40 + 19.0 * row);
    EXPECT_LE(box.y + box.h, 59 + 19.0 * row);
  }
  expectInside(output);
}

TEST(ProgramRecognition, ALargePictureIsReadInTwoPartsUpperFirst) {
  // Large enough to be read in two parts on two threads.
  const std::string image = magick(
      {"-size", "1400x1200", "xc:white", "-density", "72", "-font", "DejaVu-Sans", "-pointsize",
       "16", "-fill", "#1f1f1f", "-annotate", "+40+100", "Upper part of the picture",
       "-annotate", "+700+640", "Middle line", "-annotate", "+40+1100", "Lower part", "png:-"});
  const Output output = document(recognise(image));
  // Comparing the whole list checks that the words of the upper part come before those of the
  // lower and that none is lost or read twice where the parts meet.
  EXPECT_EQ(texts(output), (std::vector<std::string>{"Upper", "part", "of", "the", "picture",
                                                     "Middle", "line", "Lower", "part"}));
  // The comparison above does not stop the test, so this guards the indexing below.
  ASSERT_EQ(output.words.size(), 9u);
  EXPECT_NEAR(output.words[0].rect.x, 41, 2);
  EXPECT_NEAR(output.words[3].rect.y + output.words[3].rect.h, 100, 2);  // "the" sits on its baseline
  // "Middle" and "Lower" have no descenders either, so their boxes should end on their baselines.
  // "Upper" would not serve for this, as its p hangs below.
  EXPECT_NEAR(output.words[5].rect.y + output.words[5].rect.h, 640, 2);
  EXPECT_NEAR(output.words[7].rect.y + output.words[7].rect.h, 1100, 2);
  expectInside(output);
}

TEST(ProgramRecognition, AnImageWithoutTextIsAnEmptyList) {
  const ProgramResult r = recognise(magick({"-size", "300x200", "xc:#dddddd", "png:-"}));
  const Output output = document(r);
  // The parsed result shows that the values are right; the raw text on the next line also fixes
  // the order of the keys, the lack of spaces and the empty list being written out.
  EXPECT_EQ(output, (Output{.version = 1, .width = 300, .height = 200}));
  EXPECT_EQ(r.out, "{\"version\":1,\"width\":300,\"height\":200,\"words\":[]}\n");
}

TEST(ProgramRecognition, TinyAndThinImagesGiveDocuments) {
  // Down to a single pixel, and one or two pixels across in either direction: sizes where scaling
  // or dividing a picture could round a side down to zero.
  for (const std::string size : {"1x1", "3x7", "5x5", "8x8", "37x37", "1x400", "400x2"}) {
    const Output output = document(recognise(magick({"-size", size, "xc:black", "png:-"})));
    // Rebuilds the "400x2" form from the reported size, so swapped sides fail too.
    EXPECT_EQ(std::to_string(output.width) + "x" + std::to_string(output.height), size);
    EXPECT_TRUE(output.words.empty()) << size;
  }
}

// A JPEG's bytes with an EXIF block that holds only `orientation`.
std::string withExifOrientation(const std::string& jpeg, std::uint16_t orientation) {
  // The lengths are spelled out because the pieces contain zero bytes, at which a plain C string
  // would end. Header 8, count 2, entry 12 and closing offset 4 make 26 bytes. The value is stored
  // low byte first, as the header announces.
  const std::string tiff = std::string("II*\0\x08\0\0\0", 8) +       // little-endian, IFD at 8
                           std::string("\x01\0", 2) +                // one entry
                           std::string("\x12\x01\x03\0\x01\0\0\0", 8) +  // Orientation, SHORT, 1
                           std::string(1, char(orientation & 0xff)) + std::string(1, char(orientation >> 8)) +
                           std::string("\0\0", 2) + std::string("\0\0\0\0", 4);  // no next IFD
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  // A JPEG segment's length counts its own two bytes but not the marker: 6 + 26 + 2 = 34. Unlike
  // the TIFF values inside, it is written high byte first.
  const std::size_t length = payload.size() + 2;
  const std::string app1 = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xff) + payload;
  // The segment goes straight after the two-byte start marker that opens a JPEG. Input shorter
  // than two bytes makes substr throw.
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

TEST(ProgramRecognition, ExifOrientationSixIsReadUpright) {
  const std::string upright = textImage("Rotated Words", 300, 90, 20, 50, 18);
  // Stored turned a quarter to the left, 90 × 300; orientation 6 turns it back.
  const std::string stored =
      withExifOrientation(magick({"-", "-rotate", "-90", "-quality", "95", "jpg:-"}, upright), 6);
  const Output output = document(recognise(stored));
  // The reported size is that of the turned picture, not the 90 × 300 that is stored.
  EXPECT_EQ(output.width, 300);
  EXPECT_EQ(output.height, 90);
  ASSERT_EQ(texts(output), (std::vector<std::string>{"Rotated", "Words"}));
  // Measured on the upright PNG, so the boxes must be in upright coordinates too. The slack is a
  // pixel wider than for the PNG tests, as JPEG compression disturbs the edges of the letters.
  expectNear(unionOf(output.words), inkBox(upright), 3);
  expectInside(output);
}

TEST(ProgramRecognition, OtherOrientationsTurnOrKeepThePicture) {
  const std::string upright = textImage("Turned Text", 300, 90, 20, 50, 18);
  const Rect ink = inkBox(upright);
  // Orientation, the turn that stores the upright picture, the upright size.
  // libvips reads a tag outside 1 to 8 as 1: stored as it stands.
  const std::vector<std::tuple<std::uint16_t, std::string, int, int>> cases{
      {3, "180", 300, 90}, {8, "90", 300, 90}, {1, "0", 300, 90}, {9, "0", 300, 90}};
  for (const auto& [orientation, turn, width, height] : cases) {
    // The stored turn is the opposite of what the tag asks for: 8 calls for a quarter turn to the
    // left, so the picture is stored turned to the right. For 1 and 9 it is stored upright.
    const std::string stored = withExifOrientation(
        magick({"-", "-rotate", turn, "-quality", "95", "jpg:-"}, upright), orientation);
    const Output output = document(recognise(stored));
    EXPECT_EQ(output.width, width) << orientation;
    EXPECT_EQ(output.height, height) << orientation;
    ASSERT_EQ(texts(output), (std::vector<std::string>{"Turned", "Text"})) << orientation;
    expectNear(unionOf(output.words), ink, 3);
  }
}

TEST(ProgramRecognition, OnlyTheFirstFrameOfAnAnimation) {
  // Each pair of parentheses builds a picture of its own with a canvas and a text, and the two
  // become the frames of the GIF. The font settings before them apply to both.
  const std::string gif = magick({"-density", "72", "-font", "DejaVu-Sans", "-pointsize", "18",
                                  "-fill", "#1f1f1f", "(", "-size", "260x80", "xc:white",
                                  "-annotate", "+20+45", "First Frame", ")", "(", "-size",
                                  "260x80", "xc:white", "-annotate", "+20+45", "Second Picture",
                                  ")", "-set", "delay", "20", "-loop", "0", "gif:-"});
  const ProgramResult frames =
      runProgram(installedProgram("identify"), {.args = {"-format", "%n\n", "-"}, .input = gif});
  // Makes sure the GIF really holds two frames, or reading only the first would prove nothing. The
  // count is printed once per frame, so only the first two characters are compared.
  ASSERT_EQ(frames.out.substr(0, 2), "2\n");
  const Output output = document(recognise(gif));
  EXPECT_EQ(output.width, 260);
  // One frame's height: frames stacked into one tall picture would give 160.
  EXPECT_EQ(output.height, 80);
  EXPECT_EQ(texts(output), (std::vector<std::string>{"First", "Frame"}));
}

}  // namespace
}  // namespace tovek::recognition
