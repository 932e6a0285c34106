/*
 * Builds a picture of one area of the root window on an off-screen canvas, leaving out the windows
 * of excluded processes. A call to paint() runs compose(), which lays down the root background
 * through the backdrop window and then the layers above it, and grabs the finished canvas into the
 * caller's buffer. Layers live on between compositions, so the damage watches they hold can tell
 * changed() whether another composition is worthwhile. Those watches learn of damage through
 * handle(), so pending events have to be passed in before changed() is asked.
 */
#include "platform/x11/composed_display_source.hpp"

#include <vector>

#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/xfixes.h>

#include "platform/x11/x11_windows.hpp"

namespace tovek::x11 {

namespace {

constexpr std::uint8_t kInputShape = 2;  // SHAPE's input kind

// Takes over a picture that was already created under this ID and frees it with the returned
// owner.
Resource freedPicture(xcb_connection_t* connection, std::uint32_t picture) {
  return Resource(connection, picture,
                  [](xcb_connection_t* c, std::uint32_t p) { xcb_render_free_picture(c, p); });
}

// Automatic mode gives the window off-screen storage while the server still copies it to the
// screen. Parts covered by other windows therefore stay readable, and the user sees no difference.
// The undo has to name the same mode as the redirect.
Resource automaticRedirect(xcb_connection_t* connection, xcb_window_t window) {
  xcb_composite_redirect_window(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  return Resource(connection, window, [](xcb_connection_t* c, std::uint32_t w) {
    xcb_composite_unredirect_window(c, w, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  });
}

// Flattens the reply's nesting of screens, depths and visuals into one lookup table. A failed
// query gives an empty table, with which formatOf() finds nothing and the constructor throws.
std::map<xcb_visualid_t, std::uint32_t> visualFormats(xcb_connection_t* connection) {
  std::map<xcb_visualid_t, std::uint32_t> formats;
  Reply<xcb_render_query_pict_formats_reply_t> reply(xcb_render_query_pict_formats_reply(
      connection, xcb_render_query_pict_formats(connection), nullptr));
  if (!reply) return formats;
  for (auto screen = xcb_render_query_pict_formats_screens_iterator(reply.get()); screen.rem > 0;
       xcb_render_pictscreen_next(&screen)) {
    for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem > 0;
         xcb_render_pictdepth_next(&depth)) {
      for (auto visual = xcb_render_pictdepth_visuals_iterator(depth.data); visual.rem > 0;
           xcb_render_pictvisual_next(&visual)) {
        formats[visual.data->visual] = visual.data->format;
      }
    }
  }
  return formats;
}

}  // namespace

// One top-level window as the composition sees it.
struct ComposedDisplaySource::Layer {
  // Decided once, when the layer is made, and kept for the layer's lifetime.
  bool excluded = false;
  // Declared before the picture and the damage watch so that it is destroyed after them: members
  // go in reverse order.
  Resource redirect;
  // Empty for an excluded window or one whose visual has no picture format; compose() skips such
  // layers.
  Resource picture;
  // Null in the same cases in which the picture is empty.
  std::unique_ptr<DamageWatch> damage;
  // Set by layerFor() during a composition; layers left unmarked are dropped at its end.
  bool seen = false;
};

bool initCompositeAndRender(xcb_connection_t* connection) {
  for (xcb_extension_t* id : {&xcb_composite_id, &xcb_render_id}) {
    // Presence is checked before a version is asked for, because xcb shuts the connection down
    // when a request is sent for an extension the server lacks.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, id);
    if (extension == nullptr || extension->present == 0) return false;
  }
  Reply<xcb_composite_query_version_reply_t> composite(xcb_composite_query_version_reply(
      connection, xcb_composite_query_version(connection, 0, 4), nullptr));
  Reply<xcb_render_query_version_reply_t> render(
      xcb_render_query_version_reply(connection, xcb_render_query_version(connection, 0, 11), nullptr));
  // Composite 0.2, 0.4 or 1.0 passes and 0.1 does not; for Render, getting a reply is enough.
  return composite && (composite->major_version > 0 || composite->minor_version >= 2) && render;
}

ComposedDisplaySource::ComposedDisplaySource(xcb_connection_t* connection, const xcb_screen_t& screen,
                                             const Rect& area, std::set<std::int32_t> excludedProcesses)
    : connection_(connection),
      root_(screen.root),
      area_(area),
      excluded_(std::move(excludedProcesses)),
      atoms_(internAtoms(connection)),
      formats_(visualFormats(connection)),
      rootDamage_(connection, screen.root),
      grabber_(connection) {
  const auto width = std::uint16_t(area.width);
  const auto height = std::uint16_t(area.height);
  // One format serves both backdrop and canvas, since both take the root's depth. The lookup
  // relies on formats_ having been filled by the initialiser list.
  const std::uint32_t rootFormat = formatOf(screen.root_visual);
  if (rootFormat == 0) {
    throw StreamError(StreamFault::failedToStart, "The screen has no picture format");
  }

  // A window whose background is its parent's shows the root background in
  // its own pixmap. Kept off the screen where the server allows it (a
  // compositing manager may own that right; then it sits below every other
  // window, showing what the root would show there), and never takes input.
  const xcb_window_t backdrop = xcb_generate_id(connection);
  // The values must stand in the order of their mask bits, background pixmap first. The 1 sets
  // override-redirect, which keeps a window manager from framing or moving the window.
  const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
  // Depth and visual are copied from the root: a parent-relative background is an error when the
  // depths differ.
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, backdrop, root_, std::int16_t(area.x),
                    std::int16_t(area.y), width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
  backdrop_ = Resource(connection, backdrop,
                       [](xcb_connection_t* c, std::uint32_t w) { xcb_destroy_window(c, w); });
  // An empty input region lets pointer events pass through to whatever lies below. The server
  // copies the region into the window's shape, so it can be destroyed right after.
  const xcb_xfixes_region_t nothing = xcb_generate_id(connection);
  xcb_xfixes_create_region(connection, nothing, 0, nullptr);
  xcb_xfixes_set_window_shape_region(connection, backdrop, kInputShape, 0, 0, nothing);
  xcb_xfixes_destroy_region(connection, nothing);
  // The checked form brings a refusal back here, where it selects the branch, instead of as a
  // later error event.
  if (succeeded(connection, xcb_composite_redirect_window_checked(connection, backdrop,
                                                                  XCB_COMPOSITE_REDIRECT_MANUAL))) {
    backdropRedirect_ = Resource(connection, backdrop, [](xcb_connection_t* c, std::uint32_t w) {
      xcb_composite_unredirect_window(c, w, XCB_COMPOSITE_REDIRECT_MANUAL);
    });
  } else {
    backdropRedirect_ = automaticRedirect(connection, backdrop);
  }
  // Lowered before it is mapped, so that it does not show up on top of other windows for a moment.
  const std::uint32_t bottom = XCB_STACK_MODE_BELOW;
  xcb_configure_window(connection, backdrop, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
  xcb_map_window(connection, backdrop);
  const std::uint32_t drawInferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
  const xcb_render_picture_t backdropPicture = xcb_generate_id(connection);
  xcb_render_create_picture(connection, backdropPicture, backdrop, rootFormat, XCB_RENDER_CP_SUBWINDOW_MODE,
                            &drawInferiors);
  backdropPicture_ = freedPicture(connection, backdropPicture);

  // A new pixmap has undefined content; compose() covers its whole surface with the backdrop
  // before blending windows onto it.
  const xcb_pixmap_t canvas = xcb_generate_id(connection);
  xcb_create_pixmap(connection, screen.root_depth, canvas, root_, width, height);
  canvas_ = Resource(connection, canvas, [](xcb_connection_t* c, std::uint32_t p) { xcb_free_pixmap(c, p); });
  const xcb_render_picture_t canvasPicture = xcb_generate_id(connection);
  xcb_render_create_picture(connection, canvasPicture, canvas, rootFormat, 0, nullptr);
  canvasPicture_ = freedPicture(connection, canvasPicture);
}

ComposedDisplaySource::~ComposedDisplaySource() = default;

// Returns 0 for an unknown visual, which cannot be mistaken for a format because 0 is not a valid
// resource ID.
std::uint32_t ComposedDisplaySource::formatOf(xcb_visualid_t visual) const {
  auto found = formats_.find(visual);
  return found == formats_.end() ? 0 : found->second;
}

// Offers the event to one watch after another and stops at the first that takes it, since a notify
// names a single damage object.
void ComposedDisplaySource::handle(const xcb_generic_event_t& event) {
  if (rootDamage_.handle(event)) return;
  for (auto& [window, layer] : layers_) {
    if (layer->damage && layer->damage->handle(event)) return;
  }
}

bool ComposedDisplaySource::changed() {
  // Windows beneath an excluded one change without changing the screen.
  bool any = rootDamage_.takeChange(area_);
  // The loop does not stop at the first change: a watch left unread would report old damage on the
  // next call. Layer damage counts wherever in the window it lies, even outside the captured area.
  for (auto& [window, layer] : layers_) {
    if (layer->damage && layer->damage->takeAnyChange()) any = true;
  }
  return any;
}

// Finds the window's layer or makes it on first sight, and marks it as seen. The visual matters
// only when the layer is made. The returned pointer stays good until compose() erases the entry.
ComposedDisplaySource::Layer* ComposedDisplaySource::layerFor(xcb_window_t window, xcb_visualid_t visual) {
  auto& slot = layers_[window];
  if (!slot) {
    slot = std::make_unique<Layer>();
    // A top-level window may be a window manager's frame, so the process is looked up on the
    // client window, or on the window itself when no client is found.
    const auto client = clientWindow(connection_, atoms_, window);
    slot->excluded = excluded_.contains(windowProcessID(connection_, atoms_, client.value_or(window)));
    const std::uint32_t format = formatOf(visual);
    // A layer without a picture is still stored, which saves repeating the process lookup for that
    // window in later compositions.
    if (!slot->excluded && format != 0) {
      slot->redirect = automaticRedirect(connection_, window);
      // Without this mode the areas covered by child windows would be clipped out, and a framed
      // client is such a child.
      const std::uint32_t drawInferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
      const xcb_render_picture_t picture = xcb_generate_id(connection_);
      xcb_render_create_picture(connection_, picture, window, format, XCB_RENDER_CP_SUBWINDOW_MODE,
                                &drawInferiors);
      slot->picture = freedPicture(connection_, picture);
      slot->damage = std::make_unique<DamageWatch>(connection_, window);
    }
  }
  slot->seen = true;
  return slot.get();
}

// The server lists children from bottom to top, so painting them in list order gives the stacking
// seen on screen.
void ComposedDisplaySource::compose() {
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
  std::vector<xcb_get_geometry_cookie_t> geometryCookies;
  // Sends the whole batch before reading a reply, so 40 windows cost roughly one round trip
  // instead of 80.
  for (int i = 0; i < count; ++i) {
    attributeCookies.push_back(xcb_get_window_attributes(connection_, children[i]));
    geometryCookies.push_back(xcb_get_geometry(connection_, children[i]));
  }
  for (auto& [window, layer] : layers_) layer->seen = false;

  // The background may have changed since the backdrop was last painted.
  xcb_clear_area(connection_, 0, backdrop_.id(), 0, 0, 0, 0);
  // The source operator overwrites the canvas, which wipes out the previous composition.
  xcb_render_composite(connection_, XCB_RENDER_PICT_OP_SRC, backdropPicture_.id(), XCB_NONE,
                       canvasPicture_.id(), 0, 0, 0, 0, 0, 0, std::uint16_t(area_.width),
                       std::uint16_t(area_.height));
  for (int i = 0; i < count; ++i) {
    // Both replies are fetched before the window can be skipped, so none is left queued on the
    // connection.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, attributeCookies[i], nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, geometryCookies[i], nullptr));
    // A reply is missing when the window vanished after the tree was read. The backdrop is a child
    // of the root too and is already painted, and input-only windows have no pixels. A window
    // skipped here stays unmarked, so an unmapped one loses its layer and gets a new one when it
    // is mapped again.
    if (!attributes || !geometry || children[i] == backdrop_.id() ||
        attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
      continue;
    }
    const Layer* layer = layerFor(children[i], attributes->visual);
    if (!layer->picture) continue;
    // Geometry gives the outer corner of the border, while the picture starts inside it. With x
    // 100, border 2 and area x 50, left is 52. A window starting left of the area gets a negative
    // value, and the canvas clips it.
    const double left = geometry->x + geometry->border_width - area_.x;
    const double top = geometry->y + geometry->border_width - area_.y;
    // The over operator blends by alpha, so translucent windows let those painted earlier show
    // through.
    xcb_render_composite(connection_, XCB_RENDER_PICT_OP_OVER, layer->picture.id(), XCB_NONE,
                         canvasPicture_.id(), 0, 0, 0, 0, std::int16_t(left), std::int16_t(top),
                         geometry->width, geometry->height);
  }
  // Erasing a layer also releases its damage watch, picture and redirection.
  std::erase_if(layers_, [](const auto& entry) { return !entry.second->seen; });
}

// Grabs from 0, 0 because the canvas starts at the area's corner. The grab is sent after the
// composite requests on the same connection, so it reads the finished picture.
std::optional<Rect> ComposedDisplaySource::paint(PixelBuffer& out) {
  compose();
  auto pixels = grabber_.grab(canvas_.id(), 0, 0, std::uint16_t(area_.width), std::uint16_t(area_.height));
  if (!pixels) return std::nullopt;
  fillFrame(*pixels, out);
  return contentRect(out.width, out.height);
}

Rect ComposedDisplaySource::contentRect(std::int32_t width, std::int32_t height) {
  return {0, 0, double(width), double(height)};
}

}  // namespace tovek::x11
