// Entry of tovek-text-recognition.
#include <string>
#include <vector>

#include "platform/standard_streams.hpp"
#include "platform/tesseract_recogniser.hpp"
#include "platform/vips_image.hpp"
#include "recognition/text_recognition.hpp"

int main(int argc, char** argv) {
  using namespace tovek::recognition;
  const std::vector<std::string> args(argv + 1, argv + argc);
  StandardStreams streams;
  // The services start only when a run needs them: "--version" and a bad
  // command line touch neither libvips nor Tesseract.
  struct LazyDecoder final : ImageDecoder {
    std::unique_ptr<DecodedImage> decode(std::string_view bytes) override {
      return VipsDecoder().decode(bytes);
    }
  } decoder;
  TesseractRecogniser recogniser;
  Main::main(args, {streams, decoder, recogniser});
}
