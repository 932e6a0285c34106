/*
 * Talks to the desktop portal over a private session bus connection to get a screen cast granted
 * and to open its PipeWire connection. Method calls block the calling thread, while signals arrive
 * on a loop thread with its own GLib context; a request subscribes there, makes its call and waits
 * for the answer to be passed across. Starting runs three such requests in order, each needing the
 * one before, and then watches for the session's end. The PipeWire connection can be opened only
 * with the session handle that the start obtains. Destruction silences the lost handler first,
 * then closes the session, the loop thread and the connection.
 */
#include "platform/wayland/portal_session.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace tovek {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
// ScreenCast values: source type monitor or window; cursor hidden or
// embedded; keep the permission until it is revoked.
constexpr std::uint32_t kSourceMonitor = 1;
constexpr std::uint32_t kSourceWindow = 2;
constexpr std::uint32_t kCursorHidden = 1;
constexpr std::uint32_t kCursorEmbedded = 2;
constexpr std::uint32_t kPersistUntilRevoked = 2;
// The first ScreenCast version with restore tokens.
constexpr std::uint32_t kPersistVersion = 4;

struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

struct ErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

// Takes ownership of `error`, which may be null. For an error sent by the other side, GLib puts
// the D-Bus error name before the message; stripping it leaves the text meant for a person.
[[noreturn]] void fail(const std::string& what, GError* error) {
  Error owned(error);
  std::string why = owned ? owned->message : "no reason given";
  if (owned) {
    gchar* remote = g_dbus_error_get_remote_error(owned.get());
    if (remote != nullptr) g_dbus_error_strip_remote_error(owned.get()), why = owned->message;
    g_free(remote);
  }
  throw PortalError(what + ": " + why);
}

// At most nine digits after the prefix, so the result uses only characters that are valid in a
// D-Bus object path, where it becomes the last element.
std::string randomToken() {
  static std::mt19937 generator{std::random_device{}()};
  return "tovek" + std::to_string(generator() % 1'000'000'000);
}

// One Response signal of a request object, waited for by the caller.
struct Response {
  std::mutex mutex;
  std::condition_variable arrived;
  bool done = false;
  // Starts as a failure: 0 is success, 1 is cancelled by the user, and anything else counts as
  // refused.
  std::uint32_t code = 2;
  Variant results;
};

// Runs on the loop thread. `data` points at a Response on the stack of the waiting request, which
// therefore must not return while this can still run.
void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data) {
  auto* response = static_cast<Response*>(data);
  std::uint32_t code = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  std::lock_guard lock(response->mutex);
  response->code = code;
  // The format string above yields a reference of our own, so the results outlive the signal's
  // parameters.
  response->results.reset(results);
  response->done = true;
  response->arrived.notify_all();
}

}  // namespace

// Holds what the loop thread and the callers share. The signal handlers get a plain pointer to it,
// so it must stay in place until they are unsubscribed and the thread has ended.
struct PortalSession::State {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread loopThread;
  GDBusConnection* connection = nullptr;
  std::string sessionHandle;
  std::string sender;  // the unique name as request paths spell it
  std::uint32_t version = 0;
  std::uint32_t cursorModes = 0;
  std::uint32_t sourceTypes = 0;
  std::vector<guint> subscriptions;
  guint nameWatch = 0;
  std::mutex lostMutex;
  std::function<void(const std::string&, bool)> lost;
  bool lostReported = false;

