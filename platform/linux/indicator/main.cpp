// touchmute-indicator: TouchMute in the panel. Shows whether touchmuted is on, off or not
// working, and offers the settings the Mac menu offers, through the daemon's control socket.
// It speaks to the panel over the session bus alone, so it needs no display connection.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "platform/linux/daemon/control_protocol.h"
#include "platform/linux/indicator/indicator_session.h"

namespace {

using touchmute::indicator::IndicatorSession;
using touchmute::indicator::SessionOptions;

constexpr const char* usage =
    "usage: touchmute-indicator [--socket PATH] [--icon-theme-path DIR]\n"
    "  --socket PATH           touchmuted's control socket (default /run/touchmute/control)\n"
    "  --icon-theme-path DIR   look for the icons in DIR before the icon theme\n"
    "  --version               the version\n";

// Held on the session bus while the indicator runs.
constexpr const char* busName = "touchmute.Indicator";
constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";

// What the bus callbacks share with main. They get a plain pointer to it, so it must outlive the
// name watch; main releases the bus and the loop itself.
struct Program {
  GDBusConnection* bus = nullptr;
  GMainLoop* loop = nullptr;
  SessionOptions options;
  std::unique_ptr<IndicatorSession> session;
};

void onWatcher(GDBusConnection*, const char*, const char* owner, gpointer data) {
  auto* program = static_cast<Program*>(data);
  // A session lives only as long as the watcher has an owner, so each new watcher gets a freshly
  // built one.
  program->session = std::make_unique<IndicatorSession>(
      program->bus, program->options, [program] { g_main_loop_quit(program->loop); });
  if (!program->session->exported()) {
    std::fputs("touchmute-indicator: cannot put the indicator on the session bus\n", stderr);
    // Only asks the loop to stop; main then destroys the session on its way out.
    g_main_loop_quit(program->loop);
    return;
  }
  program->session->registerWith(owner);
}

void onNoWatcher(GDBusConnection*, const char*, gpointer data) {
  // GLib also calls this at the start when nobody owns the name; there is no session then and the
  // reset does nothing.
  static_cast<Program*>(data)->session.reset();
  std::fputs(
      "no StatusNotifierWatcher on the session bus (GNOME needs the AppIndicator extension); "
      "waiting for one\n",
      stderr);
}

// One indicator per session: the autostart entry and the applications menu may both start one.
bool firstInSession(GDBusConnection* bus) {
  // Without the do-not-queue flag a second indicator would be put in the queue for the name and
  // get a reply other than 3, passing the check below. The name stays ours until the connection
  // closes.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", busName, 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  // A failed call leaves this at 0, which is not 3, so the indicator starts anyway.
  guint32 result = 0;
  if (reply != nullptr) {
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
  }
  return result != 3 /* DBUS_REQUEST_NAME_REPLY_EXISTS */;
}

}  // namespace

int main(int argc, char** argv) {
  Program program;
  program.options.socketPath = touchmute::daemon::defaultSocketPath;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option at the very end has no value and falls through to the error branch. In "--socket
    // /tmp/s" argc is 3, so at i = 1 a value follows, and ++i steps over it.
    const bool hasValue = i + 1 < argc;
    if (arg == "--socket" && hasValue) {
      program.options.socketPath = argv[++i];
    } else if (arg == "--icon-theme-path" && hasValue) {
      program.options.iconThemePath = argv[++i];
    } else if (arg == "--version") {
      std::printf("touchmute-indicator %s\n", TOUCHMUTE_VERSION);
      return 0;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    } else {
      std::fprintf(stderr,
                   "touchmute-indicator: %s: unknown option or missing value; try "
                   "\"touchmute-indicator --help\"\n",
                   argv[i]);
      return 2;
    }
  }
  GError* error = nullptr;
  program.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (program.bus == nullptr) {
    std::fprintf(stderr, "touchmute-indicator: no session bus: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  // Settled before anything is put on the bus. A second start is expected, so it exits with 0.
  if (!firstInSession(program.bus)) {
    std::fputs("touchmute-indicator is already running in this session\n", stderr);
    return 0;
  }
  // Made before the watch, since both its callbacks' error path and Quit stop this loop.
  program.loop = g_main_loop_new(nullptr, FALSE);
  // The flags ask only to watch, not to start a watcher. The callbacks are dispatched by the loop,
  // so none runs before g_main_loop_run.
  const guint watch =
      g_bus_watch_name_on_connection(program.bus, watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     &onWatcher, &onNoWatcher, &program, nullptr);
  g_main_loop_run(program.loop);
  // Unwatched first, so that no callback can build another session; the session then goes while
  // the bus it uses is still referenced.
  g_bus_unwatch_name(watch);
  program.session.reset();
  // Sends what is still queued on the connection before the process ends.
  g_dbus_connection_flush_sync(program.bus, nullptr, nullptr);
  g_main_loop_unref(program.loop);
  g_object_unref(program.bus);
  return 0;
}
