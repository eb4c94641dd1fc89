#!/usr/bin/env python3
"""Finds the keys of a typed burst in what a program said or wrote.

A program that reads every keyboard must never tell which keys were typed, in any form: a log
line with the code in decimal or hex, alone or among other numbers, the key's name with or
without KEY_, the typed text, or the scan code the keyboard sent with it. Each corpus is searched
as streams: a plain file is one, and a journal (journalctl -o json) is one per field, its values
in entry order, so that a key logged one entry at a time still reads as a sequence.

usage: key_leaks.py KEYS [--journal FILE]... [FILE]...
  KEYS: one key a line in typing order: code, name without KEY_, scan value, letter (or -).
Prints one line per leak found and exits 1 if any, 0 if none.
"""
import json
import re
import sys

# A sequence counts when this many keys in a row are found in order, each at most GAP tokens
# after the one before: a timestamp, a value and a device name between them still read as one.
RUN = 4
GAP = 12

DECIMAL = re.compile(r"(?<![0-9])[0-9]+(?![0-9])")
HEX = re.compile(r"(?<![0-9a-z])(?:0x)?([0-9a-f]+)(?![0-9a-z])", re.I)
WORD = re.compile(r"[0-9a-z]+", re.I)


class Key:
    def __init__(self, line):
        code, name, scan, letter = line.split()
        self.code = int(code)
        self.name = name.upper()
        self.scan = int(scan, 0)
        self.letter = None if letter == "-" else letter.lower()


def read_keys(path):
    with open(path, encoding="utf-8") as f:
        return [Key(l) for l in f if l.strip() and not l.lstrip().startswith("#")]


def collapse(items):
    """Repeats made one: a held key's repeats are still the same key."""
    out = []
    for item in items:
        if not out or out[-1] != item:
            out.append(item)
    return out


def in_order(tokens, wanted):
    """Whether RUN consecutive items of `wanted` appear in `tokens` in order, close together."""
    if len(wanted) < RUN:
        return None
    where = {}
    for i, t in enumerate(tokens):
        where.setdefault(t, []).append(i)

    def chain(k, after, left):
        if left == 0:
            return True
        for i in where.get(wanted[k], []):
            if i > after + GAP + 1:
                break
            if i > after and chain(k + 1, i, left - 1):
                return True
        return False

    for start in range(len(wanted) - RUN + 1):
        for i in where.get(wanted[start], []):
            if chain(start + 1, i, RUN - 1):
                return wanted[start : start + RUN]
    return None


def numbers(text, pattern, base):
    out = []
    for m in pattern.finditer(text):
        digits = m.group(m.lastindex or 0)
        try:
            out.append(int(digits, base))
        except ValueError:
            pass
    return out


def leaks(keys, text):
    """The forms of the keys found in one stream, as (form, what) pairs."""
    found = []
    lower = text.lower()
    for k in keys:
        forms = [r"key_" + re.escape(k.name.lower())]
        if len(k.name) >= 3:
            forms.append(re.escape(k.name.lower()))
        for form in forms:
            m = re.search(r"(?<![0-9a-z_])" + form + r"(?![0-9a-z_])", lower)
            if m:
                found.append(("name", m.group(0)))
                break
    decimal = numbers(text, DECIMAL, 10)
    hexes = numbers(text, HEX, 16)
    for k in keys:
        if k.scan in decimal:
            found.append(("scan in decimal", str(k.scan)))
        if k.scan in hexes:
            found.append(("scan in hex", hex(k.scan)))
    codes = collapse([k.code for k in keys])
    run = in_order(decimal, codes)
    if run:
        found.append(("codes in decimal", " ".join(map(str, run))))
    run = in_order(hexes, codes)
    if run:
        found.append(("codes in hex", " ".join(map(hex, run))))
    letters = collapse([k.letter for k in keys if k.letter])
    run = in_order([w.lower() for w in WORD.findall(text)], letters)
    if run:
        found.append(("letters one by one", " ".join(run)))
    typed = "".join(letters)
    squeezed = "".join(collapse(lower))
    for start in range(len(typed) - RUN + 1):
        if typed[start : start + RUN] in squeezed:
            found.append(("typed text", typed[start : start + RUN]))
            break
    return found


def value_text(value):
    if isinstance(value, str):
        return value
    if isinstance(value, list) and all(isinstance(v, int) for v in value):
        return bytes(v & 0xFF for v in value).decode("latin-1")
    if isinstance(value, list):
        return "\n".join(value_text(v) for v in value)
    return "" if value is None else str(value)


def journal_streams(path):
    fields = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            try:
                entry = json.loads(line)
            except ValueError:
                fields.setdefault("(not json)", []).append(line)
                continue
            for name, value in entry.items():
                fields.setdefault(name, []).append(value_text(value))
    return {path + ":" + name: "\n".join(values) for name, values in fields.items()}


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-4], file=sys.stderr)
        return 2
    keys = read_keys(argv[1])
    streams = {}
    args = iter(argv[2:])
    for arg in args:
        if arg == "--journal":
            streams.update(journal_streams(next(args)))
        else:
            with open(arg, encoding="utf-8", errors="replace") as f:
                streams[arg] = f.read()
    total = 0
    for name, text in streams.items():
        for form, what in leaks(keys, text):
            print(f"{name}: {form}: {what}")
            total += 1
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
