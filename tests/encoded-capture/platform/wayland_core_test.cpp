// The Wayland backend's parts that need no desktop: the backend choice, the
// restore-token file and how a stream picture becomes the output picture.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/wayland/backend_choice.hpp"
#include "platform/wayland/latest_portal_picture.hpp"
#include "platform/wayland/restore_token_store.hpp"

namespace tovek {
namespace {

// The returned lookup owns the map, so the pointers it hands out last as long as that lookup or
// the copy that was asked. A missing name gives nullptr while a name set to nothing gives "",
// which lets the tests tell the two apart.
EnvironmentLookup environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> const char* {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : found->second.c_str();
  };
}

TEST(BackendChoice, FollowsTheSessionUnlessOverridden) {
  struct Case {
    std::map<std::string, std::string> env;
    CaptureBackend want;
  };
  // An empty variable counts as unset, both for WAYLAND_DISPLAY and for the override. A valid
  // override wins over the session in either direction, and with no sign of Wayland the choice
  // falls to X11, even without DISPLAY.
  const Case cases[] = {
      {{}, CaptureBackend::x11},
      {{{"DISPLAY", ":0"}}, CaptureBackend::x11},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, CaptureBackend::portal},
      {{{"WAYLAND_DISPLAY", ""}}, CaptureBackend::x11},
      {{{"XDG_SESSION_TYPE", "wayland"}}, CaptureBackend::portal},
      {{{"XDG_SESSION_TYPE", "x11"}}, CaptureBackend::x11},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"TOVEK_CAPTURE_BACKEND", "x11"}}, CaptureBackend::x11},
      {{{"DISPLAY", ":0"}, {"TOVEK_CAPTURE_BACKEND", "portal"}}, CaptureBackend::portal},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"TOVEK_CAPTURE_BACKEND", ""}}, CaptureBackend::portal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseCaptureBackend(environment(c.env)), c.want) << ::testing::PrintToString(c.env);
  }
  // The override is matched exactly: another letter case, a session type's name or a trailing
  // space is refused. The message must quote the value, which makes a stray space visible.
  for (const char* wrong : {"X11", "wayland", "portal "}) {
    try {
      chooseCaptureBackend(environment({{"TOVEK_CAPTURE_BACKEND", wrong}}));
      ADD_FAILURE() << wrong << " was accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), "TOVEK_CAPTURE_BACKEND must be x11 or portal, not \"" + std::string(wrong) + "\"");
    }
  }
}

// Gives each test a new directory of its own, so no token from one test can be found by another.
class TokenFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tovek-token-XXXXXX";
    // mkdtemp replaces the X's in the array itself, so `root` can only be set after the call.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

