/*
 * Drives one take from the caller's thread: it waits for the stream to start, then handles one
 * command line at a time until "stop", end of input or an error. Asynchronous stream calls become
 * blocking ones through await. Words other than "stop" go to control, which returns once they are
 * applied, so commands keep their order.
 */
#include "take/session_driver.hpp"

#include <future>
#include <vector>

#include "base/number_grammar.hpp"
#include "take/end_of_take.hpp"
#include "take/take_control.hpp"

namespace tovek {

namespace {

constexpr std::int64_t kStampWindowUs = 9'999'999;

// Waits for one completion of a stream start or stop.
std::optional<StreamError> await(const std::function<void(Completion)>& operation) {
  // The completion shares ownership, so the promise lives as long as it does. It must be called
  // exactly once: a second set_value throws.
  auto done = std::make_shared<std::promise<std::optional<StreamError>>>();
  auto result = done->get_future();
  operation([done](std::optional<StreamError> error) { done->set_value(std::move(error)); });
  return result.get();
}

void endTake(CaptureStream& stream, Encoder& encoder, bool cancel, std::int64_t at) {
  try {
    finish(encoder, cancel, at);
  } catch (...) {
    // A failed finish is tried again as a cancel. The plain `throw` below still rethrows the first
    // error, and the stream stop is not reached.
    try {
      finish(encoder, true, at);
    } catch (...) {
      // The first error is the one that ends the run.
    }
    throw;
  }
  await([&](Completion completion) { stream.stopCapture(std::move(completion)); });
}

}  // namespace

// " pause  5000000 " gives "pause" and 5000000. Tabs do not separate, and a third field refuses
// the line.
std::optional<StampedCommand> parseStampedCommand(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  if (fields.size() != 2) return std::nullopt;
  const auto stamp = parseSigned64(fields[1]);
  if (!stamp) return std::nullopt;
  return StampedCommand{fields[0], *stamp};
}

bool withinStampWindow(std::int64_t stampUs, std::int64_t nowUs) {
  std::int64_t difference = 0;
  // A difference too large for 64 bits is far outside the window.
  if (__builtin_sub_overflow(nowUs, stampUs, &difference)) return false;
  return difference >= -kStampWindowUs && difference <= kStampWindowUs;
}

void runSession(CaptureStream& stream, Encoder& encoder, LineSource& input) {
  if (auto error = await([&](Completion completion) { stream.startCapture(std::move(completion)); })) {
    throw *error;
  }
  for (;;) {
    const auto line = input.readLine();
    if (!line) {
      // End of input carries no stamp, so the take is cancelled as of now.
      endTake(stream, encoder, true, encoder.process.now());
      return;
    }
    const auto command = parseStampedCommand(*line);
    if (!command || !withinStampWindow(command->hostUs, encoder.process.now())) {
      throw CaptureError("Invalid stamped command");
    }
    if (command->word == "stop") {
      endTake(stream, encoder, false, command->hostUs);
      return;
    }
    control(encoder, command->word, command->hostUs);
  }
}

}  // namespace tovek
