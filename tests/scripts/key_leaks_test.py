#!/usr/bin/env python3
"""The real-kernel check's key-leak search (tests/vm/key_leaks.py), against the forms a key could
leak in and against what the daemon's own output looks like, so that a blind spot shows here
rather than only when a fault is planted in the daemon.

usage: tests/scripts/key_leaks_test.py
"""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
matcher = os.path.join(here, "..", "vm", "key_leaks.py")
keys_file = os.path.join(here, "..", "vm", "typed_keys.txt")


def typed():
    with open(keys_file, encoding="utf-8") as f:
        rows = [l.split() for l in f if l.strip() and not l.startswith("#")]
    return [
        {"code": int(c), "name": n, "scan": int(s, 0), "letter": l if l != "-" else ""}
        for c, n, s, l in rows
    ]


KEYS = typed()

# What the daemon writes without any key in it, mixed into every case: a leak must be found
# among it, and it alone must find none.
NOISE = [
    "<6>settings: on, window 2 s, freeze on, scroll blocked",
    "<6>touchpad: SynPS/2 Synaptics TouchPad (/dev/input/event4)",
    "<6>keyboard: Lenovo ThinkPad Compact USB Keyboard with TrackPoint (/dev/input/event5)",
    "<7>the touchpad's copy is /dev/input/event6; waiting for udev to report it",
    "<6>touchpad grabbed; its clone is /dev/input/event6",
    "<7>12.345678 click swallowed",
    "<7>13.000412 contact palmed",
    '{"enabled":true,"windowMs":2000,"blockScroll":true,"blockCursor":true,"touchpad":'
    '{"name":"SynPS/2 Synaptics TouchPad","devnode":"/dev/input/event4","grabbed":true}}',
    "Started touchmute.service - TouchMute: ignore the touchpad while typing.",
    "touchmute.service: Consumed 1.234s CPU time.",
]


def each_key(form):
    """One line per key press, in typing order, with a timestamp before it."""
    return [f"<7>{10 + i}.{i * 37:06d} " + form(k) for i, k in enumerate(KEYS)]


def one_key(index, form):
    return ["<7>21.000001 " + form(KEYS[index])]


# name, what the program wrote, whether it leaks.
CASES = [
    ("nothing but the daemon's own lines", [], False),
    ("key N", each_key(lambda k: f"key {k['code']}"), True),
    ("key=N", each_key(lambda k: f"key={k['code']} value=1"), True),
    ("EV_KEY N 1", each_key(lambda k: f"event: EV_KEY {k['code']} 1"), True),
    ("code N among other numbers", each_key(lambda k: f"frame 77 at 3.25: code {k['code']} v 1 on 5"), True),
    ("0xNN", each_key(lambda k: f"key 0x{k['code']:x}"), True),
    ("evemu's hex, 0001 00NN 0001", each_key(lambda k: f"E: 1.000 0001 {k['code']:04x} 0001"), True),
    ("hex without a prefix", each_key(lambda k: f"k {k['code']:x}"), True),
    ("press and release of each", [l for k in each_key(lambda k: f"key {k['code']}") for l in (k, k)], True),
    ("JSON object per key", each_key(lambda k: json.dumps({"type": 1, "code": k["code"], "value": 1})), True),
    ("KEY_ name of one key", one_key(0, lambda k: f"KEY_{k['name']} pressed"), True),
    ("lower-case key_ name", one_key(7, lambda k: f"key_{k['name'].lower()}"), True),
    ("bare name LEFTCTRL", one_key(14, lambda k: f"modifier {k['name']} down"), True),
    ("bare name in mixed case", one_key(9, lambda k: f"{k['name'].capitalize()} pressed"), True),
    ("the typed text", ["<7>buffer: zqxjwv"], True),
    ("the typed text with the repeats", ["<7>buffer: zqxjjjjwv"], True),
    ("a part of the typed text", ["<7>xjwv"], True),
    ("the text a letter per line", each_key(lambda k: f"char '{k['letter']}'") [:6], True),
    ("one scan value in decimal", one_key(3, lambda k: f"scan {k['scan']}"), True),
    ("one scan value in hex", one_key(5, lambda k: f"MSC_SCAN 0x{k['scan']:x}"), True),
    ("one scan value in hex, no prefix", one_key(11, lambda k: f"msc {k['scan']:08x}"), True),
    ("three codes only: below the run", each_key(lambda k: f"key {k['code']}")[:3], False),
    ("codes out of order", list(reversed(each_key(lambda k: f"key {k['code']}"))), False),
    ("a single-letter name alone", one_key(0, lambda k: f"grid {k['name']}"), False),
]


def run(lines, as_journal):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "corpus")
        mixed = NOISE[:5] + lines + NOISE[5:]
        with open(path, "w", encoding="utf-8") as f:
            if as_journal:
                # One entry per line, as the journal keeps a daemon's lines, with as many
                # numbers in its other fields as the journal gives each entry.
                for i, line in enumerate(mixed):
                    entry = {"MESSAGE": line, "PRIORITY": "6", "_PID": str(300 + i),
                             "_UID": "101", "_GID": "104", "SYSLOG_FACILITY": "3",
                             "_CAP_EFFECTIVE": "0", "_STREAM_ID": f"{i:032x}",
                             "__CURSOR": f"s=1f2e;i={i + 16:x};b=9d0c;m={4513 * i:x};t=5e;x=ab",
                             "__REALTIME_TIMESTAMP": str(1767225600000000 + 4513 * i),
                             "__MONOTONIC_TIMESTAMP": str(1000000 + 4513 * i),
                             "_SOURCE_REALTIME_TIMESTAMP": str(1767225600000000 + 4511 * i),
                             "_SYSTEMD_INVOCATION_ID": "5c1d9a0f3b2e4d6a8c7b1e0f2a3d4c5b"}
                    f.write(json.dumps(entry) + "\n")
                args = ["--journal", path]
            else:
                f.write("\n".join(mixed) + "\n")
                args = [path]
        done = subprocess.run([sys.executable, matcher, keys_file, *args],
                              capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def main():
    failures = 0
    for name, lines, leaks in CASES:
        for as_journal in (False, True):
            status, said = run(lines, as_journal)
            where = "journal" if as_journal else "file"
            if status not in (0, 1) or (status == 1) != leaks:
                failures += 1
                want = "a leak" if leaks else "none"
                print(f"FAIL {name} ({where}): wanted {want}, got exit {status}: {said.strip()}")
    print("key-leak search: " + ("all cases as expected" if not failures else f"{failures} wrong"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
