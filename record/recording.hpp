// One run of tovek-record: the helper started, "go" on "ready", pauses and the
// stop stamped when they are asked for, the video stored as it arrives, and
// an exit status that says how it ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console.hpp"
#include "pipewire_sound.hpp"
#include "signal_inbox.hpp"

namespace tovek::record {

// Exit statuses of tovek-record.
enum Exit : int {
  kRecorded = 0,
  kBadCommandLine = 2,
  kHelperFailed = 3,
  kNothingRecorded = 4,
  kCannotWrite = 5,
  kGaveUp = 130,
};

struct RecordingRequest {
  std::string helper;  // the capture helper's path
  std::vector<std::string> helperArgs;
  std::string output;
  std::optional<double> durationSeconds;
  std::string target;  // "display 1 at 1280x720, 30 fps, 2.2 Mb/s", for the terminal
  std::vector<SoundSource> sound;  // mixed into the file's sound track
  bool portal = false;  // the helper records through the screen cast portal
};

int record(const RecordingRequest& request, Console& console, SignalInbox& signals);

}  // namespace tovek::record
