// Measures a recording of a benchmark workload against its reference: reads
// decoded frames as raw yuv420p WIDTH x HEIGHT on standard input (ffmpeg
// -f rawvideo -pix_fmt yuv420p -), reads the frame index N from the block code
// in each one's corner, re-renders frame N of MODE (workload_content.hpp),
// converts it to Y with libyuv (BT.601 limited range, as both recorders and
// tovek-workload-frames convert), and compares the luma planes.
// Prints one line of key=value pairs:
//   frames      decoded frames
//   readable    of them, those whose code reads (guards, contrast, parity);
//               the others are left out of everything below
//   psnr_y      PSNR of the mean squared error over the readable frames (as
//               ffmpeg's psnr filter averages)
//   ssim_y      their mean SSIM, computed as x264 and ffmpeg's ssim filter do
//               (8 x 8 windows on a 4 px grid, the SSIM paper's constants)
//   distinct    how many different indices were seen
//   psnr_p5     the 5th-percentile frame PSNR; median the median one
//   under25     frames under 25 dB
//   jumps       scenes begun in the recording (scroll: the loop back to the
//               first page; switch: a change of screen; pan: a wrap) that
//               last past their fifth frame
//   jump_worst  over the frames after the fifth of each such scene, the
//               worst one's PSNR less the median (n/a without jumps)
//   keys_within with --keyframes: of the keyframes with 5 frames either side
//               in one scene, how many have no frame of their own and the 4
//               after it more than 3 dB under the mean of the 5 before
//   key_drop    the largest such drop in dB
// A frame identical to its reference counts as 99 dB. For MODE overlay (the
// terminal workloads) no reference exists: the figures print as n/a.
// Usage: tovek-workload-quality MODE WIDTH HEIGHT [--fps FPS] [--list FILE]
//                               [--keyframes FILE]
//   --fps        the frame rate the workload was drawn at (default 30; the
//                switch workload's screens last 1.5 s)
//   --list       writes "frame index psnr ssim" per decoded frame to FILE
//   --keyframes  FILE lists the decoded frames that are keyframes, one
//                number a line, counted from 0
#include <libyuv/convert_from_argb.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quality_summary.hpp"
#include "workload_frames.hpp"

namespace {

// PSNR of a mean squared error; 99 dB for none.
double psnrOf(double mse) { return mse > 0 ? std::min(99.0, 10 * std::log10(255.0 * 255.0 / mse)) : 99.0; }

// -1 when the code does not read.
long readIndex(const std::uint8_t* y, int width, int height) {
  if (width < workload::kCodeWidth || height < workload::kCodeHeight) return -1;
  std::vector<bool> bits;
  for (int cell = 0; cell < workload::kCodeCells; ++cell) {
    int sum = 0;
    const int q = workload::kCell / 4;
    for (int row = q; row < workload::kCell - q; ++row) {
      for (int col = q; col < workload::kCell - q; ++col) sum += y[static_cast<std::size_t>(row) * width + cell * workload::kCell + col];
    }
    const int mean = sum / ((workload::kCell - 2 * q) * (workload::kCell - 2 * q));
    if (mean > 70 && mean < 180) return -1;
    bits.push_back(mean >= 180);
  }
  const int n = workload::kCodeCells;
  if (!bits[0] || bits[1] || bits[n - 2] || !bits[n - 1]) return -1;
  long index = 0;
  bool parity = false;
  for (int i = 0; i < workload::kDataBits; ++i) {
    index = index << 1 | static_cast<long>(bits[2 + i]);
    parity ^= bits[2 + i];
  }
  if (parity != bits[2 + workload::kDataBits]) return -1;
  return index;
}

// Mean SSIM of two luma planes, x264's way.
double ssim(const std::uint8_t* a, const std::uint8_t* b, int width, int height) {
  const int bw = width / 4, bh = height / 4;
  struct Sums {
    std::int64_t s1, s2, ss, s12;
  };
  std::vector<Sums> sums(static_cast<std::size_t>(bw) * bh);
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      Sums s{0, 0, 0, 0};
      for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
          const std::size_t at = static_cast<std::size_t>(by * 4 + j) * width + bx * 4 + i;
          const int p = a[at], q = b[at];
          s.s1 += p;
          s.s2 += q;
          s.ss += p * p + q * q;
          s.s12 += p * q;
        }
      }
      sums[static_cast<std::size_t>(by) * bw + bx] = s;
    }
  }
  const double c1 = .01 * .01 * 255 * 255 * 64, c2 = .03 * .03 * 255 * 255 * 64 * 63;
  double total = 0;
  long count = 0;
  for (int by = 0; by + 1 < bh; ++by) {
    for (int bx = 0; bx + 1 < bw; ++bx) {
      double s1 = 0, s2 = 0, ss = 0, s12 = 0;
      for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
          const Sums& s = sums[static_cast<std::size_t>(by + j) * bw + bx + i];
          s1 += s.s1;
          s2 += s.s2;
          ss += s.ss;
          s12 += s.s12;
        }
      }
      const double vars = ss * 64 - s1 * s1 - s2 * s2, covar = s12 * 64 - s1 * s2;
      total += (2 * s1 * s2 + c1) * (2 * covar + c2) / ((s1 * s1 + s2 * s2 + c1) * (vars + c2));
      ++count;
    }
  }
  return count ? total / count : 1.0;
}

}  // namespace

