// The built tovek-record on a private X server, stopped and paused by signals
// at chosen and random moments: whatever happens, the file it leaves reads to
// its last whole packet and the exit status says what happened.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "mp4_probe.hpp"
#include "support/run_program.hpp"
#include "support/xvfb.hpp"
#include "take_output.hpp"

namespace tovek {
namespace {

using namespace std::chrono_literals;

std::string recordProgram() { return testing::builtProgram("tovek-record"); }

using Output = testing::TakeOutput;

// tovek-record running as a child, its standard error collected at the end.
class Recorder {
 public:
  Recorder(const testing::Xvfb& xvfb, std::vector<std::string> args,
           std::map<std::string, std::optional<std::string>> env = {}) {
    // emplace leaves an entry the caller already gave, so a test can pass its own DISPLAY, as the
    // ":999" case below does.
    env.emplace("DISPLAY", xvfb.display());
    // Unset: the recorder finds the helper beside itself in the build's bin/.
    env.emplace("TOVEK_ENCODED_CAPTURE", std::nullopt);
    child_ = testing::spawnWithPipes(recordProgram(), args, env);
  }
  // Covers a test that returned early from a failed ASSERT: the child is killed, then finish()
  // reaps it and closes its pipes. Once status_ is set the pid has been reaped and may belong to
  // another process, so it is not signalled.
  ~Recorder() {
    if (!status_) {
      ::kill(child_.pid, SIGKILL);
      finish();
    }
  }
  // Waits until the program takes SIGINT, SIGTERM and SIGUSR1 as its own.
  void waitForSignalHandling() {
    // A signal sent before the program has blocked it would take its default action and end the
    // program, so tests that send SIGINT, SIGTERM or SIGUSR1 call this first. The status file is
    // opened anew each round to get a fresh reading.
    for (int i = 0; i < 1000; ++i) {
      std::ifstream status("/proc/" + std::to_string(child_.pid) + "/status");
      for (std::string line; std::getline(status, line);) {
        // Signal n is bit n - 1 of this hexadecimal mask: SIGINT (2) gives 0x2, SIGUSR1 (10) gives
        // 0x200 and SIGTERM (15) gives 0x4000, together 0x4202. All three must be set.
        if (line.starts_with("SigBlk:") && (std::stoull(line.substr(7), nullptr, 16) & 0x4202) == 0x4202) return;
      }
      std::this_thread::sleep_for(2ms);
    }
    FAIL() << "tovek-record never blocked its signals";
  }
  void signal(int number) { ::kill(child_.pid, number); }
  // The capture helper tovek-record started.
  pid_t helperPid() const {
    // The kernel lists the children of the program's main thread here, and the first is taken.
    // With nothing to read, pid stays -1.
    std::ifstream children("/proc/" + std::to_string(child_.pid) + "/task/" + std::to_string(child_.pid) + "/children");
    pid_t pid = -1;
    children >> pid;
    return pid;
  }
  // Waits for the end, then collects standard error and the status. Only the first call does this
  // work; later ones return the stored status. Therefore err() is filled only after finish() has
  // run.
  int finish(std::chrono::seconds timeout = 40s) {
    if (status_) return *status_;
    ::close(child_.in);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int raw = 0;
    // Polls without blocking so that the deadline can be kept. A program that overstays fails the
    // test, is killed, and is still reaped.
    while (::waitpid(child_.pid, &raw, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "tovek-record did not end in time";
        ::kill(child_.pid, SIGKILL);
        ::waitpid(child_.pid, &raw, 0);
        break;
      }
      std::this_thread::sleep_for(5ms);
    }
    char buffer[4096];
    // The child has ended by now, so this reads what is left in the pipe up to its end.
    for (ssize_t n; (n = ::read(child_.err, buffer, sizeof buffer)) > 0;) err_.append(buffer, std::size_t(n));
    ::close(child_.out);
    ::close(child_.err);
    // A death by signal becomes a negative number, which no exit status can be: SIGKILL gives -9,
    // a plain exit with 4 gives 4.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
    return *status_;
  }
  const std::string& err() const { return err_; }

