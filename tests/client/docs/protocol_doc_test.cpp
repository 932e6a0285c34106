// docs/protocol.md against the helpers themselves: every example block in the
// document is compared with what a live run on a private X server writes,
// exactly where the text is fixed and field by field where it carries times.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "support/run_program.hpp"
#include "support/xvfb.hpp"
#include "tovek/client.hpp"

namespace tovek::client {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The blocks that follow an "<!-- example: NAME -->" line, without their
// last line feed.
std::map<std::string, std::string> documentExamples() {
  std::ifstream in(std::string(TOVEK_SOURCE_DIR) + "/docs/protocol.md");
  std::map<std::string, std::string> examples;
  const std::regex marker(R"(<!-- example: ([a-z-]+) -->)");
  std::string line, name;
  std::smatch match;
  bool inside = false;
  // A small state machine: a marker sets the name, the next line that starts with a fence opens
  // the block, and a bare fence closes it. Fenced blocks without a marker are passed over because
  // no name is pending.
  while (std::getline(in, line)) {
    if (std::regex_match(line, match, marker)) {
      name = match[1];
    } else if (!name.empty() && !inside && line.starts_with("```")) {
      inside = true;
      examples[name].clear();
    } else if (inside && line == "```") {
      inside = false;
      // Each stored line got a line feed, so the last one is taken off again; tests that compare
      // whole output add it back.
      examples[name].pop_back();
      // Forgetting the name keeps the next unmarked block from being taken for this example.
      name.clear();
    } else if (inside) {
      examples[name] += line + "\n";
    }
  }
  return examples;
}

const std::map<std::string, std::string>& examples() {
  // The document is read once, on first use, and shared by the tests in this process.
  static const auto found = documentExamples();
  return found;
}

std::string example(const std::string& name) {
  const auto it = examples().find(name);
  if (it == examples().end()) {
    // A missing example fails the test without stopping it, so the caller goes on with an empty
    // string.
    ADD_FAILURE() << "docs/protocol.md has no example " << name;
    return {};
  }
  return it->second;
}

// The line with every number written as N: for lines that carry times.
std::string numbersMasked(const std::string& line) { return std::regex_replace(line, std::regex("[0-9]+"), "N"); }

// The same keys with values of the same JSON types, nested objects alike;
// values named in `fixed` equal too.
void expectSameShape(const json& documented, const json& live, const std::vector<std::string>& fixed,
                     const std::string& where) {
  // The type check tells integers from floating-point numbers, so 1 does not match 1.5. A failed
  // ASSERT leaves only this call; the caller carries on.
  ASSERT_EQ(documented.type(), live.type()) << where << ": " << documented << " against " << live;
  // Arrays stop here: their elements are not compared, which is why the recognition test walks its
  // words itself.
  if (!documented.is_object()) return;
  std::vector<std::string> documentedKeys, liveKeys;
  for (const auto& item : documented.items()) documentedKeys.push_back(item.key());
  for (const auto& item : live.items()) liveKeys.push_back(item.key());
  // Has to hold before the loop below, since looking up an absent key in a const json object is
  // undefined.
  ASSERT_EQ(documentedKeys, liveKeys) << where << ": " << live;
  for (const auto& key : documentedKeys) {
    expectSameShape(documented[key], live[key], fixed, where + "." + key);
    // Names are matched without their path, so a fixed name applies at every depth of nesting. A
    // fixed object, such as "content", is compared whole.
    if (std::find(fixed.begin(), fixed.end(), key) != fixed.end()) {
      EXPECT_EQ(documented[key], live[key]) << where << "." << key;
    }
  }
}

// A transport header as documented: compact, keys sorted, and shaped like
// the live one.
void expectMessage(const std::string& name, const Frame& live, const std::vector<std::string>& fixed) {
  SCOPED_TRACE("example " + name + ", live " + live.header.dump());
  const std::string text = example(name);
  const json documented = json::parse(text);
  // Parsing and dumping again sorts the keys and drops the spaces, so equality shows that the
  // documented text already has that form.
  EXPECT_EQ(documented.dump(), text) << "written compactly with sorted keys, as the helper writes";
  expectSameShape(documented, live.header, fixed, name);
}

// The target goes before the four fixed values and the extras after them: {"1"} gives
// "--encoded-capture-v1 1 320 180 30 1000000".
std::vector<std::string> captureArgs(std::vector<std::string> target, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--encoded-capture-v1"};
  args.insert(args.end(), target.begin(), target.end());
  args.insert(args.end(), {"320", "180", "30", "1000000"});
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

HelperOptions capture(const testing::Xvfb& xvfb, std::vector<std::string> args, bool diagnostics = false) {
  HelperOptions options{.program = testing::builtProgram("tovek-encoded-capture"), .args = std::move(args),
                        .environment = {{"DISPLAY", xvfb.display()}}};
  // Needed by the tests that look for single diagnostic lines. The fatal-report test leaves it off
  // because it compares the whole of standard error.
  if (diagnostics) options.environment["TOVEK_ENCODED_CAPTURE_LOG"] = "1";
  return options;
}

// Collects frames until the stream ends. The 30 s deadline is renewed for each frame, so it limits
// silence rather than the length of the run.
std::vector<Frame> readAll(HelperProcess& helper) {
  std::vector<Frame> frames;
  while (auto frame = helper.next(std::chrono::steady_clock::now() + 30s)) frames.push_back(std::move(*frame));
  return frames;
}

// Points into `frames`, so the vector must outlive the result and stay unchanged. An absent kind
// adds a failure and gives null, which callers test before using it.
const Frame* first(const std::vector<Frame>& frames, const std::string& kind) {
  for (const auto& frame : frames) {
    if (frame.kind() == kind) return &frame;
  }
  ADD_FAILURE() << "no \"" << kind << "\" in the run";
  return nullptr;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) found.push_back(line);
  return found;
}

TEST(ProtocolDocument, CommandLineAnswersAreTheDocumentedOnes) {
  const std::string program = testing::builtProgram("tovek-encoded-capture");
  const auto version = testing::runProgram(program, {.args = {"--version"}});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, example("version") + "\n");
  const struct {
    std::vector<std::string> args;
    const char* example;
  } refusals[] = {{{}, "usage-display"}, {{"--encoded-capture-v1", "--window"}, "usage-window"}};
  for (const auto& refusal : refusals) {
    const auto run = testing::runProgram(program, {.args = refusal.args});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, example(refusal.example) + "\n");
  }
}

