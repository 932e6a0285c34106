// Entry of tovek-text-recognition.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/run_ceiling.hpp"
#include "platform/standard_streams.hpp"
#include "platform/tesseract_recogniser.hpp"
#include "platform/vips_image.hpp"
#include "recognition/text_recognition.hpp"

int main(int argc, char** argv) {
  using namespace tovek::recognition;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool recognising = args == std::vector<std::string>{"--stdin"};
  StandardStreams streams;
  if (recognising) {
    try {
      streams.limit(ceilingFromEnvironment());
    } catch (const std::invalid_argument& error) {
      fail(streams, error.what());
    }
  }
  // Both services start on first use: "--version" and a bad command line
  // touch neither libvips nor Tesseract.
  VipsDecoder decoder;
  TesseractRecogniser recogniser;
  Main::main(args, {streams, decoder, recogniser});
}
