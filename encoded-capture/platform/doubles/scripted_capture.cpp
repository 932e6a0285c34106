/*
 * Plays the screen capture service from values set beforehand, recording what it is asked and
 * throwing or handing back the errors stored in its fields. createStream gives ownership to its
 * caller and keeps only a plain pointer, so that pointer is good only while the caller holds the
 * stream. Samples go through deliver, which needs an earlier successful addOutput to have set the
 * output and the queue.
 */
#include "platform/doubles/scripted_capture.hpp"

namespace tovek {

CaptureSample sampleWith(nlohmann::json info, std::shared_ptr<const PixelBuffer> image) {
  CaptureSample sample;
  sample.attachments = nlohmann::json::array({std::move(info)});
  sample.image = std::move(image);
  return sample;
}

CaptureSample completeSample(nlohmann::json extraInfo) {
  // Written last, so it replaces a status already present in extraInfo.
  extraInfo[kFrameInfoStatus] = kFrameStatusComplete;
  return sampleWith(std::move(extraInfo), std::make_shared<PixelBuffer>(4, 4));
}

CaptureSample idleSample(nlohmann::json extraInfo) {
  extraInfo[kFrameInfoStatus] = kFrameStatusIdle;
  return sampleWith(std::move(extraInfo));
}

void ScriptedStream::addOutput(StreamOutput& streamOutput, WorkQueue& sampleQueue) {
  // A refusal leaves the previous output and queue in place.
  if (addOutputError) throw *addOutputError;
  output = &streamOutput;
  queue = &sampleQueue;
}

void ScriptedStream::startCapture(Completion completion) {
  ++calls->starts;
  // Runs before startCapture returns, on the caller's own thread.
  completion(startError);
}

void ScriptedStream::stopCapture(Completion completion) {
  ++calls->stops;
  completion(stopError);
}

void ScriptedStream::deliver(const CaptureSample& sample) {
  // The sample is copied into the work item, but the stream and its output must still exist when
  // it runs.
  queue->async([this, sample] { output->didOutputSample(sample); });
}

ShareableContent ScriptedCapturePlatform::shareableContent(bool excludingDesktopWindows,
                                                           bool onScreenWindowsOnly) {
  // Recorded before the throw, so failed queries are listed too.
  contentQueries.emplace_back(excludingDesktopWindows, onScreenWindowsOnly);
  if (contentError) throw *contentError;
  return content;
}

ContentFilter ScriptedCapturePlatform::displayFilter(const Display& display,
                                                     const std::vector<RunningApplication>& excluded) {
  ContentFilter made;
  made.display = display;
  made.excludedApplications = excluded;
  made.contentRect = display.frame;
  made.pointPixelScale = pointPixelScale;
  return made;
}

ContentFilter ScriptedCapturePlatform::windowFilter(const Window& window) {
  ContentFilter made;
  made.window = window;
  made.contentRect = window.frame;
  made.pointPixelScale = pointPixelScale;
  return made;
}

std::unique_ptr<CaptureStream> ScriptedCapturePlatform::createStream(
    const ContentFilter& madeFilter, const StreamConfiguration& madeConfiguration, StreamOutput&) {
  filter = madeFilter;
  configuration = madeConfiguration;
  auto made = std::make_unique<ScriptedStream>();
  stream = made.get();
  streamCalls = made->calls;
  // The hook runs before the caller has the stream, so errors set here already apply to its first
  // addOutput or startCapture.
  if (onStream) onStream(*made);
  return made;
}

}  // namespace tovek
