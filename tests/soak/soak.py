#!/usr/bin/env python3
"""Soak: the console plays a long random script in virtual time, and the run must end cleanly.

The script is generated as it is played (through the console's standard input), so neither it
nor the output is ever held whole. The random user keeps to what a hand can do: a button is
released on the device that pressed it, and only a held button drags. The run passes when the
console exits 0 after the end of input, printed one verdict line per event (a press or release
merged away included) and besides them only the presses that a trackpad let go of after a
freeze makes again for a button it still holds, wrote
nothing to standard error but the console's own "error: line N:" reports (menu items that are
disabled at that moment), and stayed under the memory bound. Settings go to a scratch config
directory; the script sends no signal, so nothing is written under /tmp.

usage: soak.py CONSOLE [--events N] [--seed S] [--max-rss-mb M]
"""

import argparse
import os
import random
import re
import resource
import subprocess
import sys
import tempfile
import threading
import time

BUTTONS = ("left", "right", "other")
DEVICES = ("trackpad", "mouse")
GESTURES = ("rotate", "begin", "end", "gesture", "magnify", "swipe", "smartmagnify", "pressure")
MODS = ("shift", "ctrl", "opt", "cmd", "cmd+shift", "opt+ctrl")
MENU_ITEMS = (
    "Ignore Clicks While Typing",
    "Also Ignore Scrolling & Gestures",
    "Also Freeze Cursor",
    "Delay After Typing > 250 ms",
    "Delay After Typing > 500 ms",
    "Delay After Typing > 1.5 s",
    "Launch at Login",
    "Needs Accessibility permission\u2026",
)
WORLD = (
    "tap disable timeout",
    "tap disable user",
    "revoke accessibility",
    "grant accessibility",
    "deny input-monitoring",
    "grant input-monitoring",
    "defaults write windowMs -int 0",
    "defaults write windowMs -int -5",
    "defaults write windowMs -int 250",
    "defaults write windowMs -string soon",
    "defaults delete windowMs",
    "defaults write blockScroll -bool false",
    "defaults delete blockScroll",
)
VERDICT = re.compile(r" -> (passed|dropped|seized|discarded|merged)$")
PRESS = re.compile(r"^down (left|right|other) -> ")
CONSOLE_ERROR = re.compile(r"^error: line [0-9]+: ")


