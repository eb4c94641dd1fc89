#!/usr/bin/env python3
"""Encodes a console script as a fuzz input, so a scenario worth keeping becomes a seed.

The inverse of fuzz/step_decoder.cpp: keep the two in step. The script's first line may be the
invocation comment that the fuzz target prints ("# touchmute --virtual-time --trusted ..."), and
the comments `# debug on` / `# debug off` stand for creating and removing the debug flag file. Every other line is
a console command the fuzz target knows; comments and blank lines are skipped.

usage: encode_seed.py SCRIPT OUTPUT
"""

import re
import struct
import sys

BUTTONS = ["left", "right", "other"]
GESTURES = ["rotate", "begin", "end", "gesture", "magnify", "swipe", "smartmagnify", "pressure"]
MOD_BITS = {"shift": 1, "ctrl": 2, "opt": 4, "cmd": 8}
INTERESTING_MS = [0, 1, 5, 10, 99, 100, 101, 120, 150, 249, 250, 251, 399, 400, 401, 499, 500,
                  501, 749, 750, 999, 1000, 1001, 1250, 1499, 1500, 1999, 2000, 2001, 2500, 2999,
                  3000]
INTERESTING_INTEGERS = [0, 1, -1, 250, 500, 750, 1000, 10000, 3000, 100, 2**63 - 1, -2**63,
                        18446744073709, 18446744073710, 2, -500]
DEFAULTS_KEYS = ["enabled", "windowMs", "blockScroll", "blockCursor", "loginItemOffered", "other"]
TEXTS = ["", "500", "true", "yes", 'a "quoted" \\ text', "\udcff\udcfe", "\u00fc\u00f1", "1e3"]
DELAYS = ["250 ms", "400 ms", "500 ms", "750 ms", "1 s", "1.5 s", "2 s", "3 s", "5 s", "7.5 s",
          "10 s"]
LOGIN = ["enabled", "not-registered", "requires-approval", "not-found"]
APPLICATIONS = ["com.apple.finder", "com.valvesoftware.steam", "org.kde.krita"]
CHOICES = {
    "Ignore Clicks While Typing": 0,
    "Also Ignore Scrolling & Gestures": 1,
    "Also Freeze Cursor": 2,
    "Launch at Login": 5,
    "Needs Accessibility permission\u2026": 6,
    "Clicks blocked since launch: 0": 7,
    "Delay After Typing": 15,
    "Quit TouchMute": 255,
}
PERMISSIONS = ["grant accessibility", "revoke accessibility", "grant input-monitoring",
               "deny input-monitoring"]
TAP = {"tap disable user": 0, "tap disable timeout": 1, "tap refuse off": 2, "tap refuse on": 3,
       "tap refuse hid": 6}