 private:
  testing::SpawnedChild child_;
  std::optional<int> status_;
  std::string err_;
};

void waitUntilExists(const Output& output) {
  // exists() also asks for a size above zero, so this waits for the first bytes written and not
  // merely for the file's creation. 2000 rounds of 5 ms make the 10 s.
  for (int i = 0; i < 2000 && !output.exists(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(output.exists()) << "no file after 10 s";
}

// The file reads to its last whole packet: no complaint from ffprobe or the
// decoder, packets tiling the timeline from 0 with a keyframe first, the
// duration where they end.
testing::Probe expectWholeFile(const std::string& path) {
  const auto probed = testing::probe(path);
  EXPECT_TRUE(probed.readable);
  EXPECT_EQ(probed.errors, "");
  // The durations come from the file's own fragments and the stamps from ffprobe, so two separate
  // readings have to agree. One duration per packet is expected.
  const auto durations = testing::fragmentDurations(testing::readFile(path));
  EXPECT_EQ(durations.size(), probed.packets.size());
  std::int64_t end = 0;
  // Bounded by both lists, because a failed EXPECT on their sizes does not end the function.
  for (std::size_t i = 0; i < probed.packets.size() && i < durations.size(); ++i) {
    // Each packet must start where the one before it ended. If packet 0 lasts 33333 us, packet 1
    // must be stamped 33333; a pause left in the file would show here as a gap.
    EXPECT_EQ(probed.packets[i].ptsUs, end) << "packet " << i;
    EXPECT_GE(durations[i], 1);
    end = probed.packets[i].ptsUs + durations[i];
  }
  if (!probed.packets.empty()) {
    EXPECT_TRUE(probed.packets.front().keyframe);
    EXPECT_NEAR(probed.durationSeconds, static_cast<double>(end) / 1e6, 1e-6);
  }
  if (probed.packets.empty()) return probed;  // the decoder has nothing to say of no video
  const auto decoded = testing::decodeAll(path);
  EXPECT_EQ(decoded.messages, "");
  // A packet that ffprobe lists but the decoder cannot turn into a picture shows as a missing
  // frame.
  EXPECT_EQ(decoded.frames, static_cast<std::int64_t>(probed.packets.size()));
  return probed;
}

TEST(TovekRecord, RecordsTheDisplayForTheDurationAsked) {
  testing::Xvfb xvfb(640, 360);
  Output output;
  Recorder recorder(xvfb, {"--duration", "2", output.path});
  ASSERT_EQ(recorder.finish(), 0) << recorder.err();
  EXPECT_EQ(recorder.err(), "") << "nothing on standard error outside a terminal";
  const auto probed = expectWholeFile(output.path);
  // Two seconds at the default 30 frames a second make about 60 packets; 40 leaves room for a slow
  // machine.
  EXPECT_GT(probed.packets.size(), 40u);
  // Exact, unlike the packet count: the last packet has to end at the duration asked for, however
  // many frames came.
  EXPECT_DOUBLE_EQ(probed.durationSeconds, 2.0);
  const auto size = testing::runProgram(testing::installedProgram("ffprobe"),
                                        {.args = {"-v", "error", "-show_entries", "stream=width,height", "-of",
                                                  "csv=p=0", output.path}});
  EXPECT_EQ(size.out, "640,360\n") << "the display's own size";
}

TEST(TovekRecord, PausesAndResumesOnSigusr1WithoutAGap) {
  testing::Xvfb xvfb(640, 360);
  Output output;
  Recorder recorder(xvfb, {"--size", "320x180", output.path});
  // Signals must be blocked before SIGUSR1 is sent, and the file must have bytes before the sleeps
  // start to count, or start-up time would eat into the first stretch.
  recorder.waitForSignalHandling();
  waitUntilExists(output);
  std::this_thread::sleep_for(600ms);
  recorder.signal(SIGUSR1);
  std::this_thread::sleep_for(800ms);
  recorder.signal(SIGUSR1);
  std::this_thread::sleep_for(600ms);
  recorder.signal(SIGINT);
  ASSERT_EQ(recorder.finish(), 0) << recorder.err();
  const auto probed = expectWholeFile(output.path);
  // About 1.2 s of video in 2 s of wall time: the pause is cut out.
  EXPECT_GT(probed.durationSeconds, 0.9);
  // With the 0.8 s pause left in, the file would last about 2.0 s and fail this bound.
  EXPECT_LT(probed.durationSeconds, 1.7);
}

enum class Moment { BeforeReady, JustAfterGo, WhilePaused, MidTake };

TEST(TovekRecord, InterruptedAtAnyMomentLeavesAFileThatReads) {
  // Seeded afresh on each run, so repeated runs try different moments.
  std::mt19937 random(std::random_device{}());
  const struct {
    const char* what;
    Moment moment;
    int signal;
    int status;
  } cases[] = {
      {"SIGINT before ready", Moment::BeforeReady, SIGINT, 4},
      {"SIGINT just after go", Moment::JustAfterGo, SIGINT, 0},
      {"SIGINT while paused", Moment::WhilePaused, SIGINT, 0},
      {"SIGINT mid-take", Moment::MidTake, SIGINT, 0},
      {"SIGTERM mid-take", Moment::MidTake, SIGTERM, 0},
  };
  testing::Xvfb xvfb(640, 360);
  for (const auto& interruption : cases) {
    SCOPED_TRACE(interruption.what);
    Output output;
    Recorder recorder(xvfb, {"--size", "320x180", output.path});
    recorder.waitForSignalHandling();
    // BeforeReady skips this wait, so its signal arrives as soon as the program has blocked it.
    // JustAfterGo goes on from here with no further sleep.
    if (interruption.moment != Moment::BeforeReady) waitUntilExists(output);
    if (interruption.moment == Moment::WhilePaused) {
      std::this_thread::sleep_for(300ms);
      recorder.signal(SIGUSR1);
      // From 0 ms up, so the stop may come right behind the SIGUSR1 that pauses.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 400)(random)));
    }
    if (interruption.moment == Moment::MidTake) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(200, 1500)(random)));
    }
    recorder.signal(interruption.signal);
    // An EXPECT, so that the remaining cases still run after one fails.
    EXPECT_EQ(recorder.finish(), interruption.status) << recorder.err();
    // Checked for status 4 too: a take interrupted before it began still leaves a readable file,
    // with no packets in it.
    const auto probed = expectWholeFile(output.path);
    if (interruption.status == 4) {
      EXPECT_TRUE(probed.packets.empty());
      EXPECT_NE(recorder.err().find("interrupted before recording began"), std::string::npos) << recorder.err();
    }
  }
}

TEST(TovekRecord, InterruptedAtRandomMomentsSaysWhatHappened) {
  std::mt19937 random(std::random_device{}());
  testing::Xvfb xvfb(640, 360);
  for (int run = 0; run < 4; ++run) {
    const int delayMs = std::uniform_int_distribution(0, 1500)(random);
    // Puts the random delay into a failure's message, so the same moment can be tried again.
    SCOPED_TRACE("SIGINT " + std::to_string(delayMs) + " ms after start");
    Output output;
    Recorder recorder(xvfb, {"--size", "320x180", output.path});
    recorder.waitForSignalHandling();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    recorder.signal(SIGINT);
    const int status = recorder.finish();
    // How long start-up takes varies, so the same delay may fall before or after recording begins
    // and both endings are right. Status 4 must then go with a file without packets.
    ASSERT_TRUE(status == 0 || status == 4) << status << ": " << recorder.err();
    const auto probed = expectWholeFile(output.path);
    if (status == 4) {
      EXPECT_TRUE(probed.packets.empty());
    }
  }
}

TEST(TovekRecord, SaysWhyTheHelperRefused) {
  testing::Xvfb xvfb(640, 360);
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    std::string message;
  } cases[] = {
      {{"--size", "642x362"}, {}, "the capture helper refused: Dimensions must preserve display aspect and cannot upscale"},
      {{"--fps", "0"}, {}, "the capture helper refused: Usage: --encoded-capture-v1"},
      {{"--bitrate", "5"}, {}, "the capture helper refused: Usage: --encoded-capture-v1"},
      {{"--display", "7"}, {}, "no display 7: this X server has 1"},
      {{"--window", "12345"}, {}, "no window 12345"},
      {{"--size", "320x180"}, {{"DISPLAY", ":999"}},
       "the capture helper refused: Screen Recording permission unavailable; no permission requested"},
  };
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.message);
    Output output;
    auto args = refusal.args;
    args.push_back(output.path);
    auto env = refusal.env;
    Recorder recorder(xvfb, args, env);
    EXPECT_EQ(recorder.finish(), 3);
    // rfind at position 0 tests for a prefix, so a message may go on after the part given in the
    // table.
    EXPECT_EQ(recorder.err().rfind("tovek-record: " + refusal.message, 0), 0u) << recorder.err();
    // A refusal leaves no file behind, unlike an interruption before recording began.
    EXPECT_FALSE(output.exists());
  }
}

