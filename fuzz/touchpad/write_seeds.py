#!/usr/bin/env python3
"""Writes the touchpad fuzz target's seed inputs into fuzz/touchpad/corpus/.

Each seed is a readable list of steps, encoded as fuzz/touchpad/pad_scenario.cpp decodes them:
keep the two in step. Run it after changing either; `TOUCHMUTE_FUZZ_PRINT=1
build/fuzz/fuzz/touchpad/touchmute_touchpad_fuzz FILE` prints a seed as the run it plays.

usage: write_seeds.py
"""

import pathlib

# Indices into the decoder's tables.
KEYS = {"a": 0, "c": 1, "space": 3, "enter": 4, "f1": 7, "lctrl": 9, "lshift": 10, "ralt": 13,
        "lmeta": 14}
TIME_STEPS_MS = {0: 0, 1: 2, 8: 3, 12: 4, 30: 5, 100: 6, 179: 7, 180: 8, 181: 9, 249: 10,
                 250: 11, 251: 12, 400: 14, 500: 16, 1000: 20, 3000: 22}
WINDOWS = {250: 0, 400: 1, 500: 2, 750: 3, 1000: 4}


def pad(slots, buttonpad=True, topbuttonpad=False, semi_mt=False, tools_extra=0, msc=True,
        window=500, block_scroll=True, block_cursor=True, enabled=True):
    flags = (1 if semi_mt else 0) | (2 if buttonpad else 0) | (4 if topbuttonpad else 0) \
        | (8 if msc else 0)
    settings = (0 if enabled else 7) | (0 if block_scroll else 8) | (0 if block_cursor else 16) \
        | (WINDOWS[window] << 5)
    return [slots, flags, tools_extra, settings]


def frame(*changes):
    """A pad frame with one to three changes."""
    assert 1 <= len(changes) <= 3
    out = [0, len(changes) - 1]
    for change in changes:
        out += change
    return out


def begin(x=5, top=False):
    return [0, (x & 15) | (16 if top else 0) | 0x40]


def end(which=0):
    return [2, which]


def move(which=0, x=7):
    return [3, which, (x & 15) | 0x60]


def restart(slot=0, frames_later=0):
    return [5, slot | (frames_later << 4)]


def button(which=0):
    return [6, which]


def key(name, keyboard=0, repeat=False):
    """Presses a key that is up; releases (or repeats) one that is down."""
    return [4, keyboard, KEYS[name], 1 if repeat else 0]


def wait(ms):
    return [8, TIME_STEPS_MS[ms]]


def set_window(ms):
    return [7, 1, 0 if ms == 250 else 2]


def set_enabled_toggle():
    return [7, 0]


def run(*steps):
    out = []
    for step in steps:
        out += step
    return bytes(out)


SEEDS = {
    "clickpad-click-after-key": run(
        pad(2), key("a"), wait(30), key("a"), wait(100), frame(begin()), wait(12),
        frame(move()), wait(100), frame(button()), wait(250), frame(button()), wait(30),
        frame(end())),
    "click-with-shift-held": run(
        pad(2), key("lshift"), key("a"), wait(30), key("a"), wait(100), frame(begin()),
        wait(100), frame(button()), wait(250), frame(button()), wait(30), frame(end()),
        key("lshift")),
    "scroll-begun-before-typing": run(
        pad(2), frame(begin(3)), wait(8), frame(begin(9)), wait(12), frame(move(0), move(1)),
        key("space"), wait(12), frame(move(0, 4), move(1, 10)), wait(100), frame(move(0, 5)),
        wait(500), frame(end(), end())),
    "three-fingers-two-slots-restart": run(
        pad(2, tools_extra=1), frame(begin(2), begin(6)), wait(12), frame(begin(10)), key("a"),
        wait(12), frame(restart(1, 1)), wait(12), frame(move(2)), wait(12), frame(move(1)),
        wait(250), frame(end(2)), wait(12), frame(end(), end())),
    "no-slots-frozen": run(
        pad(0, buttonpad=False), frame(begin()), wait(100), key("c"), wait(12), frame(move()),
        wait(180), frame(move(0, 9)), wait(100), frame(move(0, 11)), wait(400), frame(end())),
    "semi-mt-two-fingers": run(
        pad(2, semi_mt=True), frame(begin(4), begin(8)), wait(30), key("a"), wait(12),
        frame(move(0), move(1)), wait(251), frame(move(1, 2)), wait(12), frame(end(1)),
        wait(100), frame(end())),
    "turned-off-mid-contact": run(
        pad(2), key("a"), wait(12), frame(begin()), wait(30), set_enabled_toggle(), wait(12),
        frame(move()), wait(100), frame(begin(12)), wait(12), frame(end(1)), wait(400),
        frame(end())),
    "autorepeat-extends-the-window": run(
        pad(3, block_cursor=False), key("a"), wait(400), key("a", repeat=True), wait(400),
        key("a", repeat=True), wait(100), frame(begin()), wait(100), frame(end()), key("a"),
        wait(1000), frame(begin(3)), wait(100), frame(end())),
    "top-strip-press": run(
        pad(2, topbuttonpad=True), key("a"), wait(12), frame(begin(top=True)), wait(30),
        frame(button(1)), wait(100), frame(button(1)), wait(12), frame(end())),
    "shortcut-opens-nothing": run(
        pad(2), key("lctrl"), key("c"), wait(12), frame(begin()), wait(100), frame(button()),
        wait(100), frame(button()), key("c"), key("lctrl"), wait(12), frame(end())),
    "stop-with-contacts-down": run(
        pad(4, block_scroll=False, block_cursor=False), frame(begin(1), begin(5)), wait(100),
        key("enter"), wait(12), frame(begin(9)), wait(12), frame(button()), wait(1)),
    "window-setting-changed": run(
        pad(1, window=1000), set_window(250), key("a"), wait(12), frame(begin()), wait(249),
        frame(move()), wait(1), frame(move(0, 3)), wait(500), frame(end()), set_window(250),
        key("a"), wait(251), frame(begin()), wait(100), frame(end())),
}

if __name__ == "__main__":
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    for name, data in SEEDS.items():
        (corpus / name).write_bytes(data)
    print(f"wrote {len(SEEDS)} seeds to {corpus}")
