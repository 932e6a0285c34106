// A whole take driven through the session driver on scripted services: lines
// handed out one by one, each step free to move the scene on first.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "take/encoder_stream_output.hpp"
#include "take/session_driver.hpp"
#include "support/encoder_rig.hpp"

namespace tovek::testing {

// Lines handed out one by one; each step may first move the scene on.
class ScriptedLines final : public LineSource {
 public:
  using Step = std::function<std::optional<std::string>()>;
  explicit ScriptedLines(std::deque<Step> steps) : steps_(std::move(steps)) {}
  std::optional<std::string> readLine() override {
    if (steps_.empty()) return std::nullopt;
    auto step = std::move(steps_.front());
    steps_.pop_front();
    return step();
  }

 private:
  std::deque<Step> steps_;
};

struct DriverRig : EncoderRig {
  explicit DriverRig(EncoderSettings settings = smallSettings())
      : EncoderRig(settings), output(*encoder) {
    stream.addOutput(output, *encoder->queue);
  }
  // A line stamped at the current test time plus `offset`.
  ScriptedLines::Step line(const std::string& word, std::int64_t offset = 0) {
    return [this, word, offset] { return word + " " + std::to_string(io.clockUs + offset); };
  }
  ScriptedLines::Step then(std::function<void()> action, ScriptedLines::Step next) {
    return [action = std::move(action), next = std::move(next)] {
      action();
      return next();
    };
  }
  std::string run(std::deque<ScriptedLines::Step> steps) {
    ScriptedLines lines(std::move(steps));
    return raisedMessage([&] { runSession(stream, *encoder, lines); });
  }

  EncoderStreamOutput output;
  ScriptedStream stream;
};

}  // namespace tovek::testing
