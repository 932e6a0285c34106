#include "platform/vips_image.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <gmodule.h>

#include <vips/vips8>

#include "platform/ground_colour.hpp"

namespace tovek::recognition {

struct VipsDecodedImage::Pixels {
  vips::VImage image;
};

namespace {

// The loader of each accepted format, called by name: libvips never guesses
// the format, and every other loader stays blocked.
const char* loaderOf(ImageFormat format) {
  switch (format) {
    case ImageFormat::png: return "pngload_buffer";
    case ImageFormat::jpeg: return "jpegload_buffer";
    case ImageFormat::gif: return "gifload_buffer";
    case ImageFormat::webp: return "webpload_buffer";
    case ImageFormat::tiff: return "tiffload_buffer";
    // libvips has no bitmap loader of its own; ImageMagick's sees only bytes
    // that start as a bitmap does.
    case ImageFormat::bmp: return "magickload_buffer";
    case ImageFormat::heif: return "heifload_buffer";
    case ImageFormat::jpegXl: return "jxlload_buffer";
    case ImageFormat::svg: return "svgload_buffer";
  }
  return "";
}

// The module of libvips that holds the loader of `format`, or null when the
// loader is libvips's own.
const char* moduleOf(ImageFormat format) {
  switch (format) {
    case ImageFormat::bmp: return "vips-magick";
    case ImageFormat::heif: return "vips-heif";
    case ImageFormat::jpegXl: return "vips-jxl";
    default: return nullptr;
  }
}

constexpr ImageFormat kFormats[] = {ImageFormat::png,  ImageFormat::jpeg, ImageFormat::gif,
                                    ImageFormat::webp, ImageFormat::tiff, ImageFormat::bmp,
                                    ImageFormat::heif, ImageFormat::jpegXl, ImageFormat::svg};

// Blocks every loader but those of the accepted formats, the untrusted ones
// too; again after each module, whose loaders arrive unblocked.
void blockOtherLoaders() {
  vips_block_untrusted_set(TRUE);
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (const ImageFormat format : kFormats) {
    // Blocking goes by class name, calling by nickname.
    const GType loader = vips_type_find("VipsOperation", loaderOf(format));
    if (loader != 0) vips_operation_block_set(g_type_name(loader), FALSE);
  }
}

// Whether libvips started (it starts once, on first use), with every loader
// blocked but those of the accepted formats.
bool vipsStarted() {
  static const bool started = [] {
    // libvips loads every module of its prefix as it starts (HEIF, JPEG XL,
    // ImageMagick, OpenSlide, PDF): tens of milliseconds of linking some
    // hundred libraries on every run, for loaders that most inputs never
    // need and two that no input may use. Its prefix, VIPSHOME, goes where
    // no folder can be, so that it loads none; a format's own module is
    // loaded when an image of that format comes (withModuleOf).
    g_setenv("VIPSHOME", "/dev/null", TRUE);
    if (VIPS_INIT("tovek-text-recognition") != 0) return false;
    blockOtherLoaders();
    return true;
  }();
  return started;
}

// Whether the loader of `format` is there, its module loaded if it has one.
// Modules stay loaded: they add types to the process.
bool withModuleOf(ImageFormat format) {
  const char* module = moduleOf(format);
  if (module == nullptr || vips_type_find("VipsOperation", loaderOf(format)) != 0) return true;
  // Where libvips itself would look, in its own library folder.
  const std::string path = std::string(TOVEK_VIPS_LIBDIR) + "/vips-modules-" +
                           std::to_string(VIPS_MAJOR_VERSION) + "." +
                           std::to_string(VIPS_MINOR_VERSION) + "/" + module + "." G_MODULE_SUFFIX;
  GModule* loaded = g_module_open(path.c_str(), G_MODULE_BIND_LAZY);
  if (loaded == nullptr) return false;
  g_module_make_resident(loaded);
  blockOtherLoaders();
  return true;
}

[[noreturn]] void raise(const vips::VError& error) {
  vips_error_clear();
  throw RecognitionError(std::string("libvips: ") + error.what());
}

template <typename Picture>
Picture toPicture(const vips::VImage& image) {
  Picture picture{.width = image.width(), .height = image.height()};
  std::size_t size = 0;
  void* memory = image.write_to_memory(&size);
  const auto* bytes = static_cast<const std::uint8_t*>(memory);
  picture.pixels.assign(bytes, bytes + size);
  g_free(memory);
  return picture;
}

}  // namespace

std::unique_ptr<DecodedImage> VipsDecoder::open(ImageFormat format, std::string_view bytes) {
  if (!vipsStarted() || !withModuleOf(format)) return nullptr;
  try {
    // The bytes are not copied: they outlive the image.
    VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
    vips::VImage image;
    // The first page or frame only (the loaders' default). A damaged image is
    // refused rather than read in part.
    vips::VOption* options = vips::VImage::option()
                                 ->set("buffer", blob)
                                 ->set("out", &image)
                                 ->set("fail_on", VIPS_FAIL_ON_ERROR);
    vips_area_unref(VIPS_AREA(blob));
    vips::VImage::call(loaderOf(format), options);
    return std::make_unique<VipsDecodedImage>(
        std::make_unique<VipsDecodedImage::Pixels>(VipsDecodedImage::Pixels{image}));
  } catch (const vips::VError&) {
    vips_error_clear();
    return nullptr;
  }
}

VipsDecodedImage::VipsDecodedImage(std::unique_ptr<Pixels> pixels) : pixels_(std::move(pixels)) {}

VipsDecodedImage::~VipsDecodedImage() = default;

bool VipsDecodedImage::decodePixels() {
  try {
    // Every pixel now, so that a damaged image is found here.
    pixels_->image = pixels_->image.copy_memory();
    if (pixels_->image.get_typeof(VIPS_META_ORIENTATION) == G_TYPE_INT) {
      const int value = pixels_->image.get_int(VIPS_META_ORIENTATION);
      if (value >= 0) orientation_ = static_cast<std::uint32_t>(value);
    }
    return true;
  } catch (const vips::VError&) {
    vips_error_clear();
    return false;
  }
}

std::int64_t VipsDecodedImage::width() const { return pixels_->image.width(); }

std::int64_t VipsDecodedImage::height() const { return pixels_->image.height(); }

RgbPicture VipsDecodedImage::upright(std::uint32_t orientation) const {
  try {
    vips::VImage image = pixels_->image.copy();
    // vips_autorot turns by the image's own orientation entry; give it ours.
    // It leaves values outside 1 to 8 as stored.
    image.set(VIPS_META_ORIENTATION, static_cast<int>(std::min<std::uint32_t>(orientation, 9)));
    image = image.autorot();
    if (image.has_alpha()) {
      const VipsInterpretation kind = image.interpretation();
      const double white = kind == VIPS_INTERPRETATION_RGB16 || kind == VIPS_INTERPRETATION_GREY16
                               ? 65535
                           : kind == VIPS_INTERPRETATION_scRGB ? 1
                                                               : 255;
      image = image.flatten(vips::VImage::option()->set("background", std::vector<double>{white}));
    }
    if (vips_colourspace_issupported(image.get_image())) {
      image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    // Images without colour (a matrix, a histogram) are read by their first band.
    if (image.bands() != 3) {
      const vips::VImage first = image.extract_band(0);
      image = first.bandjoin({first, first});
    }
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    return toPicture<RgbPicture>(image);
  } catch (const vips::VError& error) {
    raise(error);
  }
}

namespace {

template <typename Picture>
vips::VImage fromPicture(const Picture& picture) {
  const int bands = static_cast<int>(picture.pixels.size() /
                                     (static_cast<std::size_t>(picture.width) * picture.height));
  return vips::VImage::new_from_memory(const_cast<std::uint8_t*>(picture.pixels.data()),
                                       picture.pixels.size(), picture.width, picture.height, bands,
                                       VIPS_FORMAT_UCHAR);
}

// The ground's median is taken along this many pixels of a row and of a
// column: small enough that the gaps between buttons and chips and the
// margins around their labels span half of it, large enough that strokes of
// small text rarely fill half of it.
constexpr int kGroundRow = 15;
constexpr int kGroundColumn = 15;

// A pixel is drawn black when it differs from its ground as much as the most
// different pixel within this square around it, so that faint and strong
// text alike comes out black with its anti-aliasing kept. The square is wide
// enough to take in the full strokes beside the faint edge of a thin one, so
// that thin strokes are not thickened and the gaps between words stay open.
constexpr int kContrastWindow = 11;

// Colour differences (Euclidean, in 8-bit sRGB) below this are never drawn
// fully black: flat grounds, gradients and faint frames stay light.
constexpr float kLeastContrast = 100;

// Below every difference: what lies beyond the picture's edges.
constexpr float kNothing = -std::numeric_limits<float>::infinity();

// Each value of `line` becomes the largest of the `window` values starting
// there, `step` apart, by doubling spans (a span of 2d is the larger of two
// spans of d): a comparison a value for each doubling rather than one for
// each value of the window, in passes that vectorise. The last window - 1
// values are left partly done.
void maximumFromEach(std::vector<float>& line, std::ptrdiff_t step, int window) {
  const auto size = static_cast<std::ptrdiff_t>(line.size());
  float* v = line.data();
  int span = 1;
  auto widen = [&](int by) {
    const std::ptrdiff_t offset = by * step;
    for (std::ptrdiff_t i = 0; i + offset < size; ++i) v[i] = std::max(v[i], v[i + offset]);
  };
  for (; 2 * span <= window; span *= 2) widen(span);
  if (span < window) widen(window - span);
}

// The largest of `values` (width × height) within a square of `window`
// around each, the square cut at the picture's edges: along rows, then down
// columns, in place in one copy padded with nothing on every side.
std::vector<float> squareMaximum(const std::vector<float>& values, int width, int height, int window) {
  const int half = window / 2;
  const std::size_t paddedWidth = static_cast<std::size_t>(width) + 2 * half;
  std::vector<float> square(paddedWidth * (height + 2 * half), kNothing);
  for (int y = 0; y < height; ++y) {
    std::copy_n(values.data() + static_cast<std::size_t>(y) * width, width,
                square.data() + (y + half) * paddedWidth + half);
  }
  maximumFromEach(square, 1, window);
  maximumFromEach(square, static_cast<std::ptrdiff_t>(paddedWidth), window);
  // The square around a pixel starts at its own place in the padded copy:
  // close the rows up, each to a place before its own.
  for (int y = 0; y < height; ++y) {
    std::copy_n(square.data() + y * paddedWidth, width, square.data() + static_cast<std::size_t>(y) * width);
  }
  square.resize(static_cast<std::size_t>(width) * height);
  return square;
}

}  // namespace

GreyPicture darkOnLight(const RgbPicture& picture) {
  const RgbPicture ground = groundOfRegions(picture, kGroundRow, kGroundColumn);
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  std::vector<float> difference(count);
  for (std::size_t i = 0; i < count; ++i) {
    // In whole numbers, which vectorise: at most 3 × 255², exact as a float.
    int sum = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const int step = picture.pixels[i * 3 + c] - ground.pixels[i * 3 + c];
      sum += step * step;
    }
    difference[i] = std::sqrt(static_cast<float>(sum));
  }
  // Pictures smaller than the square: each pixel against its own difference.
  const std::vector<float> strongest =
      kContrastWindow <= std::min(picture.width, picture.height)
          ? squareMaximum(difference, picture.width, picture.height, kContrastWindow)
          : difference;
  GreyPicture out{.width = picture.width, .height = picture.height};
  out.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float scale = std::max(kLeastContrast, strongest[i]);
    out.pixels[i] = static_cast<std::uint8_t>(std::clamp(255 - difference[i] / scale * 255, 0.0f, 255.0f));
  }
  return out;
}

GreyPicture enlarge(const GreyPicture& picture, int scale) {
  if (scale == 1) return picture;
  if (!vipsStarted()) throw RecognitionError("libvips cannot start");
  try {
    return toPicture<GreyPicture>(
        fromPicture(picture).resize(scale, vips::VImage::option()->set("kernel", VIPS_KERNEL_CUBIC)));
  } catch (const vips::VError& error) {
    raise(error);
  }
}

}  // namespace tovek::recognition
