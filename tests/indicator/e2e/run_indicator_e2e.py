#!/usr/bin/python3
"""End-to-end test of touchmute-indicator in a real session: a real panel (xfce4-panel, whose
status tray is the StatusNotifierWatcher and host) or a small watcher of the test's own, a real
touchmuted on a temporary socket, and the indicator between them. The test starts the
indicator with no watcher on the bus and checks that it waits without touching the daemon,
reads the menu the panel would show through com.canonical.dbusmenu, clicks its items through
Event, checks each change in touchmutectl, changes a setting behind the indicator's back, stops
and restarts the daemon, takes a screenshot of the open menu, holds TouchMute off while a game
runs under a real gamemoded, points the indicator at broken and busy stand-ins for the daemon
and counts its calls, and measures the idle indicator's memory and wake-ups.

Run inside a session bus, on an X display (scripts/indicator-e2e.sh sets both up):

  run_indicator_e2e.py --build DIR --source DIR --out DIR [--idle SECONDS]
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib  # noqa: E402

from stand_ins import StandIn  # noqa: E402

WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
NO_WATCHER = ("no StatusNotifierWatcher on the session bus (GNOME needs the AppIndicator "
              "extension); waiting for one")
MENU_IFACE = "com.canonical.dbusmenu"
ITEM_IFACE = "org.kde.StatusNotifierItem"


class Failure(Exception):
    pass


def pump(seconds=0.0):
    """Runs the main context: signals arrive only while it runs."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_until(what, check, timeout=10.0):
    end = time.monotonic() + timeout
    while True:
        pump()
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.05)


