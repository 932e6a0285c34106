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

// Lines handed out one by one, each arriving at the test time `clockUs`
// reads once its step has run; each step may first move the scene on.
class ScriptedLines final : public LineSource {
 public:
  using Step = std::function<std::optional<std::string>()>;
  ScriptedLines(std::deque<Step> steps, const std::int64_t& clockUs)
      : steps_(std::move(steps)), clockUs_(clockUs) {}
  std::optional<InputLine> readLine() override {
    if (steps_.empty()) return std::nullopt;
    auto step = std::move(steps_.front());
    steps_.pop_front();
    auto text = step();
    if (!text) return std::nullopt;
    return InputLine{std::move(*text), clockUs_};
  }

 private:
  std::deque<Step> steps_;
  const std::int64_t& clockUs_;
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
    ScriptedLines lines(std::move(steps), io.clockUs);
    return raisedMessage([&] { runSession(stream, *encoder, lines, wait()); });
  }

  // Waiting moves the test time on; the spans waited are kept.
  Wait wait() {
    return [this](std::chrono::microseconds span) {
      waited.push_back(span.count());
      io.clockUs += span.count();
    };
  }

  EncoderStreamOutput output;
  std::vector<std::int64_t> waited;
  ScriptedStream stream;
};

}  // namespace tovek::testing