TEST_F(TokenFolder, StoresOneTokenForItsOwnerAlone) {
  const auto env = environment({{"XDG_STATE_HOME", root.string()}});
  const RestoreTokenStore store = RestoreTokenStore::forUser(env, PortalSource::monitor);
  const RestoreTokenStore windows = RestoreTokenStore::forUser(env, PortalSource::window);
  EXPECT_EQ(store.file(), root / "tovek-encoded-capture" / "restore-token");
  EXPECT_EQ(windows.file(), root / "tovek-encoded-capture" / "window-restore-token");
  EXPECT_EQ(store.load(), std::nullopt);

  ::umask(0);  // the mode must not depend on the caller's umask
  store.save("first-token");
  ::umask(022);
  struct stat info{};
  ASSERT_EQ(::stat(store.file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(store.load(), "first-token");

  store.save("second-token");
  EXPECT_EQ(store.load(), "second-token");
  EXPECT_FALSE(std::filesystem::exists(store.file().string() + ".new"));
  // Another store on the same folder sees the same token.
  EXPECT_EQ(RestoreTokenStore(root / "tovek-encoded-capture", PortalSource::monitor).load(), "second-token");
  // The window's grant is kept apart: neither replaces the other.
  EXPECT_EQ(windows.load(), std::nullopt);
  windows.save("window-token");
  EXPECT_EQ(windows.load(), "window-token");
  EXPECT_EQ(store.load(), "second-token");
}

TEST_F(TokenFolder, AnUnusableFileIsNoToken) {
  const RestoreTokenStore store(root / "state", PortalSource::window);
  std::filesystem::create_directories(root / "state");
  for (const std::string& content : {std::string(), std::string("\n"), std::string(5000, 'x')}) {
    std::ofstream(store.file()) << content;
    EXPECT_EQ(store.load(), std::nullopt) << content.size() << " bytes";
  }
}

TEST_F(TokenFolder, WhereTheStoreLives) {
  EXPECT_EQ(RestoreTokenStore::forUser(environment({{"HOME", "/home/ann"}}), PortalSource::monitor).file(),
            "/home/ann/.local/state/tovek-encoded-capture/restore-token");
  // XDG base directory rules: a relative XDG_STATE_HOME is ignored.
  EXPECT_EQ(RestoreTokenStore::forUser(environment({{"HOME", "/home/ann"}, {"XDG_STATE_HOME", "state"}}),
                                       PortalSource::window)
                .file(),
            "/home/ann/.local/state/tovek-encoded-capture/window-restore-token");
  EXPECT_THROW(RestoreTokenStore::forUser(environment({}), PortalSource::monitor), std::runtime_error);
  // A store that cannot be written says where and why.
  std::ofstream(root / "file") << "not a folder";
  try {
    RestoreTokenStore(root / "file" / "below", PortalSource::monitor).save("token");
    ADD_FAILURE() << "saved below a file";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find((root / "file").string()), std::string::npos) << error.what();
  }
}

TEST(SourceArea, WholePointsInsideTheDisplay) {
  struct Case {
    std::optional<Rect> source;
    Rect want;
  };
  // The origin rounds down and the far edge rounds up, so no requested part is lost: 10.5 + 100 =
  // 110.5 becomes 111, and 111 - 10 gives a width of 101. Edges are then held to the display: 600
  // + 100 is cut to 640, leaving 40. A rectangle wholly to the right ends up at x 640 with width
  // 0.
  const Case cases[] = {
      {std::nullopt, {0, 0, 640, 360}},
      {Rect{10, 20, 100, 50}, {10, 20, 100, 50}},
      {Rect{10.5, 20.2, 100, 50}, {10, 20, 101, 51}},
      {Rect{600, 300, 100, 100}, {600, 300, 40, 60}},
      {Rect{700, 0, 10, 10}, {640, 0, 0, 10}},
  };
  for (const Case& c : cases) {
    const Rect got = sourceArea(640, 360, c.source);
    EXPECT_EQ(std::vector<double>({got.x, got.y, got.width, got.height}),
              std::vector<double>({c.want.x, c.want.y, c.want.width, c.want.height}));
  }
}

// A stream picture of four vertical bands, in R, G, B, x or B, G, R, x order.
struct Bands {
  Bands(int w, int h, bool rgb) : width(w), height(h), rgbOrder(rgb) {
    bytes.resize(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Integer division picks the band: at width 400, x 99 gives 396 / 400 = 0 and x 100 gives
        // 1.
        const std::uint32_t colour = kColours[x * 4 / width];  // 0xRRGGBB
        std::uint8_t* at = &bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
        const std::uint8_t r = colour >> 16, g = colour >> 8, b = colour;
        at[0] = rgbOrder ? r : b;
        at[1] = g;
        at[2] = rgbOrder ? b : r;
        at[3] = 0;  // "x": whatever the producer left there
      }
    }
  }
  // The result points into `bytes`, so it may be used only while this object lives. A temporary
  // Bands passed straight to receive() lasts until that statement ends.
  StreamPicture picture() const {
    return {.data = bytes.data(), .stride = width * 4, .streamWidth = width, .streamHeight = height,
            .cropWidth = width, .cropHeight = height, .rgbOrder = rgbOrder};
  }
  static constexpr std::uint32_t kColours[4] = {0xc03030, 0x30c060, 0x3060c0, 0xe0e0e0};
  int width, height;
  bool rgbOrder;
  std::vector<std::uint8_t> bytes;
};

// Reads a BGRA pixel back as 0xRRGGBB, the form of kColours, whichever channel order the stream
// had.
std::uint32_t colourAt(const PixelBuffer& buffer, int x, int y) {
  const std::uint8_t* at = buffer.bgra.data() + std::size_t(y) * std::size_t(buffer.stride()) + std::size_t(x) * 4;
  return std::uint32_t(at[2]) << 16 | std::uint32_t(at[1]) << 8 | at[0];
}