class Session:
    def __init__(self, args):
        self.args = args
        self.build = Path(args.build)
        self.source = Path(args.source)
        self.out = Path(args.out)
        self.tmp = Path(tempfile.mkdtemp(prefix="touchmute-indicator-"))
        self.run_dir = self.tmp / "run" / "touchmute"
        self.socket = self.run_dir / "control"
        self.settings = self.tmp / "settings.json"
        self.ctl_path = self.build / "platform/linux/ctl/touchmutectl"
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.processes = []
        self.gamemoded = None
        self.daemon = None
        self.signals = []
        self.user_config = self.tmp / "config"
        self.system_config = self.tmp / "xdg"

    # Processes ----------------------------------------------------------------------------

    def start(self, argv, env=None, log=None):
        out = open(self.out / log, "w") if log else subprocess.DEVNULL
        process = subprocess.Popen(argv, env=env, stdout=out, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def start_panel(self):
        panel_config = self.tmp / "panel-config"
        xml_dir = panel_config / "xfce4/xfconf/xfce-perchannel-xml"
        xml_dir.mkdir(parents=True)
        shutil.copy(self.source / "tests/indicator/e2e/xfce4-panel.xml", xml_dir)
        env = dict(os.environ, XDG_CONFIG_HOME=str(panel_config))
        # The panel reads its settings from xfconfd, which the bus starts on demand with the
        # bus's own environment: tell the bus where the panel's settings are first.
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "UpdateActivationEnvironment",
                           GLib.Variant("(a{ss})", ({"XDG_CONFIG_HOME": str(panel_config)},)),
                           None, Gio.DBusCallFlags.NONE, -1, None)
        self.start(["xfce4-panel", "--disable-wm-check"], env=env, log="xfce4-panel.log")
        wait_until("the panel's StatusNotifierWatcher", lambda: self.watcher_property(
            "IsStatusNotifierHostRegistered"), timeout=30)

    def start_daemon(self, socket_path=None, log="touchmuted.log"):
        socket_path = Path(socket_path or self.socket)
        socket_path.parent.mkdir(parents=True, exist_ok=True)
        daemon = self.start([str(self.build / "platform/linux/daemon/touchmuted"),
                             "--socket", str(socket_path), "--settings", str(self.settings)],
                            log=log)
        wait_until("touchmuted's socket", socket_path.exists)
        if socket_path == self.socket:
            self.daemon = daemon
        return daemon

    def start_own_watcher(self):
        watcher = self.start([sys.executable, str(self.source / "tests/indicator/e2e/sni_watcher.py")],
                             log="sni_watcher.log")
        wait_until("the test's own watcher", lambda: self.watcher_property(
            "IsStatusNotifierHostRegistered"))
        return watcher

    def stop_daemon(self):
        self.daemon.send_signal(signal.SIGTERM)
        self.daemon.wait(10)
        # As systemd removes the service's runtime directory when it stops.
        shutil.rmtree(self.run_dir, ignore_errors=True)

    def start_indicator(self, socket_path=None, log="touchmute-indicator.log", registered=True):
        autostart = self.system_config / "autostart"
        autostart.mkdir(parents=True, exist_ok=True)
        shutil.copy(self.source / "platform/linux/indicator/touchmute-indicator.desktop",
                    autostart)
        env = dict(os.environ, XDG_CONFIG_HOME=str(self.user_config),
                   XDG_CONFIG_DIRS=str(self.system_config))
        self.indicator_log = self.out / log
        self.indicator = self.start(
            [str(self.build / "platform/linux/indicator/touchmute-indicator"), "--socket",
             str(socket_path or self.socket), "--icon-theme-path",
             str(self.source / "platform/linux/indicator/icons")], env=env, log=log)
        if registered:
            self.find_item()

    def find_item(self):
        items = wait_until("the indicator's registration",
                           lambda: self.watcher_property("RegisteredStatusNotifierItems"))
        name, _, path = items[0].partition("/")
        self.sni = (name, "/" + path)
        self.menu_path = self.item_property("Menu")
        for signal_name in ("LayoutUpdated", "ItemsPropertiesUpdated"):
            self.bus.signal_subscribe(name, MENU_IFACE, signal_name, self.menu_path, None,
                                      Gio.DBusSignalFlags.NONE, self.on_menu_signal, None)
        for signal_name in ("NewTitle", "NewToolTip", "NewIcon"):
            self.bus.signal_subscribe(name, ITEM_IFACE, signal_name, self.sni[1], None,
                                      Gio.DBusSignalFlags.NONE, self.on_menu_signal, None)

    def stop_indicator(self):
        self.indicator.terminate()
        self.indicator.wait(10)

    def log_lines(self):
        self.indicator_log_flush()
        return self.indicator_log.read_text().splitlines()

    def indicator_log_flush(self):
        pump(0.1)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # D-Bus ----------------------------------------------------------------------------------

    def call(self, dest, path, iface, method, args, reply):
        result = self.bus.call_sync(dest, path, iface, method, args, GLib.VariantType(reply),
                                    Gio.DBusCallFlags.NONE, 5000, None)
        return result.unpack()

    def get(self, dest, path, iface, name):
        return self.call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (iface, name)), "(v)")[0]

    def watcher_property(self, name):
        try:
            return self.get(*WATCHER, "org.kde.StatusNotifierWatcher", name)
        except GLib.Error:
            return None

    def item_property(self, name):
        return self.get(*self.sni, ITEM_IFACE, name)

    def on_menu_signal(self, _bus, _sender, _path, _iface, name, _params, _data):
        self.signals.append(name)

    def layout(self):
        _, root = self.call(self.sni[0], self.menu_path, MENU_IFACE, "GetLayout",
                            GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return root

    def items(self):
        """Every item as (id, label, props), depth first, separators included."""
        found = []

        def walk(node):
            for child in node[2]:
                found.append((child[0], child[1].get("label", ""), child[1]))
                walk(child)

        walk(self.layout())
        return found

    def labels(self):
        return [label for _, label, props in self.items() if props.get("type") != "separator"]

    def item(self, label):
        for item_id, text, props in self.items():
            if text == label:
                return item_id, props
        raise Failure(f"no menu item {label!r} in {self.labels()}")

    def checked(self, label):
        return self.item(label)[1].get("toggle-state") == 1

    def click(self, label):
        item_id, props = self.item(label)
        if not props.get("enabled", True):
            raise Failure(f"{label!r} cannot be chosen")
        self.call(self.sni[0], self.menu_path, MENU_IFACE, "Event",
                  GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("s", ""), 0)), "()")

    # The daemon, as touchmutectl reports it ----------------------------------------------------

    def status(self):
        # Its exit status says whether the pad is filtered; here it never is.
        answer = subprocess.run([str(self.ctl_path), "--socket", str(self.socket), "status", "--json"],
                                capture_output=True, text=True, check=False)
        return json.loads(answer.stdout)

    def ctl(self, *args):
        subprocess.run([str(self.ctl_path), "--socket", str(self.socket), *args], check=True,
                       capture_output=True)

    def hover(self):
        _icon, _pixmaps, title, body = self.item_property("ToolTip")
        return title, body