TEST(ProtocolDocument, DisplayTakeMessagesAreTheDocumentedOnes) {
  testing::Xvfb xvfb(640, 360);
  HelperProcess helper(capture(xvfb, captureArgs({"1"}, {"--test-allow-unmatched-parent"}), true));
  const auto ready = helper.next(std::chrono::steady_clock::now() + 20s);
  ASSERT_TRUE(ready);
  // Compared as exact text, since this message carries no times.
  EXPECT_EQ(ready->header.dump(), example("ready"));
  ASSERT_TRUE(helper.sendNow("go"));
  std::this_thread::sleep_for(1s);
  // One second of video has been allowed to pass, so a stop stamped half a second back arrives
  // late and brings out the clamp line checked below.
  ASSERT_TRUE(helper.send("stop", rawClockUs() - 500'000));  // inside video already sent
  const auto frames = readAll(helper);
  ASSERT_TRUE(helper.wait().succeeded()) << helper.errorText();

  if (const Frame* config = first(frames, "config")) {
    expectMessage("config", *config, {"codec", "cursorPixels", "height", "kind", "version", "width"});
  }
  // durationUs is not in the fixed list, so only its type is compared, while the first packet's
  // ptsUs must equal the documented one.
  if (const Frame* packet = first(frames, "packet")) expectMessage("packet", *packet, {"keyframe", "kind", "ptsUs"});
  expectMessage("end", frames.back(), {"kind"});

  // Each keeps the last matching line. The clamp line holds a measured time and is compared with
  // its numbers masked; the sample line must match exactly.
  std::string clamp, sample;
  for (const auto& line : lines(helper.errorText())) {
    if (line.find("late command clamped") != std::string::npos) clamp = line;
    if (line.find("sample status=0") != std::string::npos) sample = line;
  }
  EXPECT_EQ(numbersMasked(clamp), numbersMasked(example("stderr-clamp")));
  EXPECT_EQ(sample, example("stderr-sample"));
}

TEST(ProtocolDocument, WindowTakeMessagesAreTheDocumentedOnes) {
  testing::Xvfb xvfb(640, 360);
  const auto window = testing::spawnWithPipes(testing::installedProgram("xmessage"),
                                              {"-geometry", "200x120+20+30", "-title", "tovek-doc-window", "a window"},
                                              {{"DISPLAY", xvfb.display()}});
  // --sync makes xdotool wait until the window exists, so the helper is not started on a window
  // that has yet to appear.
  const auto found = xvfb.client("xdotool", {"search", "--sync", "--name", "tovek-doc-window"});
  ASSERT_EQ(found.status, 0) << found.err;
  const std::string id = lines(found.out).at(0);

  HelperProcess helper(capture(xvfb, captureArgs({"--window", id}), true));
  ASSERT_NO_THROW(helper.waitReady(std::chrono::steady_clock::now() + 20s));
  ASSERT_TRUE(helper.sendNow("go"));
  std::this_thread::sleep_for(800ms);
  ::kill(window.pid, SIGTERM);
  // No stop is sent: ending xmessage closes its window, and that alone has to end the take.
  const auto frames = readAll(helper);
  EXPECT_TRUE(helper.wait().succeeded()) << helper.errorText();
  // The spawned process's pipe ends are closed here and the process is then reaped, so neither
  // outlives the test.
  for (int fd : {window.in, window.out, window.err}) ::close(fd);
  ::waitpid(window.pid, nullptr, 0);

  if (const Frame* geometry = first(frames, "geometry")) expectMessage("geometry", *geometry, {"kind", "content"});
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().kind(), "end");
  std::string closed, geometryLine;
  for (const auto& line : lines(helper.errorText())) {
    if (line.find("window closed") != std::string::npos) closed = line;
    // Keeps the first geometry line, whereas `closed` keeps the last match.
    if (line.find("geometry at=") != std::string::npos && geometryLine.empty()) geometryLine = line;
  }
  EXPECT_EQ(numbersMasked(closed), numbersMasked(example("stderr-window-closed")));
  // Masking hides the number, so this second check ties the reported time to endUs in the end
  // message.
  EXPECT_EQ(closed, "encoded-capture: window closed, take ended at " +
                        std::to_string(frames.back().header["endUs"].get<std::int64_t>()) + " us");
  EXPECT_EQ(numbersMasked(geometryLine), numbersMasked(example("stderr-geometry")));
}

TEST(ProtocolDocument, FatalReportsAreTheDocumentedOnes) {
  testing::Xvfb xvfb(640, 360);
  const struct {
    const char* example;
    const char* word;
    // Added to the current time for the command's stamp. A go 20 s in the past is refused as
    // invalid; a stop without any go ends the run with no video.
    std::int64_t offsetUs;
  } runs[] = {{"stderr-invalid-command", "go", -20'000'000}, {"stderr-no-video", "stop", 0}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.example);
    HelperProcess helper(capture(xvfb, captureArgs({"1"}, {"--test-allow-unmatched-parent"})));
    helper.waitReady(std::chrono::steady_clock::now() + 20s);
    helper.send(run.word, rawClockUs() + run.offsetUs);
    // The frames are not looked at; reading to the end lets the helper finish before its exit code
    // and error text are checked.
    readAll(helper);
    EXPECT_EQ(helper.wait().code, 1);
    EXPECT_EQ(helper.errorText(), example(run.example) + "\n");
  }
}

