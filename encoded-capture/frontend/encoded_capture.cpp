/*
 * Dispatches the command line to a mode and runs the take that both modes end in. A mode prepares
 * a filter and settings, and recordTake then joins encoder, output and stream and drives the
 * session to its end. Errors from any depth travel up as exceptions to the single catch in main.
 */
#include "frontend/encoded_capture.hpp"

#include "frontend/command_line.hpp"
#include "frontend/display_target.hpp"
#include "frontend/window_target.hpp"
#include "base/errors.hpp"
#include "take/encoder_stream_output.hpp"
#include "take/hand_off.hpp"

namespace tovek {

void requireScreenRecording(CapturePlatform& capture) {
  if (!capture.preflightScreenCaptureAccess()) {
    throw CaptureError("Screen Recording permission unavailable; no permission requested");
  }
}

void recordTake(const ContentFilter& filter, const std::optional<Rect>& sourceRect,
                const EncoderSettings& settings, CaptureServices& services) {
  Encoder encoder(settings, EncoderServices{services.process, services.compression, services.timers,
                                            services.makeQueue()});
  // Locals are destroyed in reverse order, so the stream goes first, then this output, then the
  // encoder it was built on.
  EncoderStreamOutput output(encoder);
  const StreamConfiguration configuration{.sourceRect = sourceRect,
                                          .width = settings.output.width,
                                          .height = settings.output.height,
                                          .fps = settings.output.fps};
  const auto stream = services.capture.createStream(filter, configuration, output);
  // Samples are delivered on the encoder's own serial queue, which keeps them in order with its
  // other work.
  stream->addOutput(output, *encoder.queue);
  runSession(*stream, encoder, services.input);
  // Samples the stream queued before it stopped still name `output`: let
  // them run before it goes.
  runOnQueue(*encoder.queue, [] {});
}

int EncodedCapture::main(const std::vector<std::string>& args, CaptureServices& services) {
  try {
    // Matches only when it is the sole argument; with others beside it, the list goes to the
    // display checks and is refused.
    if (args == std::vector<std::string>{"--version"}) {
      const std::string line = kVersionLine + "\n";
      writeAll(services.process.out, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
      return 0;
    }
    if (isWindowMode(args)) {
      // Skips the mode word and --window, both of which isWindowMode has just confirmed.
      runWindow({args.begin() + 2, args.end()}, services);
      return 0;
    }
    runDisplay(checkDisplayArguments(args), services);
    return 0;
  } catch (const std::exception& error) {
    // This call does not return, so the function needs no exit status after it.
    services.process.fail(error);
  }
}

}  // namespace tovek
