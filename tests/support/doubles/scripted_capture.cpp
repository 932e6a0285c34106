/*
 * Plays the screen capture service from values the test sets. The platform records each content
 * query and stream request, and createStream hands out a ScriptedStream that the test can still
 * reach. Samples pass from deliver through the queue given to addOutput to the output registered
 * there, so addOutput must succeed before the first delivery.
 */
#include "support/doubles/scripted_capture.hpp"

namespace tovek {

CaptureSample completeSample(FrameInfo info) {
  info.status = FrameStatus::complete;
  return {info, std::make_shared<PixelBuffer>(4, 4)};
}

CaptureSample idleSample(FrameInfo info) {
  info.status = FrameStatus::idle;
  return {info, nullptr};
}

void ScriptedStream::addOutput(StreamOutput& streamOutput, WorkQueue& sampleQueue) {
  if (addOutputError) throw *addOutputError;
  output = &streamOutput;
  queue = &sampleQueue;
}

// The completion runs before this call returns, with startError as it stands then.
void ScriptedStream::startCapture(Completion completion) {
  ++calls->starts;
  completion(startError);
}

void ScriptedStream::stopCapture(Completion completion) {
  ++calls->stops;
  completion(stopError);
}

// The sample is copied into the work item, but output is read when that item runs, so the stream
// must outlive it.
void ScriptedStream::deliver(const CaptureSample& sample) {
  queue->async([this, sample] { output->didOutputSample(sample); });
}

ShareableContent ScriptedCapturePlatform::shareableContent(bool onScreenWindowsOnly) {
  contentQueries.push_back(onScreenWindowsOnly);
  if (contentError) throw *contentError;
  return content;
}

ContentFilter ScriptedCapturePlatform::displayFilter(const Display& display,
                                                     const std::vector<RunningApplication>& excluded) {
  return {.display = display, .excludedApplications = excluded, .contentRect = display.frame};
}

ContentFilter ScriptedCapturePlatform::windowFilter(const Window& window) {
  return {.window = window, .contentRect = window.frame};
}

std::unique_ptr<CaptureStream> ScriptedCapturePlatform::createStream(
    const ContentFilter& madeFilter, const StreamConfiguration& madeConfiguration, StreamOutput&) {
  filter = madeFilter;
  configuration = madeConfiguration;
  auto made = std::make_unique<ScriptedStream>();
  stream = made.get();
  streamCalls = made->calls;
  // Errors set here take effect from the caller's first addOutput or startCapture.
  if (onStream) onStream(*made);
  return made;
}

}  // namespace tovek
