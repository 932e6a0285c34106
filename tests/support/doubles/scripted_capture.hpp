// A scripted screen capture service for tests: the content, the filter's
// size, and a stream whose samples and stop notices the test places itself.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/capture.hpp"

namespace tovek {

// A complete sample with a small picture, and an idle one; `info` says the rest.
CaptureSample completeSample(FrameInfo info = {});
CaptureSample idleSample(FrameInfo info = {});

class ScriptedStream final : public CaptureStream {
 public:
  void addOutput(StreamOutput& output, WorkQueue& queue) override;
  void startCapture(Completion completion) override;
  void stopCapture(Completion completion) override;

  // Hands a sample to the output on its queue, as the stream would.
  void deliver(const CaptureSample& sample);
  // Reports that the stream stopped, as the platform would.
  void stopWith(const StreamError& error) { output->didStop(error); }

  std::optional<StreamError> startError;
  std::optional<StreamError> stopError;
  std::optional<StreamError> addOutputError;
  // Kept apart so that a test can read them after the stream is gone.
  struct Calls {
    int starts = 0;
    int stops = 0;
  };
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  StreamOutput* output = nullptr;
  WorkQueue* queue = nullptr;
};

class ScriptedCapturePlatform final : public CapturePlatform {
 public:
  bool preflightScreenCaptureAccess() override { return permitted; }
  ShareableContent shareableContent(bool onScreenWindowsOnly) override;
  ContentFilter displayFilter(const Display& display,
                              const std::vector<RunningApplication>& excluded) override;
  ContentFilter windowFilter(const Window& window) override;
  std::uint32_t makeTestWindow() override {
    ++testWindowsMade;
    return testWindowID;
  }
  std::unique_ptr<CaptureStream> createStream(const ContentFilter& filter,
                                              const StreamConfiguration& configuration,
                                              StreamOutput& delegate) override;

  bool permitted = true;
  std::uint32_t testWindowID = 0x400001;
  int testWindowsMade = 0;
  ShareableContent content;
  std::optional<StreamError> contentError;
  // What the front end asked for: the on-screen-only flag of each query.
  std::vector<bool> contentQueries;
  std::optional<ContentFilter> filter;
  std::optional<StreamConfiguration> configuration;
  // Runs when the stream is made, so a test can script it before the take.
  std::function<void(ScriptedStream&)> onStream;
  ScriptedStream* stream = nullptr;  // owned by its caller
  std::shared_ptr<ScriptedStream::Calls> streamCalls;  // of the last stream made
};

}  // namespace tovek