  // Also runs when the session's constructor throws, so each part may be absent: without a bus
  // address there is neither a thread nor a connection.
  ~State() {
    if (connection != nullptr) {
      for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(connection, id);
      if (nameWatch != 0) g_bus_unwatch_name(nameWatch);
    }
    g_main_loop_quit(loop);
    // Joined before the connection, loop and context are released, since the thread uses them
    // until it ends.
    if (loopThread.joinable()) loopThread.join();
    if (connection != nullptr) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // Passes on the first loss only, whichever of the two watchers sees it. Without a handler
  // nothing is recorded as reported.
  void reportLost(const std::string& why, bool closed) {
    std::function<void(const std::string&, bool)> call;
    {
      std::lock_guard lock(lostMutex);
      if (lostReported || !lost) return;
      lostReported = true;
      // Copied so that the call runs without the lock and the handler may itself use onLost. A
      // call already copied can still run after the handler was cleared, so what it captured must
      // be kept alive by the copy.
      call = lost;
    }
    call(why, closed);
  }

  // Subscriptions deliver their signals on the context that is the thread's
  // default when they are made: the loop thread's own, so they are made there.
  template <typename Subscribe>
  auto onOwnContext(Subscribe subscribe) {
    // The result needs a default value because it is assigned on the loop thread; run returns only
    // after that, which makes the references captured by `subscribe` valid throughout.
    decltype(subscribe()) result{};
    run([&] { result = subscribe(); });
    return result;
  }

  // Runs `work` on the loop thread and returns once it has run there, after
  // everything queued before it.
  void run(const std::function<void()>& work) {
    // Lives on the caller's stack, which is sound because run does not return before `ran` is set.
    struct Call {
      const std::function<void()>& work;
      std::mutex mutex;
      std::condition_variable done;
      bool ran = false;
    } call{work};
    // Called from another thread, this queues the work, even if the loop has not begun to run yet.
    // Called on the loop thread, it runs the work at once, so the wait below finds it done.
    g_main_context_invoke(
        context,
        [](gpointer data) {
          auto* c = static_cast<Call*>(data);
          c->work();
          // Setting and notifying under the lock keeps the waiter from returning, and so from
          // destroying the condition variable, before the notification is made.
          std::lock_guard lock(c->mutex);
          c->ran = true;
          c->done.notify_all();
          return G_SOURCE_REMOVE;
        },
        &call);
    std::unique_lock lock(call.mutex);
    call.done.wait(lock, [&] { return call.ran; });
  }

  // Reads one property of the ScreenCast interface, waiting at most 5 seconds. The reply wraps the
  // value in a variant; the inner value is returned with its own reference.
  Variant property(const char* name) {
    GError* error = nullptr;
    Variant reply(g_dbus_connection_call_sync(
        connection, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kScreenCast, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        &error));
    if (!reply) fail("the ScreenCast portal is unavailable", error);
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return Variant(value);
  }

  // Calls `method` with a fresh handle_token put into `options`, and waits
  // for the Response of the request it creates: the results on success.
  Variant request(const char* method, const char* step, GVariant* (*arguments)(void*, GVariant*), void* argument,
                  GVariantBuilder* options, int timeoutSeconds) {
    // The token decides the path of the request object, so the path is known before the call.
    // Sender 1_42 and token tovek7 give /org/freedesktop/portal/desktop/request/1_42/tovek7.
    const std::string token = randomToken();
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    const std::string path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    Response response;
    // Subscribed before the call, so that a fast answer is not missed.
    const guint id = onOwnContext([&] {
      return g_dbus_connection_signal_subscribe(connection, kPortalName, "org.freedesktop.portal.Request",
                                                "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                onResponse, &response, nullptr);
    });
    GError* error = nullptr;
    // The reply only says that the request was accepted; the outcome comes later with the Response
    // signal. Ending the builder consumes it, so the caller has to initialise it again for the
    // next request.
    Variant reply(g_dbus_connection_call_sync(connection, kPortalName, kPortalPath, kScreenCast, method,
                                              arguments(argument, g_variant_builder_end(options)),
                                              G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, timeoutSeconds * 1000,
                                              nullptr, &error));
    if (!reply) {
      g_dbus_connection_signal_unsubscribe(connection, id);
      fail(std::string("the portal refused ") + step, error);
    }
    std::unique_lock lock(response.mutex);
    // The condition covers an answer that came before the wait began, as well as a wakeup without
    // one.
    const bool answered = response.arrived.wait_for(lock, std::chrono::seconds(timeoutSeconds),
                                                    [&] { return response.done; });
    lock.unlock();
    g_dbus_connection_signal_unsubscribe(connection, id);
    // The unsubscription takes effect on the loop thread; until it has, the
    // handler may still be running with `response`.
    run([] {});
    if (!answered) {
      // Closing the request closes a dialog the desktop shows for it; closing
      // the session under an open dialog crashes GNOME's portal backend.
      g_dbus_connection_call_sync(connection, kPortalName, path.c_str(), "org.freedesktop.portal.Request", "Close",
                                  nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
      throw PortalTimeout(std::string("the portal did not answer ") + step);
    }
    // Read without the lock: the handler can no longer run after the round trip through the loop
    // thread above.
    if (response.code == 1) throw PortalError(std::string("the user cancelled ") + step);
    if (response.code != 0) throw PortalError(std::string("the portal refused ") + step);
    return std::move(response.results);
  }

};

// Starts the loop thread before connecting, because the connection is made on that thread's
// context. Reading the properties at the end also proves that the portal is there: a failed read
// raises PortalError.
PortalSession::PortalSession() : state_(std::make_unique<State>()) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) fail("no session bus", error);
  // A connection of our own rather than the process's shared one: closing it
  // is what ends the cast.
  state_->loopThread = std::thread([context = state_->context, loop = state_->loop] {
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  });
  // `address` and `error` are used on the loop thread by reference, so the address is freed only
  // after this has returned.
  state_->connection = state_->onOwnContext([&] {
    return g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  });
  g_free(address);
  if (state_->connection == nullptr) fail("cannot connect to the session bus", error);
  // With this set, GLib would end the whole process when the bus drops the connection.
  g_dbus_connection_set_exit_on_close(state_->connection, FALSE);
  // Skips the leading colon; together with the replacement below, the unique name :1.42 becomes
  // 1_42, the form that request paths use.
  std::string sender = g_dbus_connection_get_unique_name(state_->connection) + 1;
  std::replace(sender.begin(), sender.end(), '.', '_');
  state_->sender = sender;

  state_->version = g_variant_get_uint32(state_->property("version").get());
  state_->cursorModes = g_variant_get_uint32(state_->property("AvailableCursorModes").get());
  state_->sourceTypes = g_variant_get_uint32(state_->property("AvailableSourceTypes").get());
}

// The source types are a bit mask: 3 offers monitors and windows, 1 offers monitors alone.
bool PortalSession::offersWindows() const { return (state_->sourceTypes & kSourceWindow) != 0; }

// The handler is cleared first, so that closing the session ourselves is not reported as a loss.
// The handle is empty when no session was created. The close waits a second at most, and its
// failure is ignored because the connection is closed next anyway.
PortalSession::~PortalSession() {
  onLost(nullptr);
  if (!state_->sessionHandle.empty()) {
    g_dbus_connection_call_sync(state_->connection, kPortalName, state_->sessionHandle.c_str(),
                                "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                                G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  }
}

// Takes the same lock as reportLost, since the handler is replaced on the caller's thread and read
// on the loop thread. An empty function turns reporting off.
void PortalSession::onLost(std::function<void(const std::string& why, bool closed)> lost) {
  std::lock_guard lock(state_->lostMutex);
  state_->lost = std::move(lost);
}

// Each of the three requests gets the full `timeoutSeconds`, so a start may take longer than that
// in total. The small functions below build the differing argument lists; they capture nothing
// because request takes plain function pointers.
PortalGrant PortalSession::start(const PortalRequest& request, int timeoutSeconds) {
  State& s = *state_;
  const auto withOptions = [](void*, GVariant* options) { return g_variant_new("(@a{sv})", options); };
  const auto withSession = [](void* handle, GVariant* options) {
    return g_variant_new("(o@a{sv})", static_cast<std::string*>(handle)->c_str(), options);
  };
  const auto withSessionAndParent = [](void* handle, GVariant* options) {
    return g_variant_new("(os@a{sv})", static_cast<std::string*>(handle)->c_str(), "", options);
  };

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(randomToken().c_str()));
  Variant created = s.request("CreateSession", "to create a session", withOptions, nullptr, &options, timeoutSeconds);
  const gchar* handle = nullptr;
  if (!g_variant_lookup(created.get(), "session_handle", "&s", &handle)) {
    throw PortalError("the portal created a session without a handle");
  }
  // Copied, since `handle` points into `created`. From here on the destructor closes the session,
  // also when a later step fails.
  s.sessionHandle = handle;

  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const bool window = request.source == PortalSource::window;
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(window ? kSourceWindow : kSourceMonitor));
  // One source per session: the user picks a single screen or window.
  g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
  const std::uint32_t cursor = request.showCursor ? kCursorEmbedded : kCursorHidden;
  // A mode the portal does not advertise is left out, and the portal then uses its default.
  if ((s.cursorModes & cursor) != 0) {
    g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(cursor));
  }
  // Older portals get neither option, so the start works there without a token to restore or to
  // store.
  if (s.version >= kPersistVersion) {
    g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
    if (request.restoreToken) {
      g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(request.restoreToken->c_str()));
    }
  }
  s.request("SelectSources", window ? "to select the window" : "to select the screen", withSession, &s.sessionHandle, &options, timeoutSeconds);

  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  Variant started = s.request("Start", "to start the screen cast", withSessionAndParent, &s.sessionHandle, &options,
                              timeoutSeconds);

  PortalGrant grant;
  const gchar* token = nullptr;
  // The looked-up text belongs to `started`; assigning it to the grant makes the copy that is
  // returned.
  if (g_variant_lookup(started.get(), "restore_token", "&s", &token)) grant.restoreToken = token;
  GVariant* streams = g_variant_lookup_value(started.get(), "streams", G_VARIANT_TYPE("a(ua{sv})"));
  if (streams != nullptr) {
    GVariantIter iter;
    g_variant_iter_init(&iter, streams);
    std::uint32_t node = 0;
    GVariant* properties = nullptr;
    // Each turn yields a new reference to the properties, which the end of the loop body releases.
    while (g_variant_iter_next(&iter, "(u@a{sv})", &node, &properties)) {
      PortalStream stream{.nodeID = node};
      // A missing position or size leaves the zeros of a new PortalStream in place.
      g_variant_lookup(properties, "position", "(ii)", &stream.x, &stream.y);
      g_variant_lookup(properties, "size", "(ii)", &stream.width, &stream.height);
      grant.streams.push_back(stream);
      g_variant_unref(properties);
    }
    g_variant_unref(streams);
  }
  if (grant.streams.empty()) throw PortalError(window ? "the portal granted no window" : "the portal granted no screen");

  // From here on the portal going away, or closing the session, ends the cast.
  const auto closed = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                         gpointer data) { static_cast<State*>(data)->reportLost("the portal closed the session", true); };
  // Subscribed only after the grant, so a refusal during the start reaches the caller as an
  // exception and not through the lost handler.
  s.subscriptions.push_back(s.onOwnContext([&] {
    return g_dbus_connection_signal_subscribe(s.connection, kPortalName, "org.freedesktop.portal.Session", "Closed",
                                              s.sessionHandle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, closed,
                                              &s, nullptr);
  }));
  // GLib also calls the handler when the name has no owner at the time the watch is made, so a
  // portal that left just before is still noticed.
  s.nameWatch = s.onOwnContext([&] {
    return g_bus_watch_name_on_connection(
        s.connection, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar*, gpointer data) {
          static_cast<State*>(data)->reportLost("the screen cast portal left the session bus", false);
        },
        &s, nullptr);
  });
  return grant;
}

// Needs the handle of a started session. The reply holds an index into the list of descriptors
// sent along with it, not a descriptor.
int PortalSession::openPipeWireRemote() {
  State& s = *state_;
  GError* error = nullptr;
  GUnixFDList* fds = nullptr;
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  Variant reply(g_dbus_connection_call_with_unix_fd_list_sync(
      s.connection, kPortalName, kPortalPath, kScreenCast, "OpenPipeWireRemote",
      g_variant_new("(oa{sv})", s.sessionHandle.c_str(), &options), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, &fds, nullptr, &error));
  if (!reply) fail("the portal gave no PipeWire connection", error);
  gint32 index = 0;
  g_variant_get(reply.get(), "(h)", &index);
  // Returns a duplicate, so releasing the list on the next line leaves the caller's descriptor
  // open.
  const int fd = g_unix_fd_list_get(fds, index, &error);
  g_object_unref(fds);
  if (fd < 0) fail("the portal gave no PipeWire connection", error);
  return fd;
}

}  // namespace tovek
