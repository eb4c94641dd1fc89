"""Stand-ins for touchmuted's control socket, for the indicator's end-to-end test. Each
listens on a path, counts the connections it accepts (with their times), and answers as a
broken or busy daemon would. A proxy mode passes everything to the real daemon, so that the
connections the indicator makes to it can be counted too.
"""

import json
import os
import socket
import threading
import time


class StandIn:
    """`mode`: accepts-and-closes, error-and-close, garbage, silent, proxy (with `target`),
    holding (a daemon that speaks monitor, status and hold, and shows its holds)."""

    def __init__(self, path, mode, target=None):
        self.path = str(path)
        self.mode = mode
        self.target = target
        self.accepted = []  # monotonic times
        self.requests = []
        self.holds = {}  # connection -> name, while open
        self.monitors = []
        self.lock = threading.Lock()
        self.open_connections = []
        self.stopped = False
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(16)
        self.started = time.monotonic()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.accepted.append(time.monotonic())
                self.open_connections.append(conn)
            threading.Thread(target=self.answer, args=(conn,), daemon=True).start()

    def answer(self, conn):
        try:
            if self.mode == "accepts-and-closes":
                conn.close()
            elif self.mode == "error-and-close":
                conn.sendall(b'{"error": "too many clients"}\n')
                conn.close()
            elif self.mode == "garbage":
                conn.sendall(b"\x7fELF\x02\x01\x01 not a greeting\n")
                conn.close()
            elif self.mode == "silent":
                pass  # held open, never a word
            elif self.mode == "proxy":
                self.proxy(conn)
            elif self.mode == "holding":
                self.holding(conn)
        except OSError:
            pass

    def proxy(self, conn):
        upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        upstream.connect(self.target)

        def pipe(src, dst, last):
            try:
                while data := src.recv(65536):
                    dst.sendall(data)
            except OSError:
                pass
            # The daemon's side ends the exchange: all it sent is passed on first.
            for end in (src, dst) if last else (dst,):
                try:
                    end.shutdown(socket.SHUT_RDWR if last else socket.SHUT_WR)
                except OSError:
                    pass

        threading.Thread(target=pipe, args=(upstream, conn, True), daemon=True).start()
        pipe(conn, upstream, False)

    def status(self):
        return {"enabled": True, "windowMs": 500, "blockScroll": True, "blockCursor": True,
                "windowOpen": False, "held": bool(self.holds),
                "touchpad": {"name": "Stand-in pad", "devnode": "/dev/input/event5",
                             "grabbed": True, "clone": "/dev/input/event9"},
                "keyboards": [], "counters": {"pressesSwallowed": 0, "contactsHidden": 0}}

    def holding(self, conn):
        request = conn.makefile("rb").readline().decode().strip()
        with self.lock:
            self.requests.append(request)
        if request == "monitor":
            conn.sendall(b"monitoring Stand-in pad\n")
            with self.lock:
                self.monitors.append(conn)
            conn.recv(1)  # until the indicator hangs up
        elif request == "status":
            conn.sendall((json.dumps(self.status()) + "\n").encode())
            conn.close()
        elif request.startswith("hold "):
            name = request[5:]
            conn.sendall((json.dumps({"ok": True, "hold": name}) + "\n").encode())
            with self.lock:
                self.holds[conn] = name
            self.changed()
            conn.recv(1)  # the hold lasts while the connection stays open
            with self.lock:
                del self.holds[conn]
            self.changed()
        conn.close()

    def changed(self):
        with self.lock:
            for monitor in self.monitors:
                try:
                    monitor.sendall(b'{"event":"changed"}\n')
                except OSError:
                    pass

    def held(self):
        with self.lock:
            return sorted(self.holds.values())

    def accepted_between(self, start, end):
        """Connections accepted in [start, end) seconds after the stand-in started."""
        with self.lock:
            return sum(1 for t in self.accepted if start <= t - self.started < end)

    def stop(self):
        """Closes the listener and every connection, and removes the socket."""
        self.listener.close()
        with self.lock:
            for conn in self.open_connections:
                try:
                    conn.shutdown(socket.SHUT_RDWR)
                    conn.close()
                except OSError:
                    pass
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass
