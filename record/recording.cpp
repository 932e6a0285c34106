/*
 * Runs one take from the helper's start to the exit status. The calling thread loops in run,
 * turning signals, keys and time limits into commands for the helper, while a second thread reads
 * the helper's frames and feeds the file. The reader tells the loop about "ready" and about its
 * own end by single bytes through a pipe, so one poll can wait for everything. The two also share
 * atomic progress numbers and error texts, which are read after the join. Once the reader has
 * ended, outcome chooses the message and exit status.
 */
#include "recording.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include "sound_track.hpp"
#include "timeline.hpp"
#include "tovek/client.hpp"

namespace tovek::record {

namespace {

using namespace std::chrono_literals;
using client::rawClockUs;

// The messages in run spell out 30 s and 15 s, so they have to change along with these two values.
constexpr auto kReadyWait = 30s;
constexpr auto kEndWait = 15s;
// Serves both as the shortest time between two redraws and as the longest poll wait, which gives
// about four redraws a second.
constexpr std::int64_t kProgressEveryUs = 250'000;
// The portal backend's refusal when no restore token is stored (on X11 the
// helper says the same when it cannot reach the X server).
constexpr const char* kNoPermission = "Screen Recording permission unavailable";

// 83,500,000 µs is one whole minute with 23,500,000 µs left, so it gives "1:23.5". The zero
// padding keeps two digits before the point: five seconds give "0:05.0".
std::string seconds(std::int64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%04.1f", static_cast<long long>(us / 60'000'000),
                static_cast<double>(us % 60'000'000) / 1e6);
  return text;
}

std::string megabytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

class Recording {
 public:
  // Members are initialised in the order of their declaration, so sound_ must stay declared before
  // recorder_, which asks it for its track. The request is kept by reference and must outlive this
  // object.
  Recording(const RecordingRequest& request, Console& console, SignalInbox& signals)
      : request_(request),
        console_(console),
        signals_(signals),
        helper_(client::HelperOptions{
            .program = request.helper,
            .args = request.helperArgs,
            .onErrorLine =
                [&console](const std::string& line) {
                  // Fatal reports are told once, at the end, in plain words.
                  if (!client::fatalReportMessage(line)) console.line(line);
                },
        }),
        sound_(SoundTrack::start(request.sound,
                                 [&console](const std::string& line) { console.line("tovek-record: " + line); })),
        recorder_(request.output, sound_ ? std::optional(sound_->track()) : std::nullopt) {
    if (::pipe2(events_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    // Started in the body, when the pipe and all members the reader uses exist.
    reader_ = std::thread([this] { readFrames(); });
  }

  ~Recording() {
    // The reader is still joinable only if run was left by an exception. The helper is killed so
    // that the reader does not go on waiting for it, and the pipe is closed after the join because
    // the reader still writes its last byte to it.
    if (reader_.joinable()) {
      helper_.signal(SIGKILL);
      reader_.join();
    }
    ::close(events_[0]);
    ::close(events_[1]);
  }

  int run();

 private:
  // A normal take passes through these in order. Done follows from any phase as soon as the reader
  // has ended, for instance when the helper dies while waiting.
  enum class Phase { Waiting, Recording, Stopping, Done };

  void readFrames();
  void notify(char event) { (void)!::write(events_[1], &event, 1); }
  void handleEvent(char event);
  void interrupt(std::int64_t atUs);
  void togglePause(std::int64_t atUs);
  void stop(std::int64_t atUs);
  // Ends the wait with `exit`; the helper is killed when `kill` is set.
  void giveUp(const std::string& why, Exit exit, bool kill);
  int pollTimeoutMs(std::int64_t nowUs) const;
  void showProgress(std::int64_t nowUs);
  int outcome();

  const RecordingRequest& request_;
  Console& console_;
  SignalInbox& signals_;
  client::HelperProcess helper_;
  std::unique_ptr<SoundTrack> sound_;  // nothing when no sound is recorded
  client::TakeRecorder recorder_;  // the reader thread's alone until it is joined
  std::thread reader_;
  int events_[2] = {-1, -1};

  Phase phase_ = Phase::Waiting;
  Timeline timeline_;
  std::int64_t startedUs_ = rawClockUs();
  std::int64_t stoppingSinceUs_ = 0;
  bool interruptedBeforeReady_ = false;
  // Set once, by the first reason to give up; the loop still runs on until the reader reports its
  // end.
  std::optional<Exit> gaveUp_;
  std::string giveUpReason_;
  std::int64_t lastProgressUs_ = 0;

  // Written by the reader after each frame it hands to recorder_ and read by the progress line,
  // hence atomic.
  std::atomic<std::int64_t> videoEndUs_{0};
  std::atomic<std::int64_t> fileBytes_{0};
  std::string streamError_;  // set by the reader before its last event
  std::string writeError_;
};

void Recording::readFrames() {
  try {
    while (auto frame = helper_.next()) {
      // "ready" is not passed to the recorder; the main loop answers it with "go", since the start
      // time has to be shared with the timeline and the sound.
      if (frame->kind() == "ready") {
        notify('r');
        continue;
      }
      // The sound ends where the video does, before the file is finished.
      if (sound_ && frame->kind() == "end") sound_->finish(frame->header.at("endUs").get<std::int64_t>(), recorder_);
      recorder_.handle(*frame);
      videoEndUs_ = recorder_.videoEndUs();
      fileBytes_ = recorder_.fileBytes();
    }
  } catch (const client::ProtocolError& error) {
    streamError_ = error.what();
  } catch (const std::exception& error) {
    writeError_ = error.what();
  }
  // Reached after an error too, so that a broken take is still closed with the video it has. An
  // error from here does not replace an earlier one, which is more likely the cause.
  try {
    if (sound_) sound_->finish(recorder_.videoEndUs(), recorder_);
    recorder_.close();
  } catch (const std::exception& error) {
    if (writeError_.empty()) writeError_ = error.what();
  }
  // Has to come last: the loop ends on it and then joins this thread and reads the error texts.
  notify('d');
}

void Recording::handleEvent(char event) {
  if (event == 'd') {
    phase_ = Phase::Done;
    return;
  }
  // "ready": recording begins now, or ends at once when it was interrupted.
  const std::int64_t now = rawClockUs();
  // If the helper can no longer be told, the phase stays Waiting and the reader's 'd' ends the
  // loop. The same time goes to helper, timeline and sound, so all three count from one zero.
  if (!helper_.send("go", now)) return;
  timeline_.go(now);
  if (sound_) sound_->go(now);
  phase_ = Phase::Recording;
  if (interruptedBeforeReady_) stop(now);
}

// A first interrupt asks for an orderly end, a second one gives up. While waiting, the first is
// just remembered: handleEvent then sends "go" and "stop" with the same time once the helper is
// ready, so the helper still finishes its take in the normal way.
void Recording::interrupt(std::int64_t atUs) {
  switch (phase_) {
    case Phase::Waiting:
      if (interruptedBeforeReady_) {
        giveUp("interrupted twice before the helper was ready", kGaveUp, false);
        helper_.closeInput();
      }
      interruptedBeforeReady_ = true;
      break;
    case Phase::Recording: stop(atUs); break;
    case Phase::Stopping:
      giveUp("interrupted twice while the take was being finished", kGaveUp, true);
      break;
    case Phase::Done: break;
  }
}

// Timeline and sound change only after the helper has been sent the command, with the same time,
// so a failed send does not make them disagree about the pause. Outside Recording the request is
// dropped.
void Recording::togglePause(std::int64_t atUs) {
  if (phase_ != Phase::Recording) return;
  if (timeline_.paused()) {
    if (!helper_.send("resume", atUs)) return;
    timeline_.resume(atUs);
    if (sound_) sound_->resume(atUs);
  } else if (helper_.send("pause", atUs)) {
    timeline_.pause(atUs);
    if (sound_) sound_->pause(atUs);
  }
}

// Called only in the Recording phase. The result of send is not needed: if the helper is gone, the
// reader's end closes the loop.
void Recording::stop(std::int64_t atUs) {
  helper_.send("stop", atUs);
  if (sound_) sound_->stop(atUs);
  phase_ = Phase::Stopping;
  // Read afresh because atUs may lie in the past when the duration limit ends the take; the 15 s
  // count from the actual request.
  stoppingSinceUs_ = rawClockUs();
}

void Recording::giveUp(const std::string& why, Exit exit, bool kill) {
  // run calls this again on each pass once a limit is exceeded, so the first reason and status are
  // kept.
  if (gaveUp_) return;
  gaveUp_ = exit;
  giveUpReason_ = why;
  if (kill) helper_.signal(SIGKILL);
}

int Recording::pollTimeoutMs(std::int64_t nowUs) const {
  std::int64_t waitUs = kProgressEveryUs;
  if (phase_ == Phase::Recording && request_.durationSeconds) {
    // Without a host time for the limit, the wait stays at 250 ms. Otherwise it shrinks to what
    // remains until the take is due to stop.
    if (auto due = timeline_.hostUsAt(std::llround(*request_.durationSeconds * 1e6))) waitUs = std::min(waitUs, *due - nowUs);
  }
  // Rounded up, so that poll does not wake just short of the due time and spin: 1 µs gives 1 ms,
  // and 250,000 µs give 250 ms. A due time already past gives 0, since a negative timeout would
  // make poll wait without end.
  return static_cast<int>(std::max<std::int64_t>(0, (waitUs + 999) / 1000));
}

void Recording::showProgress(std::int64_t nowUs) {
  if (!console_.showsProgress() || nowUs - lastProgressUs_ < kProgressEveryUs) return;
  lastProgressUs_ = nowUs;
  std::string text;
  if (phase_ == Phase::Waiting) {
    text = "waiting for the first picture...";
  } else {
    const std::int64_t video = videoEndUs_;
    const std::int64_t bytes = fileBytes_;
    char rate[32];
    // Bits per microsecond equal megabits per second: 1,250,000 bytes over 5,000,000 µs are
    // 10,000,000 / 5,000,000 = 2.00 Mb/s. Before the first video there is nothing to divide by, so
    // 0 is shown.
    std::snprintf(rate, sizeof rate, "%.2f Mb/s", video > 0 ? static_cast<double>(bytes) * 8 / static_cast<double>(video) : 0.0);
    text = seconds(timeline_.streamUs(nowUs)) + "  " +
           (phase_ == Phase::Stopping ? "stopping" : timeline_.paused() ? "paused   " : "recording") + "  " +
           megabytes(bytes) + "  " + rate;
  }
  console_.progress(text);
}

int Recording::run() {
  if (console_.showsProgress()) {
    console_.line("Recording " + request_.target + " to " + request_.output +
                  (console_.hasKeys() ? "; space pauses, Ctrl-C stops" : "; Ctrl-C stops"));
  }
  while (phase_ != Phase::Done) {
    const std::int64_t now = rawClockUs();
    if (phase_ == Phase::Recording && request_.durationSeconds) {
      // Stops at the due time rather than at now, so a late wake-up does not lengthen the take.
      if (auto due = timeline_.hostUsAt(std::llround(*request_.durationSeconds * 1e6)); due && *due <= now) stop(*due);
    }
    if (phase_ == Phase::Waiting && now - startedUs_ > std::chrono::microseconds(kReadyWait).count()) {
      giveUp("no picture from the capture helper within 30 s", kHelperFailed, true);
    }
    if (phase_ == Phase::Stopping && now - stoppingSinceUs_ > std::chrono::microseconds(kEndWait).count()) {
      giveUp("the capture helper did not finish the take within 15 s", kHelperFailed, true);
    }
    showProgress(now);
    if (sound_ && phase_ == Phase::Recording) sound_->pump(now, recorder_);

    // poll ignores a negative descriptor, which leaves the keys out when standard input is not a
    // terminal.
    pollfd fds[3] = {{events_[0], POLLIN, 0}, {signals_.fd(), POLLIN, 0}, {console_.hasKeys() ? STDIN_FILENO : -1, POLLIN, 0}};
    // A timeout or an interrupted poll goes back to the top, where the limits and the progress
    // line are looked at again.
    if (::poll(fds, 3, pollTimeoutMs(now)) <= 0) continue;
    // Stamped at the moment this loop woke for them.
    const std::int64_t at = rawClockUs();
    // Signals are handled before the reader's byte. An interrupt that arrives together with
    // "ready" is therefore still seen in the Waiting phase, and handleEvent stops the take at
    // once.
    if (fds[1].revents != 0) {
      while (auto number = signals_.take()) {
        if (*number == SIGUSR1) {
          togglePause(at);
        } else {
          interrupt(at);
        }
      }
    }
    if (fds[2].revents != 0) {
      for (char key : console_.takeKeys()) {
        if (key == ' ') togglePause(at);
      }
    }
    if (fds[0].revents != 0) {
      char event = 0;
      // One byte is taken per pass; a further one stays in the pipe and makes the next poll return
      // immediately.
      if (::read(events_[0], &event, 1) == 1) handleEvent(event);
    }
  }
  reader_.join();
  return outcome();
}

// Called after the join, when the reader's results no longer change. The order of the checks
// matters: a write error comes first, and giving up comes before the helper's status, because a
// helper killed by giveUp would otherwise be reported as having died by itself.
int Recording::outcome() {
  const client::ExitStatus status = helper_.wait();
  const std::int64_t video = recorder_.videoEndUs();
  const std::string holds = recorder_.fileCreated()
                                ? "; " + request_.output + " holds " + seconds(video) + " of video"
                                : "; no file was written";
  if (!writeError_.empty()) {
    console_.line("tovek-record: cannot write " + request_.output + ": " + writeError_);
    return kCannotWrite;
  }
  if (gaveUp_) {
    console_.line("tovek-record: " + giveUpReason_ + holds);
    return *gaveUp_;
  }
  // Success needs both the end of the take in the recorder and a clean exit of the helper; either
  // one alone falls through to the failure messages.
  if (recorder_.endUs() && status.succeeded()) {
    if (interruptedBeforeReady_) {
      console_.line("tovek-record: interrupted before recording began; " + request_.output + " holds no video");
      return kNothingRecorded;
    }
    if (console_.showsProgress()) {
      console_.line("Wrote " + request_.output + ": " + seconds(*recorder_.endUs()) + ", " +
                    megabytes(recorder_.fileBytes()));
    }
    return kRecorded;
  }
  // Asked only for the portal, because on X11 the same words can mean that the X server was out of
  // reach, where this advice would not help.
  if (auto message = helper_.failure(); message && request_.portal && message->find(kNoPermission) != std::string::npos) {
    console_.line("tovek-record: no screen recording permission is stored; run tovek-encoded-capture "
                  "--request-screen-recording once, then record again");
  } else if (message) {
    console_.line("tovek-record: the capture helper refused: " + *message + holds);
  } else if (!status.succeeded()) {
    console_.line("tovek-record: the capture helper died (" + status.describe() + ")" + holds);
  } else {
    // The helper exited normally and reported nothing, yet the take has no end; a protocol error
    // noted by the reader is added as the likely reason.
    console_.line("tovek-record: the capture helper ended without finishing the take" +
                  (streamError_.empty() ? "" : " (" + streamError_ + ")") + holds);
  }
  return kHelperFailed;
}

}  // namespace

int record(const RecordingRequest& request, Console& console, SignalInbox& signals) {
  Recording recording(request, console, signals);
  return recording.run();
}

}  // namespace tovek::record
