#include "recognition/text_recognition.hpp"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <utility>

#include "recognition/image_format.hpp"
#include "recognition/image_input.hpp"
#include "recognition/output.hpp"
#include "recognition/words.hpp"

namespace tovek::recognition {

void fail(Streams& streams, std::string_view message) {
  std::string line(message);
  line += '\n';
  streams.writeErr(line);
  streams.exit(1);
  std::abort();  // an exit that returns breaks its contract
}

namespace {

// The orientations that turn the picture by a quarter turn.
bool swapsSides(std::uint32_t orientation) { return orientation >= 5 && orientation <= 8; }

[[noreturn]] void recognise(Services services) {
  Streams& streams = services.streams;
  // Held until the end: the decoded image may read from these bytes.
  std::string input;
  std::unique_ptr<DecodedImage> image;
  try {
    input = readImageInput(streams);
    // The recogniser gets ready while what starts as an image is decoded.
    if (formatOf(input)) services.recogniser.prepare();
    image = decodeWithinLimits(services.decoder, input);
  } catch (const InputRefused& refusal) {
    fail(streams, refusal.what());
  }

  const std::uint32_t orientation = image->orientation().value_or(1);
  const bool swap = swapsSides(orientation);
  const std::int64_t width = swap ? image->height() : image->width();
  const std::int64_t height = swap ? image->width() : image->height();

  std::vector<RecognisedLine> lines;
  try {
    lines = services.recogniser.recognise(*image, orientation);
  } catch (const std::exception& error) {
    fail(streams, std::string("vision failed: ") + error.what());
  }

  Output output{.version = 1, .width = width, .height = height};
  output.words =
      collectWords(lines, static_cast<double>(width), static_cast<double>(height));
  std::string document;
  try {
    document = encode(output);
  } catch (const EncodingError&) {
    fail(streams, "cannot encode the result");
  }
  streams.writeOut(document);
  streams.writeOut("\n");
  streams.exit(0);
  std::abort();
}

}  // namespace

void Main::main(std::span<const std::string> args, Services services) {
  if (args.size() == 1 && args[0] == "--version") {
    services.streams.writeOut(std::string(helperVersion) + "\n");
    services.streams.exit(0);
    std::abort();
  }
  if (args.size() == 1 && args[0] == "--stdin") recognise(services);
  fail(services.streams, usage);
}

}  // namespace tovek::recognition