def check(condition, what):
    if not condition:
        raise Failure(what)
    print(f"ok: {what}")


def clicks_reach_the_daemon(s):
    wait_until("the daemon's settings in the menu",
               lambda: s.item("Ignore Clicks While Typing")[1].get("enabled", True))
    check(s.checked("Ignore Clicks While Typing") and s.checked("500 ms")
          and s.checked("Also Ignore Scrolling & Gestures") and s.checked("Also Freeze Cursor"),
          "the menu shows the daemon's settings")
    check(s.item("Clicks blocked: 0, touches hidden: 0")[1].get("enabled") is False,
          "the counters' line cannot be chosen")
    for label, key, value in (("Ignore Clicks While Typing", "enabled", False),
                              ("2 s", "windowMs", 2000),
                              ("Also Ignore Scrolling & Gestures", "blockScroll", False),
                              ("Also Freeze Cursor", "blockCursor", False),
                              ("Ignore Clicks While Typing", "enabled", True)):
        s.click(label)
        wait_until(f"{key} {value} after clicking {label!r}",
                   lambda: s.status()[key] == value)
        check(True, f"clicking {label!r} sets {key} to {value}")
    wait_until("the menu to show the clicks", lambda: s.checked("2 s")
               and not s.checked("500 ms") and not s.checked("Also Freeze Cursor"))
    check(True, "the menu shows what the clicks changed")


def one_per_session(s):
    second = subprocess.run([str(s.build / "platform/linux/indicator/touchmute-indicator"),
                             "--socket", str(s.socket)], capture_output=True, text=True,
                            timeout=10, check=False)
    check(second.returncode == 0 and "already running" in second.stderr
          and len(s.watcher_property("RegisteredStatusNotifierItems")) == 1,
          "a second indicator in the same session leaves at once")


def changes_behind_its_back_show(s):
    s.signals.clear()
    s.ctl("window", "750ms")
    wait_until("a menu update after touchmutectl window 750ms",
               lambda: s.signals and s.checked("750 ms") and not s.checked("2 s"))
    check(True, f"touchmutectl's change shows in the menu ({', '.join(sorted(set(s.signals)))})")
    s.signals.clear()
    s.ctl("freeze", "on")
    wait_until("Also Freeze Cursor checked", lambda: s.checked("Also Freeze Cursor"))
    check(True, "touchmutectl freeze on shows in the menu")


def start_at_login(s):
    entry = s.user_config / "autostart/touchmute-indicator.desktop"
    check(s.checked("Start at Login") and not entry.exists(),
          "Start at Login is on through the system's autostart entry")
    s.click("Start at Login")
    wait_until("the user's Hidden=true entry",
               lambda: entry.exists() and "Hidden=true" in entry.read_text())
    wait_until("Start at Login unchecked", lambda: not s.checked("Start at Login"))
    check(True, "Start at Login off writes the user's Hidden=true copy")
    s.click("Start at Login")
    wait_until("the user's entry removed", lambda: not entry.exists())
    wait_until("Start at Login checked", lambda: s.checked("Start at Login"))
    check(True, "Start at Login on removes it")