TEST(LatestPortalPicture, ScalesEitherChannelOrderIntoTheOutputSize) {
  for (const bool rgbOrder : {false, true}) {
    for (const auto& [streamWidth, streamHeight] : {std::pair{400, 200}, std::pair{800, 400}, std::pair{200, 100}}) {
      // The display is 400 × 200 points; a stream of another size (a scaled
      // output, or one that changed size mid-take) fills the same output.
      LatestPortalPicture latest(200, 100, 2, 400, 200, std::nullopt);
      latest.receive(Bands(streamWidth, streamHeight, rgbOrder).picture());
      const auto buffer = latest.takeFresh().picture;
      ASSERT_TRUE(buffer);
      ASSERT_TRUE(buffer->i420) << "converted for the encoder already";
      const std::string where = (rgbOrder ? "RGBx " : "BGRx ") + std::to_string(streamWidth);
      for (int band = 0; band < 4; ++band) {
        EXPECT_EQ(colourAt(*buffer, band * 50 + 25, 50), Bands::kColours[band]) << where << " band " << band;
      }
      EXPECT_FALSE(latest.takeFresh().picture) << "a picture is taken once";
    }
  }
}

TEST(LatestPortalPicture, CutsTheSourceRectangleOutOfTheProducersCrop) {
  // The producer's crop drops the stream's first band; the source rectangle
  // selects the right half of what remains, i.e. the last band and a half.
  const Bands bands(800, 100, false);
  StreamPicture picture = bands.picture();
  picture.cropX = 200;
  picture.cropWidth = 600;
  picture.data += 200 * 4;
  LatestPortalPicture latest(60, 20, 1, 300, 50, Rect{150, 0, 150, 50});
  latest.receive(picture);
  const auto taken = latest.takeFresh();
  ASSERT_TRUE(taken.picture);
  EXPECT_EQ(colourAt(*taken.picture, 5, 10), Bands::kColours[2]);
  EXPECT_EQ(colourAt(*taken.picture, 55, 10), Bands::kColours[3]);
  EXPECT_EQ(taken.sourceRect, (Rect{150, 0, 150, 50}));
  EXPECT_EQ(taken.contentRect, (Rect{0, 0, 60, 20})) << "a display's area fills the output";
}

TEST(LatestPortalPicture, APictureWithoutAFreeBufferIsDropped) {
  LatestPortalPicture latest(40, 20, 1, 40, 20, std::nullopt);
  latest.receive(Bands(40, 20, false).picture());
  const auto held = latest.takeFresh().picture;  // the only buffer, held by the encoder
  ASSERT_TRUE(held);
  latest.receive(Bands(40, 20, true).picture());
  EXPECT_FALSE(latest.takeFresh().picture) << "nothing to put a new picture in";
}

TEST(LatestPortalPicture, AWindowIsFittedAndItsSizeFollowsTheProducersCrop) {
  // A window's stream is larger than the window (GNOME casts a window in a
  // stream of the monitor's size); the crop is the window, and it changes
  // when the window is resized.
  const Bands bands(400, 200, false);
  LatestPortalPicture latest(100, 100, 2);
  struct Case {
    std::int32_t cropWidth, cropHeight;
    Rect content;
  };
  for (const Case& c : {Case{200, 100, {0, 0, 100, 50}}, Case{100, 200, {0, 0, 50, 100}}, Case{400, 200, {0, 0, 100, 50}}}) {
    StreamPicture picture = bands.picture();
    picture.cropWidth = c.cropWidth;
    picture.cropHeight = c.cropHeight;
    latest.receive(picture);
    const auto taken = latest.takeFresh();
    const std::string where = std::to_string(c.cropWidth) + " x " + std::to_string(c.cropHeight);
    ASSERT_TRUE(taken.picture) << where;
    EXPECT_EQ(taken.sourceRect, (Rect{0, 0, double(c.cropWidth), double(c.cropHeight)})) << where;
    EXPECT_EQ(taken.contentRect, c.content) << where;
    // The window's left edge shows at the left; beyond the content, black.
    EXPECT_EQ(colourAt(*taken.picture, 1, 1), Bands::kColours[0]) << where;
    EXPECT_EQ(colourAt(*taken.picture, 99, 99), 0u) << where;
    // With no new picture the geometry stays that of the newest one.
    const auto idle = latest.takeFresh();
    EXPECT_FALSE(idle.picture);
    EXPECT_EQ(idle.contentRect, c.content) << where;
  }
}

}  // namespace
}  // namespace tovek