TEST(TovekRecord, WithoutASoundServerRecordsTheVideoAndSaysSo) {
  testing::Xvfb xvfb(640, 360);
  Output output;
  Recorder recorder(xvfb, {"--duration", "1", "--size", "320x180", "--audio", "both", output.path},
                    {{"XDG_RUNTIME_DIR", output.dir}, {"PIPEWIRE_REMOTE", std::nullopt}});
  // Missing sound is reported but does not count as a failure.
  EXPECT_EQ(recorder.finish(), 0);
  EXPECT_EQ(recorder.err(), "tovek-record: no PipeWire server to record sound from; recording without sound\n");
  const auto probed = expectWholeFile(output.path);
  EXPECT_NEAR(probed.durationSeconds, 1.0, 0.01);
}

TEST(TovekRecord, SaysWhenTheHelperDiesAndKeepsTheVideo) {
  testing::Xvfb xvfb(640, 360);
  Output output;
  Recorder recorder(xvfb, {"--size", "320x180", output.path});
  waitUntilExists(output);
  std::this_thread::sleep_for(800ms);
  // helperPid gives -1 when no child is listed, and kill with -1 reaches every process the user
  // may signal, so the test stops here in that case.
  ASSERT_GT(recorder.helperPid(), 0);
  ::kill(recorder.helperPid(), SIGKILL);
  // The same status as when the helper refuses; the message tells the two apart, and here the
  // packets already written stay in the file.
  EXPECT_EQ(recorder.finish(), 3);
  EXPECT_NE(recorder.err().find("tovek-record: the capture helper died (killed by signal 9"), std::string::npos)
      << recorder.err();
  EXPECT_FALSE(expectWholeFile(output.path).packets.empty());
}