def daemon_goes_and_comes_back(s):
    s.signals.clear()
    s.stop_daemon()
    not_running = "TouchMute is not running: sudo systemctl enable --now touchmute"
    wait_until("the problem line", lambda: s.labels()[:1] == [not_running])
    wait_until("LayoutUpdated", lambda: "LayoutUpdated" in s.signals)
    check(True, "the menu's layout changes when the daemon stops (LayoutUpdated)")
    check(s.labels()[:6] == [not_running, "Ignore Clicks While Typing",
                             "Also Ignore Scrolling & Gestures", "Also Freeze Cursor",
                             "Delay After Typing", "250 ms"]
          and s.labels()[-3:] == ["Off While a Game Runs", "Start at Login", "Quit"],
          "with the daemon gone, the menu says what mends it and keeps its switches")
    check(not any(s.item(label)[1].get("enabled", True)
                  for label in ("Ignore Clicks While Typing", "Also Freeze Cursor", "2 s")),
          "the daemon's switches are greyed while it is away")
    check(s.item_property("IconName") == "touchmute-problem-symbolic",
          "the icon shows the problem")
    check(s.item_property("IconAccessibleDesc") == not_running,
          "the icon's description names it, once")
    check(s.hover() == ("TouchMute \u2014 not working", not_running)
          and s.item_property("Title") == "TouchMute \u2014 not working",
          "the hover text and title say it is not working, and what mends it")
    s.start_daemon()
    wait_until("the settings back in the menu",
               lambda: s.item("Ignore Clicks While Typing")[1].get("enabled", True), timeout=15)
    check(s.checked("2 s") and s.checked("Also Freeze Cursor"),
          "the indicator comes back with the daemon, without a restart")
    # This machine has no touchpad for the daemon: that is a problem too, said the same way.
    check(s.labels()[0] == "No touchpad found"
          and s.item_property("IconAccessibleDesc") == "TouchMute: No touchpad found"
          and s.hover() == ("TouchMute \u2014 not working", "No touchpad found"),
          "without a touchpad, the menu, the icon's description and the hover text say so")


def hover_changes_only_when_it_changes(s):
    s.signals.clear()
    s.ctl("window", "2s")
    wait_until("the menu to show 2 s", lambda: s.checked("2 s"))
    pump(0.5)
    check("NewTitle" not in s.signals and "NewToolTip" not in s.signals,
          "a change the hover text does not show signals no new title or tooltip")


def sockets_of(pid):
    """The indicator's open sockets (the bus's, the daemon's), and whether X's library is in."""
    count = 0
    for fd in Path(f"/proc/{pid}/fd").iterdir():
        try:
            count += os.readlink(fd).startswith("socket:")
        except OSError:
            pass
    maps = Path(f"/proc/{pid}/maps").read_text()
    return count, any(lib in maps for lib in ("libxcb", "libX11", "libGL", "libgtk"))


def waits_for_a_watcher(s):
    """No watcher: one line, no daemon connection, no UI; it registers when one comes."""
    s.start_indicator(registered=False)
    wait_until("the no-watcher line", lambda: NO_WATCHER in s.log_lines())
    pump(1.0)
    sockets, x = sockets_of(s.indicator.pid)
    check(s.log_lines().count(NO_WATCHER) == 1 and sockets == 1 and not x,
          "without a watcher: one log line, only the bus's socket, no X or GTK in the process")
    watcher = s.start_own_watcher()
    s.find_item()
    wait_until("the daemon's settings in the menu",
               lambda: s.item("Ignore Clicks While Typing")[1].get("enabled", True))
    sockets, x = sockets_of(s.indicator.pid)
    check(sockets == 2 and not x,
          "a watcher came: it registers, with the bus and the daemon's monitor, and no X")
    figure = measure_idle(s, s.args.idle, "the test's own watcher, daemon running")
    watcher.terminate()
    watcher.wait(10)
    wait_until("the no-watcher line again", lambda: s.log_lines().count(NO_WATCHER) == 2)
    wait_until("the daemon's connection closed", lambda: sockets_of(s.indicator.pid)[0] == 1)
    check(True, "the watcher went: it waits again, with the daemon's connection closed")
    return figure