class RandomUser:
    """Yields (command, events) pairs: the console line and how many input events it makes."""

    def __init__(self, seed):
        self.random = random.Random(seed)
        self.held = {}  # button -> device

    def mods(self):
        r = self.random
        return " " + r.choice(MODS) if r.random() < 0.15 else ""

    def device(self):
        return " on mouse" if self.random.random() < 0.4 else ""

    def offset(self):
        return "%g" % (self.random.randint(-4000, 4000) / 4)

    def command(self):
        r = self.random
        roll = r.random()
        if roll < 0.22:
            return "key" + self.mods(), 2
        if roll < 0.34:
            button = r.choice(BUTTONS)
            if button in self.held:
                device = self.held.pop(button)
                where = " on mouse" if device == "mouse" else ""
                return "up %s%s%s" % (button, self.mods(), where), 1
            where = self.device()
            self.held[button] = "mouse" if where else "trackpad"
            return "down %s%s%s" % (button, self.mods(), where), 1
        if roll < 0.42:
            free = [b for b in BUTTONS if b not in self.held]
            if free:
                return "click %s%s%s" % (r.choice(free), self.mods(), self.device()), 2
            return "key", 2
        if roll < 0.50 and self.held:
            button, device = r.choice(sorted(self.held.items()))
            where = " on mouse" if device == "mouse" else ""
            return "drag %s %s %s%s%s" % (button, self.offset(), self.offset(), self.mods(), where), 1
        if roll < 0.66:
            return "move %s %s%s%s" % (self.offset(), self.offset(), self.mods(), self.device()), 1
        if roll < 0.71:
            return "scroll %s%s%s" % (self.offset(), self.mods(), self.device()), 1
        if roll < 0.75:
            return "gesture %s%s" % (r.choice(GESTURES), self.mods()), 1
        if roll < 0.97:
            if r.random() < 0.9:
                return "wait %dms" % r.randint(0, 600), 0
            return "wait %dms" % r.randint(600, 3000), 0
        if roll < 0.985:
            return r.choice(("menu", "close", "choose " + r.choice(MENU_ITEMS))), 0
        return r.choice(WORLD), 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("console", help="the touchmute program of the simulated desktop")
    parser.add_argument("--events", type=int, default=10_000_000)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--max-rss-mb", type=int, default=1024)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)

    with tempfile.TemporaryDirectory(prefix="touchmute-soak-") as scratch:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
        stderr_path = os.path.join(scratch, "stderr")
        with open(stderr_path, "wb") as stderr:
            started = time.monotonic()
            console = subprocess.Popen(
                [args.console, "--virtual-time", "--trusted", "--input-monitoring", "granted"],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr, env=env)
            sent = {"events": 0, "commands": 0, "virtual_ms": 0, "presses": 0}

            def feed():
                user = RandomUser(seed)
                batch = []
                try:
                    while sent["events"] < args.events:
                        command, events = user.command()
                        batch.append(command)
                        sent["events"] += events
                        sent["commands"] += 1
                        if command.startswith(("down ", "click ")):
                            sent["presses"] += 1
                        if command.startswith("wait "):
                            sent["virtual_ms"] += int(command[5:-2])
                        if len(batch) == 4096:
                            console.stdin.write(("\n".join(batch) + "\n").encode())
                            batch = []
                    console.stdin.write(("\n".join(batch) + "\n").encode() if batch else b"")
                    console.stdin.close()
                except BrokenPipeError:
                    pass

            feeder = threading.Thread(target=feed)
            feeder.start()
            verdicts = 0
            presses = 0
            lines = 0
            last = b""
            for line in console.stdout:
                lines += 1
                text = line.decode("utf-8", "replace").rstrip("\n")
                if VERDICT.search(text):
                    verdicts += 1
                    if PRESS.match(text):
                        presses += 1
                last = line
            status = console.wait()
            feeder.join()
            elapsed = time.monotonic() - started
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        with open(stderr_path, "rb") as stderr:
            errors = stderr.read().decode("utf-8", "replace").splitlines()

    peak_mb = usage.ru_maxrss / 1024
    console_errors = [e for e in errors if CONSOLE_ERROR.match(e)]
    other_errors = [e for e in errors if not CONSOLE_ERROR.match(e)]
    print("seed %d: %d commands, %d events, %.0f s of virtual time" %
          (seed, sent["commands"], sent["events"], sent["virtual_ms"] / 1000))
    print("console: exit %d, %d lines out (%d verdicts), %d refused commands" %
          (status, lines, verdicts, len(console_errors)))
    print("time: %.1f s wall, %.1f s CPU; peak RSS %.0f MB" %
          (elapsed, usage.ru_utime + usage.ru_stime, peak_mb))

    failures = []
    if status != 0:
        failures.append("the console exited with status %d" % status)
    if last.rstrip(b"\n") != b"quit":
        failures.append("the last line is %r, not quit" % last)
    # A device let go of while it holds a button presses it again before its next input: the
    # only verdict lines that no command asked for, and each of them a press.
    again = presses - sent["presses"]
    if again < 0 or verdicts - sent["events"] != again:
        failures.append("%d verdict lines (%d presses) for %d events (%d presses)" %
                        (verdicts, presses, sent["events"], sent["presses"]))
    if other_errors:
        failures.append("standard error holds more than console errors:\n" +
                        "\n".join(other_errors[:40]))
    if peak_mb > args.max_rss_mb:
        failures.append("peak RSS %.0f MB is above %d MB" % (peak_mb, args.max_rss_mb))
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
