// The Encoder as the capture stream's output and delegate: samples go to frame
// intake; a stop notice, from wherever it comes, is moved onto the queue.
#pragma once

#include "pipeline/encoder.hpp"
#include "platform/capture.hpp"
#include "take/end_of_take.hpp"
#include "take/frame_intake.hpp"

namespace tovek {

class EncoderStreamOutput final : public StreamOutput {
 public:
  explicit EncoderStreamOutput(Encoder& encoder) : encoder_(encoder) {}
  void didOutputSample(const CaptureSample& sample) override { takeSample(encoder_, sample); }
  void didStop(const StreamError& error) override {
    encoder_.queue->async([this, error] { streamStopped(encoder_, error); });
  }

 private:
  Encoder& encoder_;
};

}  // namespace tovek