def header(line):
    words = line.split()
    flags, extra = 0, b""
    if "--trusted" in words:
        flags |= 1
    if "--input-monitoring" in words:
        state = words[words.index("--input-monitoring") + 1]
        flags |= {"granted": 0, "denied": 1, "undetermined": 2}[state] << 1
    else:
        flags |= 2 << 1
    if "--tap-refuse" in words:
        flags |= 8
    if "--login-fail" in words:
        flags |= 0x10
    if "--bundle" in words:
        flags |= 0x20
    if "present)" in words:
        flags |= 0x40
    start = re.search(r"starts at (\d+) lines", line)
    if start:
        flags |= 0x80
        extra = bytes([(50000 - int(start.group(1))) // 30])
    return bytes([flags]) + extra


class Encoder:
    def __init__(self):
        self.held = set()  # (button, device): one button may be held on both devices
        self.out = bytearray()

    def op(self, kind, mods):
        self.out += bytes([kind]) if mods is None else bytes([200 + kind, mods])

    @staticmethod
    def split_mods(words):
        """Takes MODS and `on DEVICE` off the end of the words."""
        device = "trackpad"
        if len(words) >= 2 and words[-2] == "on":
            device = words[-1]
            words = words[:-2]
        mods = None
        if words and all(w in MOD_BITS for w in words[-1].split("+")):
            mods = sum(MOD_BITS[w] for w in words[-1].split("+"))
            words = words[:-1]
        return words, mods, device

    @staticmethod
    def offset(text):
        return struct.pack("b", max(-128, min(127, round(float(text) / 12.25))))

    def duration(self, text):
        if text.endswith("ms"):
            nanos = round(float(text[:-2]) * 1e6)
        else:
            nanos = round(float(text[:-1]) * 1e9)
        ms, rest = divmod(nanos, 1_000_000)
        if rest == 0 and ms < 64:
            return bytes([ms])
        if rest == 0 and ms in INTERESTING_MS:
            return bytes([0x40 + INTERESTING_MS.index(ms)])
        if rest == 0 and ms <= 3000:
            return bytes([0x80]) + struct.pack(">H", ms)
        return bytes([0xF0]) + struct.pack(">I", nanos)

    def exclusion(self, words):
        kind = {"-array": 0, "-int": 1, "-string": 2}.get(words[3] if len(words) > 3 else "", 3)
        if words[1] == "delete":
            kind = 3
        which = 0x40 | kind << 3
        if kind == 1:
            assert words[4] in ("0", "1"), "excludedApps -int takes 0 or 1"
            which |= int(words[4])
        self.out += bytes([36, which])
        if kind == 0:
            self.out.append(sum(1 << APPLICATIONS.index(w) for w in set(words[4:])))
        elif kind == 2:
            self.out.append(APPLICATIONS.index(words[4]))

    def defaults(self, words):
        key = words[2]
        if key == "excludedApps":
            self.exclusion(words)
            return
        kind = {"-bool": 0, "-int": 1, "-string": 2}.get(words[3] if len(words) > 3 else "", 3)
        if words[1] == "delete":
            kind = 3
        value = kind == 0 and words[4] == "true"
        which = next(w for w in range(256)
                     if w % 6 == DEFAULTS_KEYS.index(key) and (w >> 3) & 3 == kind
                     and (kind != 0 or bool(w & 0x20) == value))
        self.out += bytes([36, which])
        if kind == 1:
            number = int(words[4])
            if number in INTERESTING_INTEGERS:
                self.out.append(INTERESTING_INTEGERS.index(number))
            elif -32768 <= number < 32768:
                self.out += bytes([0x80]) + struct.pack(">h", number)
            else:
                self.out += bytes([0xF0]) + struct.pack(">q", number)
        elif kind == 2:
            self.out.append(TEXTS.index(" ".join(words[4:])))

    def command(self, line):
        words = line.split()
        verb = words[0]
        if verb in ("down", "up", "click", "drag"):
            rest, mods, device = self.split_mods(words[1:])
            button = BUTTONS.index(rest[0])
            which = button | (4 if device == "mouse" else 0)
            if verb == "drag":
                assert (button, device) in self.held, "only a button held on that device drags"
                motion = bytes([which]) + self.offset(rest[1]) + self.offset(rest[2])
                if mods is None:
                    self.out += bytes([13]) + motion
                else:
                    self.out += bytes([213]) + motion + bytes([mods])
                return
            if verb == "click":
                assert (button, device) not in self.held, "click of a held button"
                kind = 11
            else:
                assert (verb == "up") == ((button, device) in self.held), line
                kind = 6
                if verb == "down":
                    self.held.add((button, device))
                else:
                    self.held.remove((button, device))
            if mods is None:
                self.out += bytes([kind, which])
            else:
                self.out += bytes([200 + kind, which, mods])
        elif verb == "key":
            _, mods, _ = self.split_mods(words[1:])
            self.op(0, mods)
        elif verb in ("move", "scroll"):
            rest, mods, device = self.split_mods(words[1:])
            kind = (16 if verb == "move" else 20) + (1 if device == "mouse" else 0)
            numbers = b"".join(self.offset(n) for n in rest)
            if mods is None:
                self.out += bytes([kind]) + numbers
            else:
                self.out += bytes([200 + kind]) + numbers + bytes([mods])
        elif verb == "gesture":
            rest, mods, _ = self.split_mods(words[1:])
            kind_byte = bytes([GESTURES.index(rest[0])])
            if mods is None:
                self.out += bytes([22]) + kind_byte
            else:
                self.out += bytes([222]) + kind_byte + bytes([mods])
        elif verb == "wait":
            self.out += bytes([24]) + self.duration(words[1])
        elif verb == "menu":
            self.out.append(30)
        elif verb == "close":
            self.out.append(31)
        elif verb == "choose":
            title, _, item = line[len("choose "):].partition(" > ")
            if item:
                self.out += bytes([32, 3, DELAYS.index(item)])
            elif title.startswith("Off While Using"):
                self.out += bytes([32, 0x40])  # names the application in front
            else:
                self.out += bytes([32, CHOICES[title]])
        elif line in PERMISSIONS:
            self.out += bytes([34, PERMISSIONS.index(line)])
        elif line in TAP:
            self.out += bytes([35, TAP[line]])
        elif verb == "defaults":
            self.defaults(words)
        elif verb == "front":
            self.out += bytes([39, 0x80 | APPLICATIONS.index(words[1])])
        elif line == "signal usr1":
            self.out.append(37)
        elif verb == "login":
            if words[1] == "set":
                self.out += bytes([38, LOGIN.index(words[2])])
            else:
                self.out += bytes([38, 0x81 if words[2] == "on" else 0x80])
        else:
            raise SystemExit("cannot encode: " + line)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    lines = open(sys.argv[1], encoding="utf-8", errors="surrogateescape").read().splitlines()
    encoder = Encoder()
    first = True
    out = b""
    for line in lines:
        if first and line.startswith("# touchmute"):
            out = header(line)
            first = False
            continue
        if first:
            out = header("# touchmute --virtual-time --trusted --input-monitoring granted")
            first = False
        if line.strip() in ("# debug on", "# debug off"):
            encoder.out += bytes([39, 1 if line.strip() == "# debug on" else 0])
            continue
        line = line.split("#", 1)[0].strip() if not line.startswith("choose") else line.strip()
        if line:
            encoder.command(line)
    with open(sys.argv[2], "wb") as output:
        output.write(out + bytes(encoder.out))


if __name__ == "__main__":
    main()
