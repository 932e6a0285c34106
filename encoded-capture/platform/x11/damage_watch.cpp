/*
 * Follows changes of one drawable with a damage object on the server and a flag on this side. The
 * flag is set by handle() when the matching notify arrives, and both take methods clear flag and
 * damage together. Clearing the damage is what arms the next notify, because the server reports
 * only the step from empty to non-empty. Events therefore have to go through handle() before a
 * take method can see the change.
 */
#include "platform/x11/damage_watch.hpp"

#include <xcb/damage.h>
#include <xcb/xfixes.h>

namespace tovek::x11 {

namespace {

// Rectangles that merely touch do not overlap: one covering x 0 to 10 misses an area starting at
// 10.
bool overlaps(const xcb_rectangle_t& r, const Rect& area) {
  return r.x < area.x + area.width && area.x < r.x + r.width && r.y < area.y + area.height &&
         area.y < r.y + r.height;
}

}  // namespace

bool initDamageAndFixes(xcb_connection_t* connection) {
  for (xcb_extension_t* id : {&xcb_damage_id, &xcb_xfixes_id}) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, id);
    if (extension == nullptr || extension->present == 0) return false;
  }
  Reply<xcb_xfixes_query_version_reply_t> fixes(
      xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 2, 0), nullptr));
  Reply<xcb_damage_query_version_reply_t> damage(
      xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr));
  // XFixes needs version 2 because that is where regions, used to read the damaged parts, came in.
  return fixes && fixes->major_version >= 2 && damage;
}

// The server assigns the extension's first event code at run time, so the notify's code is
// computed from it.
DamageWatch::DamageWatch(xcb_connection_t* connection, xcb_drawable_t drawable)
    : connection_(connection),
      notifyType_(xcb_get_extension_data(connection, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY) {
  const xcb_damage_damage_t damage = xcb_generate_id(connection);
  xcb_damage_create(connection, damage, drawable, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  damage_ = Resource(connection, damage,
                     [](xcb_connection_t* c, std::uint32_t d) { xcb_damage_destroy(c, d); });
  // Made once and refilled by each takeChange() that finds the flag set.
  const xcb_xfixes_region_t parts = xcb_generate_id(connection);
  xcb_xfixes_create_region(connection, parts, 0, nullptr);
  parts_ = Resource(connection, parts,
                    [](xcb_connection_t* c, std::uint32_t r) { xcb_xfixes_destroy_region(c, r); });
}

bool DamageWatch::handle(const xcb_generic_event_t& event) {
  // The top bit only marks events sent by another client, so it is masked off before comparing.
  if ((event.response_type & 0x7f) != notifyType_) return false;
  const auto& notify = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
  // Several watches can share a connection and an event code; the damage ID tells them apart.
  if (notify.damage != damage_.id()) return false;
  notified_ = true;
  return true;
}

bool DamageWatch::takeAnyChange() {
  if (!notified_) return false;
  notified_ = false;
  // With no repair region named, the entire damage is cleared, and nothing is read back.
  xcb_damage_subtract(connection_, damage_.id(), XCB_NONE, XCB_NONE);
  return true;
}

bool DamageWatch::takeChange(const Rect& area) {
  if (!notified_) return false;
  notified_ = false;
  // Clearing before the caller grabs means a change during the grab
  // notifies again and the next look sees it.
  xcb_damage_subtract(connection_, damage_.id(), XCB_NONE, parts_.id());
  // Waits for the rectangles that the subtraction moved into the region.
  Reply<xcb_xfixes_fetch_region_reply_t> region(xcb_xfixes_fetch_region_reply(
      connection_, xcb_xfixes_fetch_region(connection_, parts_.id()), nullptr));
  if (!region) return true;  // unknown: report a change rather than miss one
  const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(region.get());
  const int count = xcb_xfixes_fetch_region_rectangles_length(region.get());
  for (int i = 0; i < count; ++i) {
    if (overlaps(rects[i], area)) return true;
  }
  // Damage lay wholly outside the area; it has been cleared all the same.
  return false;
}

}  // namespace tovek::x11