TEST(TovekRecord, InATerminalTheSpaceBarPausesAndCtrlCStops) {
  testing::Xvfb xvfb(640, 360);
  Output output;
  // script gives the program a terminal of its own; its keys are written here.
  const auto terminal = testing::spawnWithPipes(
      testing::installedProgram("script"),
      {"-qfec", "exec " + recordProgram() + " --size 320x180 " + output.path, "/dev/null"},
      {{"DISPLAY", xvfb.display()}, {"TOVEK_ENCODED_CAPTURE", std::nullopt}});
  waitUntilExists(output);
  const auto type = [&](const char* keys) { ASSERT_EQ(::write(terminal.in, keys, 1), 1); };
  std::this_thread::sleep_for(600ms);
  type(" ");
  std::this_thread::sleep_for(900ms);
  type(" ");
  std::this_thread::sleep_for(600ms);
  // The byte a terminal sends for Ctrl-C.
  type("\x03");
  std::string shown;
  char buffer[4096];
  // Reads until script closes its output, and only then waits for it. Waiting first could hang
  // both sides if the pipe filled up.
  for (ssize_t n; (n = ::read(terminal.out, buffer, sizeof buffer)) > 0;) shown.append(buffer, std::size_t(n));
  int raw = 0;
  ::waitpid(terminal.pid, &raw, 0);
  for (int fd : {terminal.in, terminal.out, terminal.err}) ::close(fd);
  EXPECT_EQ(WEXITSTATUS(raw), 0) << shown;
  EXPECT_NE(shown.find("space pauses, Ctrl-C stops"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  recording  "), std::string::npos) << shown;
  EXPECT_NE(shown.find("  paused "), std::string::npos) << shown;
  EXPECT_NE(shown.find("Wrote " + output.path), std::string::npos) << shown;
  const auto probed = expectWholeFile(output.path);
  // The two recorded stretches make about 1.2 s; with the 0.9 s pause they would make 2.1 s.
  EXPECT_LT(probed.durationSeconds, 1.7) << "the pause is cut out";
}

TEST(TovekRecord, KilledOutrightLeavesAFileThatReads) {
  testing::Xvfb xvfb(640, 360);
  Output output;
  Recorder recorder(xvfb, {"--size", "320x180", output.path});
  // No wait for signal handling is needed here, since SIGKILL can be neither blocked nor caught.
  waitUntilExists(output);
  std::mt19937 random(std::random_device{}());
  std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(300, 1200)(random)));
  recorder.signal(SIGKILL);
  // finish() gives a death by signal as a negative number, so this also proves that the program
  // did not end by itself first.
  EXPECT_EQ(recorder.finish(), -SIGKILL);
  EXPECT_FALSE(expectWholeFile(output.path).packets.empty()) << "every packet is on disk when it has been written";
}

TEST(TovekRecord, AnswersHelpAndRefusesBadCommandLines) {
  const auto help = testing::runProgram(recordProgram(), {.args = {"--help"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tovek-record [--display N | --window ID]", 0), 0u) << help.out;
  const auto bad = testing::runProgram(recordProgram(), {.args = {"--loud", "x.mp4"}});
  // Status 2 is for a command line that cannot be read, kept apart from 3, which a refused capture
  // gives.
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "tovek-record: unknown or incomplete option: --loud\nTry 'tovek-record --help'.\n");
  const auto nowhere = testing::runProgram(recordProgram(), {.args = {"/nonexistent/dir/x.mp4"}});
  // The folder does not exist, so the output cannot be created, and that has a status of its own.
  EXPECT_EQ(nowhere.status, 5);
}

}  // namespace
}  // namespace tovek