TEST(ProtocolDocument, RecognitionAnswersAreTheDocumentedOnes) {
  const std::string program = testing::builtProgram("tovek-text-recognition");
  const auto version = testing::runProgram(program, {.args = {"--version"}});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, example("recognition-version") + "\n");
  const auto usage = testing::runProgram(program, {.args = {}});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.err, example("recognition-usage") + "\n");
  const auto garbage = testing::runProgram(program, {.args = {"--stdin"}, .input = "not an image"});
  EXPECT_EQ(garbage.status, 1);
  EXPECT_EQ(garbage.err, example("recognition-cannot-decode") + "\n");

  // mkstemps fills in the X's in place, and 4 is the length of ".png". The descriptor is closed at
  // once because convert writes to the file by name.
  std::string pattern = testing::scratchPattern("tovek-doc-XXXXXX.png");
  ::close(::mkstemps(pattern.data(), 4));
  const auto drawn = testing::runProgram(testing::installedProgram("convert"),
                                         {.args = {"-size", "360x40", "xc:white", "-font", "DejaVu-Sans", "-pointsize",
                                                   "16", "-fill", "black", "-annotate", "+12+26", "Save changes",
                                                   pattern}});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  std::ifstream image(pattern, std::ios::binary);
  // The image is read into memory so that it can go to the program's standard input and the
  // scratch file can be removed before the checks.
  const std::string bytes{std::istreambuf_iterator<char>(image), std::istreambuf_iterator<char>()};
  std::remove(pattern.c_str());
  const auto read = testing::runProgram(program, {.args = {"--stdin"}, .input = bytes, .timeoutSeconds = 120});
  ASSERT_EQ(read.status, 0) << read.err;
  ASSERT_TRUE(read.out.ends_with("\n"));
  const json live = json::parse(read.out);
  const json documented = json::parse(example("recognition-output"));
  // Member order is not part of this format: compare as sorted objects.
  expectSameShape(documented, live, {"version", "width", "height"}, "document");
  // Equal counts must be certain before the loop indexes both arrays. In each word the text and
  // line have to match, while its other members are compared by shape.
  ASSERT_EQ(live["words"].size(), documented["words"].size()) << live;
  for (std::size_t i = 0; i < live["words"].size(); ++i) {
    expectSameShape(documented["words"][i], live["words"][i], {"text", "line"}, "word " + std::to_string(i));
  }
}

}  // namespace
}  // namespace tovek::client
