// The libvips decoder: each accepted format through its own loader only, and
// no loader of libvips's own choosing once the decoder has started.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "image_magick.hpp"
#include "platform/vips_image.hpp"
#include "recognition/image_format.hpp"
#include "recognition/image_input.hpp"

namespace tovek::recognition {
namespace {

std::string contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool hasOperation(const char* nickname) { return vips_type_find("VipsOperation", nickname) != 0; }

// First in this file, so that no other test has loaded a module yet when the
// tests share one process.
TEST(VipsDecoder, LoadsTheModuleOfAFormatOnlyWhenAnImageOfItComes) {
  VipsDecoder decoder;
  ASSERT_TRUE(decoder.open(ImageFormat::png, testing::magick({"-size", "8x8", "xc:white", "png:-"})));
  for (const char* loader : {"magickload_buffer", "heifload_buffer", "jxlload_buffer", "pdfload_buffer",
                             "openslideload_source"}) {
    EXPECT_FALSE(hasOperation(loader)) << loader;
  }
  ASSERT_TRUE(decoder.open(ImageFormat::bmp, testing::magick({"-size", "8x8", "xc:white", "bmp:-"})));
  EXPECT_TRUE(hasOperation("magickload_buffer"));
  // Neither PDF nor OpenSlide ever comes: no accepted format needs them.
  EXPECT_FALSE(hasOperation("pdfload_buffer"));
  EXPECT_FALSE(hasOperation("openslideload_source"));
}

// The fuzzing seeds: a small picture in every accepted format and flavour.
TEST(VipsDecoder, EveryAcceptedFormatDecodes) {
  VipsDecoder decoder;
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TOVEK_SEED_DIR)) {
    const std::string bytes = contents(entry.path());
    const std::string name = entry.path().filename();
    ASSERT_TRUE(formatOf(bytes)) << name;
    const auto image = decodeWithinLimits(decoder, bytes);
    const bool drawing = name.ends_with(".svg"), turned = name.starts_with("turned");
    EXPECT_EQ(image->width(), drawing ? 48 : 24) << name;
    EXPECT_EQ(image->height(), drawing ? 24 : 12) << name;
    EXPECT_EQ(image->orientation().value_or(1), turned ? 6u : 1u) << name;
    ++seen;
  }
  EXPECT_GE(seen, 10);
}

TEST(VipsDecoder, OnlyTheLoaderOfTheNamedFormatReadsTheBytes) {
  VipsDecoder decoder;
  const std::string png = testing::magick({"-size", "8x8", "xc:white", "png:-"});
  ASSERT_TRUE(decoder.open(ImageFormat::png, png));
  for (const ImageFormat other : {ImageFormat::jpeg, ImageFormat::tiff, ImageFormat::svg}) {
    EXPECT_FALSE(decoder.open(other, png));
  }
}

// Every loader libvips has, by nickname.
std::vector<std::string> allLoaders() {
  std::vector<std::string> names;
  vips_type_map_all(
      g_type_from_name("VipsForeignLoad"),
      [](GType type, void* into) -> void* {
        if (!G_TYPE_IS_ABSTRACT(type)) {
          auto* objectClass = VIPS_OBJECT_CLASS(g_type_class_ref(type));
          static_cast<std::vector<std::string>*>(into)->push_back(objectClass->nickname);
        }
        return nullptr;
      },
      &names);
  return names;
}

// What libvips says when `loader` is asked to read `png` (from a buffer, a
// source or the file `path`, as the loader takes it); empty when it reads it.
std::string loadError(const std::string& loader, const std::string& png, const std::string& path) {
  vips::VImage out;
  vips::VOption* options = vips::VImage::option()->set("out", &out);
  VipsBlob* blob = vips_blob_new(nullptr, png.data(), png.size());
  if (loader.ends_with("_buffer")) {
    options->set("buffer", blob);
  } else if (loader.ends_with("_source")) {
    options->set("source", vips::VSource::new_from_memory(png.data(), png.size()));
  } else {
    options->set("filename", path.c_str());
  }
  vips_area_unref(VIPS_AREA(blob));
  try {
    vips::VImage::call(loader.c_str(), options);
    return "";
  } catch (const vips::VError& error) {
    vips_error_clear();
    return error.what();
  }
}

TEST(VipsDecoder, NoOtherLoaderGivesAnImageOnceStarted) {
  VipsDecoder decoder;
  const std::string png = testing::magick({"-size", "8x8", "xc:white", "png:-"});
  ASSERT_TRUE(decoder.open(ImageFormat::png, png));
  const std::string path = ::testing::TempDir() + "vips_decoder_test.png";
  std::ofstream(path, std::ios::binary) << png;
  const std::set<std::string> open{"pngload_buffer",  "jpegload_buffer", "gifload_buffer",
                                   "webpload_buffer", "tiffload_buffer", "magickload_buffer",
                                   "heifload_buffer", "jxlload_buffer",  "svgload_buffer"};
  const std::vector<std::string> loaders = allLoaders();
  // fitsload, matrixload, ... and the source loaders; those of modules only
  // once a module is loaded
  EXPECT_GT(loaders.size(), 30u);
  // Some loaders (PDF, HEIF from a source) begin to parse before libvips
  // checks the block, so the program never leaves the choice to libvips; but
  // none gives an image, not even the file and source loaders of PNG.
  for (const std::string& loader : loaders) {
    if (!open.contains(loader)) EXPECT_NE(loadError(loader, png, path), "") << loader;
  }
  EXPECT_EQ(loadError("pngload_buffer", png, path), "");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tovek::recognition