def game_holds(s, gamemode_env):
    """While gamemoderun runs a command, the indicator holds the daemon off; not after."""
    if not shutil.which("gamemoded") or not Path("/usr/games/gamemoderun").exists():
        raise Failure("gamemode is not installed (apt-get install gamemode)")
    subprocess.run(["gamemoded", "-d"], env=gamemode_env, check=True, capture_output=True)
    wait_until("gamemoded on the bus", lambda: s.bus.call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        GLib.Variant("(s)", ("com.feralinteractive.GameMode",)), None, Gio.DBusCallFlags.NONE,
        -1, None).unpack()[0])
    # It daemonized itself: the bus knows its process.
    s.gamemoded = s.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID",
                         GLib.Variant("(s)", ("com.feralinteractive.GameMode",)), "(u)")[0]
    daemon_holds = "held" in s.status()
    if daemon_holds:
        game_holds_on(s, gamemode_env, None)
    # And on a stand-in for a daemon with a touchpad, whose menu can show the pause (here the
    # real daemon's missing touchpad is the menu's first line).
    game_holds_on(s, gamemode_env, StandIn(s.tmp / "holding", "holding"))
    print("note: touchmuted " + ("holds" if daemon_holds else
                                 "has no holds yet: the game's hold was checked on a stand-in"))
    return daemon_holds


def game_holds_on(s, gamemode_env, stand_in):
    """One game under gamemoderun, against the real daemon or `stand_in`."""
    if stand_in:
        s.stop_indicator()
        s.start_indicator(socket_path=s.tmp / "holding", log="touchmute-indicator-holds.log")
        wait_until("the stand-in's status", lambda: "Ignore Clicks While Typing" in s.labels()
                   and s.item("Ignore Clicks While Typing")[1].get("enabled", True))

    def held():
        return bool(stand_in.held()) if stand_in else s.status()["held"]

    where = "the stand-in" if stand_in else "touchmuted"
    check(not held(), f"{where}: no game, no hold")
    s.signals.clear()
    game = subprocess.Popen(["/usr/games/gamemoderun", "sleep", "3"], env=gamemode_env)
    wait_until("the hold while the game runs", held, timeout=3)
    check(game.poll() is None, f"{where}: the game runs, TouchMute is held off")
    if stand_in:
        wait_until("the pause in the menu", lambda: s.labels()[0] == "Paused while a game runs")
        check(s.hover()[1].startswith("Paused while a game runs")
              and s.hover()[0] == "TouchMute \u2014 off",
              "the menu and the hover text say it is paused while a game runs")
    game.wait(10)
    wait_until("the hold let go after the game", lambda: not held(), timeout=5)
    check(True, f"{where}: the game ended, the hold is let go")
    if stand_in:
        wait_until("the pause gone", lambda: s.labels()[0] == "Ignore Clicks While Typing")
        check(s.signals.count("NewTitle") == 2,
              f"the title changed twice (off, on again) and was signalled so: {s.signals}")
    s.click("Off While a Game Runs")
    wait_until("the switch off", lambda: not s.checked("Off While a Game Runs"))
    game = subprocess.Popen(["/usr/games/gamemoderun", "sleep", "1"], env=gamemode_env)
    pump(0.8)
    check(not held(), f"{where}: with Off While a Game Runs unchecked, a game holds nothing")
    game.wait(10)
    s.click("Off While a Game Runs")
    saved = s.user_config / "touchmute/indicator.json"
    wait_until("the switch saved", lambda: s.checked("Off While a Game Runs"))
    check(json.loads(saved.read_text()) == {"offWhileGames": True},
          "the switch is saved with the indicator's settings")
    if stand_in:
        s.stop_indicator()
        stand_in.stop()
        s.start_indicator()