int main(int argc, char** argv) {
  workload::Mode mode{};
  const char* listPath = nullptr;
  const char* keyframesPath = nullptr;
  int fps = 30;
  bool usage = argc < 4 || !workload::parseMode(argv[1], mode);
  for (int i = 4; !usage && i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) usage = true;
    else if (option == "--list") listPath = argv[i + 1];
    else if (option == "--keyframes") keyframesPath = argv[i + 1];
    else if (option == "--fps") usage = (fps = std::atoi(argv[i + 1])) < 1;
    else usage = true;
  }
  const int width = usage ? 0 : std::atoi(argv[2]), height = usage ? 0 : std::atoi(argv[3]);
  if (usage || width < workload::kCodeWidth || height < workload::kCodeHeight) {
    std::fprintf(stderr,
                 "usage: tovek-workload-quality %s WIDTH HEIGHT [--fps FPS] [--list FILE] [--keyframes FILE]\n",
                 workload::kModeNames);
    return 1;
  }
  std::vector<long> keyframes;
  if (keyframesPath) {
    std::ifstream in(keyframesPath);
    if (!in) {
      std::fprintf(stderr, "tovek-workload-quality: cannot read %s\n", keyframesPath);
      return 1;
    }
    for (long k = 0; in >> k;) keyframes.push_back(k);
  }
  FILE* list = listPath ? std::fopen(listPath, "w") : nullptr;
  if (listPath && !list) {
    std::fprintf(stderr, "tovek-workload-quality: cannot write %s\n", listPath);
    return 1;
  }
  const std::size_t lumaSize = static_cast<std::size_t>(width) * height;
  const std::size_t frameSize = lumaSize + 2 * (static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2));
  std::vector<std::uint8_t> frame(frameSize), reference(lumaSize);
  std::unique_ptr<WorkloadFrames> source;
  if (mode != workload::Mode::Overlay) source = std::make_unique<WorkloadFrames>(mode, width, height, fps);
  long frames = 0, readable = 0, referenced = -1;
  double squaredError = 0, ssimTotal = 0;
  std::set<long> distinct;
  std::vector<FrameScore> scores;
  while (std::fread(frame.data(), 1, frameSize, stdin) == frameSize) {
    ++frames;
    const long index = readIndex(frame.data(), width, height);
    if (index < 0) {
      if (list) std::fprintf(list, "%ld -1\n", frames - 1);
      continue;
    }
    ++readable;
    distinct.insert(index);
    if (!source) {
      if (list) std::fprintf(list, "%ld %ld\n", frames - 1, index);
      continue;
    }
    if (index != referenced) {
      const workload::Canvas& picture = source->frame(static_cast<std::uint32_t>(index));
      libyuv::ARGBToI400(reinterpret_cast<const std::uint8_t*>(picture.pixels.data()), width * 4, reference.data(),
                         width, width, height);
      referenced = index;
    }
    double error = 0;
    for (std::size_t i = 0; i < lumaSize; ++i) {
      const int d = frame[i] - reference[i];
      error += d * d;
    }
    error /= static_cast<double>(lumaSize);
    const double s = ssim(frame.data(), reference.data(), width, height);
    squaredError += error;
    ssimTotal += s;
    scores.push_back({frames - 1, index, psnrOf(error)});
    if (list) std::fprintf(list, "%ld %ld %.3f %.5f\n", frames - 1, index, scores.back().psnr, s);
  }
  if (list) std::fclose(list);
  std::printf("frames=%ld readable=%ld", frames, readable);
  if (!source || readable == 0) {
    std::printf(" psnr_y=n/a ssim_y=n/a distinct=%zu psnr_p5=n/a median=n/a under25=n/a jumps=0 jump_worst=n/a"
                " keys_within=n/a key_drop=n/a\n",
                distinct.size());
    return 0;
  }
  const QualitySummary q = summarise(scores, keyframes, [&](long n) {
    return workload::sceneCut(mode, static_cast<std::uint32_t>(n), fps);
  });
  const auto decibels = [](const std::optional<double>& v) {
    char text[32] = "n/a";
    if (v) std::snprintf(text, sizeof text, "%+.2f", *v);
    return std::string(text);
  };
  std::printf(" psnr_y=%.2f ssim_y=%.4f distinct=%zu psnr_p5=%.2f median=%.2f under25=%ld jumps=%ld jump_worst=%s",
              psnrOf(squaredError / static_cast<double>(readable)), ssimTotal / static_cast<double>(readable),
              distinct.size(), q.p5, q.median, q.under25, q.jumps, decibels(q.jumpWorst).c_str());
  if (keyframesPath) {
    std::printf(" keys_within=%ld/%ld key_drop=%s\n", q.keysWithin, q.keysChecked, decibels(q.keyWorstDrop).c_str());
  } else {
    std::printf(" keys_within=n/a key_drop=n/a\n");
  }
}
