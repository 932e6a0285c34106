// A scripted double of the recognition program's services: standard streams
// held in memory with an exit that throws, a decoder that gives a scripted
// image, and a recogniser that gives scripted lines, candidates and boxes.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "recognition/services.hpp"
#include "recognition/text_recognition.hpp"

namespace tovek::recognition::testing {

// Thrown by ScriptedStreams::exit in place of ending the process.
struct ProgramExit {
  int status;
};

class ScriptedStreams final : public Streams {
 public:
  std::string input;
  std::size_t zerosAfter = 0;       // zero bytes that follow `input`, made as read
  std::size_t readSize = 1 << 16;   // the most one read gives
  bool inputRead = false;
  std::size_t bytesRead = 0;
  std::vector<std::string> outWrites;
  std::vector<std::string> errWrites;

  std::size_t read(char* into, std::size_t size) override {
    inputRead = true;
    const std::size_t n = std::min({size, readSize, input.size() + zerosAfter - bytesRead});
    const std::size_t fromInput = bytesRead < input.size() ? std::min(n, input.size() - bytesRead) : 0;
    std::copy_n(input.data() + bytesRead, fromInput, into);
    std::fill_n(into + fromInput, n - fromInput, '\0');
    bytesRead += n;
    return n;
  }
  void writeOut(std::string_view bytes) override { outWrites.emplace_back(bytes); }
  void writeErr(std::string_view bytes) override { errWrites.emplace_back(bytes); }
  [[noreturn]] void exit(int status) override { throw ProgramExit{status}; }

  std::string out() const { return join(outWrites); }
  std::string err() const { return join(errWrites); }

 private:
  static std::string join(const std::vector<std::string>& parts) {
    std::string all;
    for (const auto& part : parts) all += part;
    return all;
  }
};

class ScriptedImage final : public DecodedImage {
 public:
  ScriptedImage(std::int64_t width, std::int64_t height, std::optional<std::uint32_t> orientation,
                bool damaged, bool& decoded)
      : width_(width), height_(height), orientation_(orientation), damaged_(damaged),
        decoded_(decoded) {}
  bool decodePixels() override {
    decoded_ = true;
    return !damaged_;
  }
  std::int64_t width() const override { return width_; }
  std::int64_t height() const override { return height_; }
  std::optional<std::uint32_t> orientation() const override { return orientation_; }

 private:
  std::int64_t width_, height_;
  std::optional<std::uint32_t> orientation_;
  bool damaged_;
  bool& decoded_;
};

class ScriptedDecoder final : public ImageDecoder {
 public:
  // What open gives: an image of this size and orientation, unless `none`
  // (null) or `raises` (an exception); its pixels fail to decode when
  // `damaged`.
  std::int64_t width = 200;
  std::int64_t height = 100;
  std::optional<std::uint32_t> orientation;
  bool none = false;
  bool raises = false;
  bool damaged = false;
  std::optional<std::string> bytesSeen;
  std::optional<ImageFormat> formatSeen;
  bool pixelsDecoded = false;

  std::unique_ptr<DecodedImage> open(ImageFormat format, std::string_view bytes) override {
    bytesSeen = std::string(bytes);
    formatSeen = format;
    if (raises) throw std::runtime_error("decoder broke");
    if (none) return nullptr;
    return std::make_unique<ScriptedImage>(width, height, orientation, damaged, pixelsDecoded);
  }
};

// A line's best reading. Boxes are looked up by the exact byte range asked
// for; a range without an entry has no box, one whose entry is `raising` makes
// box() throw.
class ScriptedCandidate final : public Candidate {
 public:
  struct Range {
    std::size_t begin, end;
    auto operator<=>(const Range&) const = default;
  };

  ScriptedCandidate(std::string text, float confidence)
      : text_(std::move(text)), confidence_(confidence) {}

  // The box of the first occurrence of `word` in the text.
  ScriptedCandidate& withBox(const std::string& word, NormalisedBox box) {
    const std::size_t at = text_.find(word);
    if (at == std::string::npos) throw std::logic_error("no " + word + " in " + text_);
    boxes_[{at, at + word.size()}] = box;
    return *this;
  }
  // Every word gets `box`.
  ScriptedCandidate& withEveryBox(NormalisedBox box) {
    everyBox_ = box;
    return *this;
  }
  ScriptedCandidate& raisingFor(const std::string& word) {
    const std::size_t at = text_.find(word);
    raising_.push_back({at, at + word.size()});
    return *this;
  }

  const std::string& text() const override { return text_; }
  float confidence() const override { return confidence_; }
  std::optional<NormalisedBox> box(std::size_t begin, std::size_t end) const override {
    asked.push_back({begin, end});
    for (const Range& r : raising_) {
      if (r.begin == begin && r.end == end) throw std::runtime_error("no box for this range");
    }
    const auto found = boxes_.find({begin, end});
    if (found != boxes_.end()) return found->second;
    return everyBox_;
  }

  mutable std::vector<Range> asked;

 private:
  std::string text_;
  float confidence_;
  std::map<Range, NormalisedBox> boxes_;
  std::optional<NormalisedBox> everyBox_;
  std::vector<Range> raising_;
};

// Hands the logic a candidate that the recogniser keeps, so that a test can
// still look at it after the run.
class SharedCandidate final : public Candidate {
 public:
  explicit SharedCandidate(std::shared_ptr<const ScriptedCandidate> candidate)
      : candidate_(std::move(candidate)) {}
  const std::string& text() const override { return candidate_->text(); }
  float confidence() const override { return candidate_->confidence(); }
  std::optional<NormalisedBox> box(std::size_t begin, std::size_t end) const override {
    return candidate_->box(begin, end);
  }

 private:
  std::shared_ptr<const ScriptedCandidate> candidate_;
};

class ScriptedRecogniser final : public Recogniser {
 public:
  // The lines recognise gives, in order; null for a line without a candidate.
  std::vector<std::shared_ptr<ScriptedCandidate>> lines;
  std::optional<std::string> failure;  // recognise raises with this text
  std::optional<std::uint32_t> orientationSeen;
  const DecodedImage* imageSeen = nullptr;
  int preparations = 0;

  ScriptedCandidate& addLine(std::string text, float confidence = 0.5f) {
    lines.push_back(std::make_shared<ScriptedCandidate>(std::move(text), confidence));
    return *lines.back();
  }
  void addLineWithoutCandidate() { lines.push_back(nullptr); }

  void prepare() override { ++preparations; }

  std::vector<RecognisedLine> recognise(const DecodedImage& image,
                                        std::uint32_t orientation) override {
    imageSeen = &image;
    orientationSeen = orientation;
    if (failure) throw RecognitionError(*failure);
    std::vector<RecognisedLine> result;
    for (const auto& line : lines) {
      result.push_back({line ? std::make_unique<SharedCandidate>(line) : nullptr});
    }
    return result;
  }
};

// A whole scripted run of the program.
struct ScriptedRun {
  ScriptedStreams streams;
  ScriptedDecoder decoder;
  ScriptedRecogniser recogniser;
  int status = -1;

  int run(std::vector<std::string> args) {
    try {
      Main::main(args, {streams, decoder, recogniser});
    } catch (const ProgramExit& exit) {
      status = exit.status;
    }
    return status;
  }
};

}  // namespace tovek::recognition::testing