def no_redial_storm(s):
    """Against each stand-in, at most a handful of calls in seconds 7 to 12, and the real
    daemon answered within a second once it is there."""
    results = {}
    s.stop_indicator()
    for mode in ("accepts-and-closes", "error-and-close", "garbage", "silent", "busy-daemon"):
        path = s.tmp / f"stand-in-{mode}" / "control"
        path.parent.mkdir(parents=True)
        busy = None
        monitors = []
        if mode == "busy-daemon":
            # The real daemon at its client cap, behind a proxy that counts the calls: every
            # place taken, root's own too (64 for everyone, 8 more for root).
            busy = s.start_daemon(s.tmp / "busy/control", log="touchmuted-busy.log")
            for _ in range(72):
                monitors.append(subprocess.Popen([str(s.ctl_path), "--socket",
                                                  str(s.tmp / "busy/control"), "monitor"],
                                                 stdout=subprocess.DEVNULL))
            pump(1.0)
            stand_in = StandIn(path, "proxy", target=str(s.tmp / "busy/control"))
        else:
            stand_in = StandIn(path, mode)
        s.start_indicator(socket_path=path, log=f"touchmute-indicator-{mode}.log")
        end = time.monotonic() + 12
        while time.monotonic() < end:
            if mode == "silent":
                # Its folder changes all the while: other names come and go beside the socket.
                other = path.parent / f"other-{int(time.monotonic() * 10) % 3}"
                other.touch()
                other.unlink()
            pump(0.1)
        calls = stand_in.accepted_between(7, 12)
        first_line = s.labels()[0]
        if mode == "busy-daemon":
            for monitor in monitors:
                monitor.terminate()
                monitor.wait()
            started = time.monotonic()
            wait_until("the busy daemon's settings in the menu",
                       lambda: s.item("Ignore Clicks While Typing")[1].get("enabled", True),
                       timeout=30)
            recovered = time.monotonic() - started
            busy.terminate()
            busy.wait(10)
        else:
            stand_in.stop()
            started = time.monotonic()
            daemon = s.start_daemon(path, log=f"touchmuted-after-{mode}.log")
            wait_until(f"the daemon's settings in the menu after {mode}",
                       lambda: s.item("Ignore Clicks While Typing")[1].get("enabled", True),
                       timeout=30)
            recovered = time.monotonic() - started
        results[mode] = {"callsIn7To12s": calls, "callsIn12s": stand_in.accepted_between(0, 12),
                         "recoveredSeconds": round(recovered, 3), "firstLine": first_line}
        print("measured: " + json.dumps({mode: results[mode]}))
        check(calls <= 3, f"{mode}: {calls} calls in seconds 7 to 12")
        if mode == "busy-daemon":
            check(first_line == "TouchMute is busy: too many clients",
                  "the daemon at its cap: the menu says it is busy, in its own words")
            check(recovered < 15, f"it came back {recovered:.1f} s after the cap was freed, "
                  "at its next try")
        else:
            check(recovered < 1.0, f"{mode}: the daemon answered and the indicator came back "
                  f"within {recovered:.2f} s")
            daemon.terminate()
            daemon.wait(10)
        s.stop_indicator()
    s.start_indicator()
    return results


def screenshot(s, path):
    """Clicks the panel's icon (the tray is the panel's first plugin) and saves the screen."""
    pump(0.5)
    root = Gdk.get_default_root_window()
    shot = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), 28)
    pixels, stride, channels = shot.get_pixels(), shot.get_rowstride(), shot.get_n_channels()
    dark = [x for x in range(0, 80) for y in range(28)
            if sum(pixels[y * stride + x * channels + c] for c in range(3)) < 200]
    if not dark:
        raise Failure("no icon found at the panel's start")
    x = (min(dark) + max(dark)) // 2
    subprocess.run(["xdotool", "mousemove", str(x), "14", "click", "1"], check=True)
    pump(1.0)
    # Down to "Delay After Typing" (the fourth item that can be chosen) and into its submenu.
    subprocess.run(["xdotool", "mousemove", "700", "400", "key", "--delay", "150", "Down", "Down",
                    "Down", "Down", "Right"], check=True)
    pump(1.0)
    shot = Gdk.pixbuf_get_from_window(root, 0, 0, 520, 470)
    shot.savev(str(path), "png", [], [])
    subprocess.run(["xdotool", "key", "Escape", "Escape"], check=True)
    print(f"ok: screenshot saved to {path}")


