/*
 * Redraws single frames of a workload in memory, from the frame's index alone. The constructor
 * paints once the pictures that stay the same between frames, and frame() lays them on one reused
 * canvas, adds what the index decides and stamps the index code on last. Indices may therefore be
 * skipped, repeated or asked for out of order.
 */
#include "workload_frames.hpp"

#include <stdexcept>

using workload::Canvas;
using workload::Mode;

WorkloadFrames::WorkloadFrames(Mode mode, int width, int height, int fps)
    : mode_(mode), fps_(fps), frame_(width, height) {
  switch (mode) {
    case Mode::Idle:
    case Mode::Video:
      ground_ = Canvas(width, height);
      ground_.paint([&](int x, int y) { return workload::wallpaper(x, y, width, height); });
      break;
    case Mode::Typing:
      ground_ = workload::editorGround(width, height);
      typing_ = workload::typingArea(width, height);
      typed_ = workload::typedText(typing_);
      break;
    case Mode::Scroll:
      ground_ = workload::scrollPage(width, height);
      patch_ = workload::colourPatch();
      break;
    case Mode::Switch:
      ground_ = workload::textPage(width, height);
      second_ = workload::desktopScreen(width, height);
      break;
    case Mode::Pan:
      // Larger than the screen by the margins, so that the view can shift by panOffset() and still
      // be filled.
      ground_ = Canvas(width + workload::kPanMarginX, height + workload::kPanMarginY);
      ground_.paint([&](int x, int y) { return workload::panPixel(x, y, width, height); });
      break;
    case Mode::Full: break;
    case Mode::Overlay: throw std::invalid_argument("the overlay workload has no reference");
  }
}

std::uint32_t WorkloadFrames::indexAt(long interval) const {
  // Whole division: at 30 fps intervals 0 to 29 give index 0 and interval 30 gives 1.
  return static_cast<std::uint32_t>(workload::countsSeconds(mode_) ? interval / fps_ : interval);
}

const Canvas& WorkloadFrames::frame(std::uint32_t n) {
  const int width = frame_.width, height = frame_.height;
  switch (mode_) {
    case Mode::Idle:
      frame_.paste(ground_, 0, 0);
      frame_.fill(workload::clockRects(n, width, height));
      break;
    case Mode::Video: {
      frame_.paste(ground_, 0, 0);
      const workload::Area area = workload::videoArea(width, height);
      for (int y = 0; y < area.h; ++y) {
        std::uint32_t* row = frame_.row(area.y + y) + area.x;
        for (int x = 0; x < area.w; ++x) row[x] = workload::videoPixel(n, x, y, area.w, area.h);
      }
      break;
    }
    case Mode::Typing: {
      frame_.paste(ground_, 0, 0);
      const int count = workload::typedCount(n, typing_);
      // Types the text again from the first glyph, where the client adds only the new ones, so no
      // state is kept between calls.
      for (int i = 0; i < count; ++i) {
        const workload::Area cell = workload::typedCell(i, typing_);
        workload::drawGlyph(frame_, typed_[static_cast<std::size_t>(i)], cell.x, cell.y, workload::kEditorInk);
      }
      frame_.fill(workload::cursorRect(count, typing_));
      break;
    }
    case Mode::Scroll: {
      frame_.paste(ground_, 0, 0, 0, workload::scrollOffset(n));
      const workload::Area at = workload::patchArea(n, width, height);
      frame_.paste(patch_, at.x, at.y);
      break;
    }
    case Mode::Switch: frame_.paste(workload::switchScreen(n, fps_) == 0 ? ground_ : second_, 0, 0); break;
    case Mode::Pan: {
      const workload::Area at = workload::panOffset(n);
      frame_.paste(ground_, 0, 0, at.x, at.y);
      break;
    }
    // Nothing is pasted first, so whatever the bars leave uncovered keeps the previous call's
    // pixels.
    case Mode::Full: frame_.fill(workload::barRects(n, width, height)); break;
    // Not reached, as the constructor throws for this mode.
    case Mode::Overlay: break;
  }
  // Last, so that no picture covers the code.
  frame_.fill(workload::codeRects(n));
  return frame_;
}
