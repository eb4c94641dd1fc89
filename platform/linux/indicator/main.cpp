// touchmute-indicator: TouchMute in the panel. Shows whether touchmuted is on, off or not
// working, and offers the settings the Mac menu offers, through the daemon's control socket.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "platform/linux/daemon/control_protocol.h"
#include "platform/linux/indicator/daemon_watch.h"
#include "platform/linux/indicator/gio_daemon_link.h"
#include "platform/linux/indicator/indicator_model.h"
#include "platform/linux/indicator/login_item.h"
#include "platform/linux/indicator/panel_indicator.h"

namespace {

constexpr const char* usage =
    "usage: touchmute-indicator [--socket PATH] [--icon-theme-path DIR]\n"
    "  --socket PATH           touchmuted's control socket (default /run/touchmute/control)\n"
    "  --icon-theme-path DIR   look for the icons in DIR before the icon theme\n";

// Held on the session bus while the indicator runs.
constexpr const char* busName = "touchmute.Indicator";

}  // namespace

int main(int argc, char** argv) {
  using namespace touchmute::indicator;
  std::string socketPath = touchmute::daemon::defaultSocketPath;
  std::string iconThemePath;
  // Options are read before GTK starts, so --help and a refused option work without a display, and
  // GTK's own command line options are refused as unknown.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // This guards the ++i below from running past argv: with "--socket" as the last argument, i +
    // 1 equals argc, so neither value branch matches and the program exits with 2.
    const bool hasValue = i + 1 < argc;
    if (arg == "--socket" && hasValue) {
      socketPath = argv[++i];
    } else if (arg == "--icon-theme-path" && hasValue) {
      iconThemePath = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "error: %s: unknown option or missing value\n%s", argv[i], usage);
      return 2;
    }
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("error: cannot open the display\n", stderr);
    return 1;
  }

  // One indicator per session: the autostart entry and the applications menu may both start one.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Without a session bus, or when the call below fails, result stays 0 and the indicator runs
  // without the one-per-session guard.
  if (bus != nullptr) {
    // The flag makes a second request fail at once instead of queueing for the name. The
    // connection is kept until the process ends, because the bus takes the name back when it
    // closes.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", busName, 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 result = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    // A second start is an expected case, so it exits with 0.
    if (result == 3 /* DBUS_REQUEST_NAME_REPLY_EXISTS */) {
      std::fputs("touchmute-indicator is already running in this session\n", stderr);
      return 0;
    }
  }

  std::vector<std::string> systemDirs;
  // The directory list ends with a null pointer; an entry such as /etc/xdg becomes
  // /etc/xdg/autostart.
  for (const gchar* const* dir = g_get_system_config_dirs(); *dir != nullptr; ++dir)
    systemDirs.push_back(std::string(*dir) + "/autostart");
  AutostartEntry login(std::string(g_get_user_config_dir()) + "/autostart", systemDirs);
  GioDaemonLink link(socketPath);
  IndicatorModel model(link, login, g_get_user_name());
  // The panel keeps a reference to the model, so it is declared after it and destroyed before it.
  PanelIndicator panel(model, iconThemePath);
  // Both handlers are set before the watch starts and the first refresh runs, so a change reported
  // by either reaches the panel.
  model.setOnChange([&panel] { panel.show(); });
  model.setOnQuit([] { gtk_main_quit(); });
  panel.show();

  DaemonWatch watch(socketPath, [&model] { model.refresh(); });
  watch.start();
  model.refresh();
  // This blocks until the quit handler calls gtk_main_quit; the objects that the lambdas refer to
  // live on this stack frame until then.
  gtk_main();
  return 0;
}