def task_counters(pid):
    """(voluntary + involuntary context switches over every thread, CPU ticks, memory in kB)."""
    switches = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        for line in (task / "status").read_text().splitlines():
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                switches += int(line.split()[1])
    stat = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    ticks = int(stat[11]) + int(stat[12])
    memory = {line.split(":")[0]: int(line.split()[1])
              for line in Path(f"/proc/{pid}/status").read_text().splitlines()
              if line.startswith(("VmRSS", "RssAnon", "RssFile"))}
    return switches, ticks, memory


def measure_idle(s, seconds, what):
    # Settle first: GLib's idle worker threads exit 15 s after their last job, and the
    # attempts to reach a daemon that just went away end within 7 s.
    pump(16.0)
    before = task_counters(s.indicator.pid)
    time.sleep(seconds)
    after = task_counters(s.indicator.pid)
    threads = len(list(Path(f"/proc/{s.indicator.pid}/task").iterdir()))
    result = {"state": what, "seconds": seconds, "wakeups": after[0] - before[0],
              "cpuTicks": after[1] - before[1], "vmRssKiB": after[2]["VmRSS"],
              "rssAnonKiB": after[2]["RssAnon"], "rssFileKiB": after[2]["RssFile"],
              "threads": threads}
    print("measured: " + json.dumps(result))
    return result


def glx_renderer():
    """The display's GLX renderer, as glxinfo reports it; None without GLX."""
    if not shutil.which("glxinfo"):
        return None
    answer = subprocess.run(["glxinfo", "-B"], capture_output=True, text=True, check=False)
    for line in answer.stdout.splitlines():
        if "OpenGL renderer string" in line:
            return line.split(":", 1)[1].strip()
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--idle", type=float, default=10.0)
    args = parser.parse_args()
    Path(args.out).mkdir(parents=True, exist_ok=True)
    s = Session(args)
    # GameMode's daemon, on this session bus and no system bus, with its own settings.
    gamemode_env = dict(os.environ, XDG_CONFIG_HOME=str(s.tmp / "gamemode-config"),
                        DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent")
    try:
        renderer = glx_renderer()
        check(renderer is not None, f"the display has GLX ({renderer})")
        s.start_daemon()
        figures = [waits_for_a_watcher(s)]
        s.start_panel()
        s.find_item()
        clicks_reach_the_daemon(s)
        one_per_session(s)
        changes_behind_its_back_show(s)
        hover_changes_only_when_it_changes(s)
        start_at_login(s)
        screenshot(s, Path(args.out) / "linux-indicator.png")
        daemon_goes_and_comes_back(s)
        daemon_holds = game_holds(s, gamemode_env)
        s.find_item()
        figures.append(measure_idle(s, args.idle, "xfce4-panel, daemon running"))
        s.stop_daemon()
        wait_until("the problem line", lambda: s.labels()[0].startswith("TouchMute is not"))
        figures.append(measure_idle(s, args.idle, "xfce4-panel, daemon stopped"))
        storms = no_redial_storm(s)
        s.find_item()
        (Path(args.out) / "idle.json").write_text(json.dumps(
            {"glxRenderer": renderer, "idle": figures, "standIns": storms,
             "daemonHolds": daemon_holds}, indent=1) + "\n")
        for figure in figures:
            check(figure["wakeups"] == 0 and figure["cpuTicks"] == 0,
                  f"idle ({figure['state']}): no wake-up in {figure['seconds']} s")
            check(figure["vmRssKiB"] < 10 * 1024,
                  f"idle ({figure['state']}): resident memory {figure['vmRssKiB']} KiB, "
                  "under 10 MiB")
        s.click("Quit")
        check(s.indicator.wait(10) == 0, "Quit ends the indicator")
        wait_until("the item's removal from the panel",
                   lambda: s.watcher_property("RegisteredStatusNotifierItems") == [])
        check(True, "the panel drops its item")
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        if s.gamemoded:
            os.kill(s.gamemoded, signal.SIGTERM)
        s.close()
    print("indicator end-to-end: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
