#!/usr/bin/python3
"""A small StatusNotifierWatcher and host of the test's own: it owns the watcher's name, keeps
the list of registered items (dropping those whose owner leaves the bus), and reads each new
item's icon, hover text and menu as a panel would. The end-to-end test runs the indicator
against it as well as against a real panel, and starts and stops it to see the indicator wait
for a watcher and come back to one.

  sni_watcher.py        (on the session bus of its environment; ends on SIGTERM)
"""

import signal
import sys

from gi.repository import Gio, GLib

XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
</interface></node>"""
PATH = "/StatusNotifierWatcher"
IFACE = "org.kde.StatusNotifierWatcher"


class Watcher:
    def __init__(self, bus):
        self.bus = bus
        self.items = []
        node = Gio.DBusNodeInfo.new_for_xml(XML)
        bus.register_object(PATH, node.interfaces[0], self.on_call, self.on_get, None)
        bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                             "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE,
                             self.on_owner_changed, None)

    def on_call(self, bus, sender, _path, _iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
            if item not in self.items:
                self.items.append(item)
                bus.emit_signal(None, PATH, IFACE, "StatusNotifierItemRegistered",
                                GLib.Variant("(s)", (item,)))
                self.read(item)
        invocation.return_value(None)

    def on_get(self, _bus, _sender, _path, _iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def on_owner_changed(self, _bus, _sender, _path, _iface, _signal, params, _data):
        name, _old, new = params.unpack()
        if new:
            return
        for item in [i for i in self.items if i.startswith(name + "/")]:
            self.items.remove(item)
            self.bus.emit_signal(None, PATH, IFACE, "StatusNotifierItemUnregistered",
                                 GLib.Variant("(s)", (item,)))

    def read(self, item):
        """What a host reads of a new item: its properties, then its menu."""
        name, _, path = item.partition("/")
        props = self.bus.call_sync(name, "/" + path, "org.freedesktop.DBus.Properties", "GetAll",
                                   GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)),
                                   GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 5000,
                                   None).unpack()[0]
        self.bus.call_sync(name, props["Menu"], "com.canonical.dbusmenu", "GetLayout",
                           GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE,
                           5000, None)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    Watcher(bus)
    owned = []
    Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher",
                                   Gio.BusNameOwnerFlags.NONE, lambda *_: owned.append(1),
                                   lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
