/*
 * Acts as the keyboard and pointer of a running compositor by calling Mutter over D-Bus. The
 * constructor works in a chain where each step needs the one before: connect, create a
 * remote-desktop session, read its id, create a screen cast carrying that id, record the monitor,
 * then start the session. It leaves the connection, the session path and the stream path in State,
 * and key and click address their events with them. Every request goes through State::call, which
 * blocks until Mutter answers or five seconds pass.
 */
#include "support/mutter_remote_input.hpp"

#include <gio/gio.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace tovek::testing {

namespace {

constexpr const char* kMutterRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kMutterScreenCast = "org.gnome.Mutter.ScreenCast";
constexpr int kLeftButton = 0x110;  // BTN_LEFT of linux/input-event-codes.h

}  // namespace

struct MutterRemoteInput::State {
  GDBusConnection* connection = nullptr;
  std::string remoteSession;
  std::string stream;

  // Also runs when the constructor throws part way, so each step checks how far the setup got: no
  // connection means nothing to undo, and an empty session path means there is nothing to stop.
  // Stop is sent as not required, because a throw from a destructor would end the process.
  ~State() {
    if (connection == nullptr) return;
    if (!remoteSession.empty()) call(remoteSession.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", "Stop", nullptr, false);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }

  // Calls a method of Mutter; the reply's values, or a throw when `required`.
  GVariant* call(const char* path, const char* interface, const char* method, GVariant* arguments,
                 bool required = true) {
    // The bus name follows from the interface's prefix: "org.gnome.Mutter.ScreenCast.Session" goes
    // to the screen-cast name. Everything else, including org.freedesktop.DBus.Properties, goes to
    // the remote-desktop name, so properties can be read this way only from remote-desktop
    // objects.
    const std::string name = std::string(interface).rfind(kMutterScreenCast, 0) == 0 ? kMutterScreenCast
                                                                                       : kMutterRemoteDesktop;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, name.c_str(), path, interface, method, arguments,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply == nullptr && required) {
      // The message is copied into the string before the error that owns it is freed.
      const std::string why = std::string(interface) + "." + method + ": " + error->message;
      g_error_free(error);
      throw std::runtime_error(why);
    }
    if (error != nullptr) g_error_free(error);
    return reply;
  }

  // Takes over the reply and releases it. "&o" only borrows the text inside the reply, so the path
  // is copied before the unref.
  std::string objectPath(GVariant* reply) {
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string result = path;
    g_variant_unref(reply);
    return result;
  }
};

MutterRemoteInput::MutterRemoteInput(const std::string& busAddress, const std::string& connector)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  GError* error = nullptr;
  s.connection = g_dbus_connection_new_for_address_sync(
      busAddress.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (s.connection == nullptr) {
    const std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot connect to the session bus: " + why);
  }
  // With exit-on-close set, GLib would end the whole test process when the bus goes away.
  g_dbus_connection_set_exit_on_close(s.connection, FALSE);
  s.remoteSession = s.objectPath(
      s.call("/org/gnome/Mutter/RemoteDesktop", kMutterRemoteDesktop, "CreateSession", nullptr));
  GVariant* id = s.call(s.remoteSession.c_str(), "org.freedesktop.DBus.Properties", "Get",
                        g_variant_new("(ss)", "org.gnome.Mutter.RemoteDesktop.Session", "SessionId"));
  GVariant* value = nullptr;
  // Properties.Get wraps its answer in a variant, so the string is one level further in; it is
  // copied out before both values are released.
  g_variant_get(id, "(v)", &value);
  const std::string sessionID = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(id);

  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  // This id ties the cast to the remote-desktop session, so that the stream recorded below can
  // serve as the frame of reference for pointer positions.
  g_variant_builder_add(&properties, "{sv}", "remote-desktop-session-id", g_variant_new_string(sessionID.c_str()));
  const std::string castSession = s.objectPath(
      s.call("/org/gnome/Mutter/ScreenCast", kMutterScreenCast, "CreateSession", g_variant_new("(a{sv})", &properties)));
  GVariantBuilder none;
  g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
  s.stream = s.objectPath(s.call(castSession.c_str(), "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                                 g_variant_new("(sa{sv})", connector.c_str(), &none)));
  g_variant_unref(s.call(s.remoteSession.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr));
}

// Defaulted here and not in the header, because unique_ptr can delete State only where its
// definition is known.
MutterRemoteInput::~MutterRemoteInput() = default;

void MutterRemoteInput::key(std::uint32_t keysym) {
  // Each call waits for its reply, so the press has been answered before the release is sent.
  for (const bool pressed : {true, false}) {
    g_variant_unref(state_->call(state_->remoteSession.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
                                 "NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, gboolean(pressed))));
  }
}

void MutterRemoteInput::click(double x, double y) {
  State& s = *state_;
  g_variant_unref(s.call(s.remoteSession.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
                         "NotifyPointerMotionAbsolute", g_variant_new("(sdd)", s.stream.c_str(), x, y)));
  // A button at once after the motion lands where the pointer was.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (const bool pressed : {true, false}) {
    g_variant_unref(s.call(s.remoteSession.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerButton",
                           g_variant_new("(ib)", kLeftButton, gboolean(pressed))));
  }
}

}  // namespace tovek::testing
