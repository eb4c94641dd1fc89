#!/usr/bin/env python3
"""End-to-end tests of touchmute-replay, the program as other tools drive it: its exit status,
what it writes to standard output (evemu E: lines, or the description with --print-desc) and the
one line it writes to standard error.

  run_replay.py --program BIN --recordings DIR CHECK

CHECK is one of: pass-through, refusals, print-desc, libinput-record.
"""

import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

SUMMARY = re.compile(r"frames in=\d+ out=\d+; contacts seen=\d+ hidden=\d+ palmed=\d+; "
                     r"presses seen=\d+ swallowed=\d+\n")


class Failure(Exception):
    pass


def run(program, *args):
    return subprocess.run([program, *args], capture_output=True, text=True, check=False)


def events(text):
    """The (time, type, code, value) of each E: line, comments dropped."""
    out = []
    for line in text.splitlines():
        if not line.startswith("E:"):
            continue
        sec_usec, type_, code, value = line[2:].split("#")[0].split()
        sec, usec = sec_usec.split(".")
        out.append((int(sec) * 1000000 + int(usec), int(type_, 16), int(code, 16), int(value)))
    return out


def expect(condition, message):
    if not condition:
        raise Failure(message)


def synaptics(recordings, suffix):
    return str(Path(recordings) / "touchpads" / f"SynPS2 Synaptics TouchPad{suffix}")


def pass_through(program, recordings):
    """With no key, every recording comes out event for event, and the summary says so."""
    for suffix in (".button-rpress.events", ".leftmove.events", ".two-finger-vert-scroll.events",
                   ".events"):
        source = synaptics(recordings, suffix)
        result = run(program, "--touchpad", source, "--touchpad-desc",
                     synaptics(recordings, ".desc"))
        expect(result.returncode == 0, f"{suffix}: exit {result.returncode}: {result.stderr}")
        expect(events(result.stdout) == events(Path(source).read_text()),
               f"{suffix}: the output differs from the recording")
        expect(all(line.startswith("E: ") for line in result.stdout.splitlines()),
               f"{suffix}: a line that is not an E: line")
        expect(SUMMARY.fullmatch(result.stderr), f"{suffix}: summary {result.stderr!r}")
        frames = sum(1 for e in events(result.stdout) if e[1:3] == (0, 0))
        expect(f"frames in={frames} out={frames};" in result.stderr,
               f"{suffix}: {frames} frames, summary {result.stderr!r}")


def refusals(program, recordings):
    """Bad input: status 2, one error line naming the option or the file and line, no output."""
    desc = synaptics(recordings, ".desc")
    click = synaptics(recordings, ".button-rpress.events")
    with tempfile.TemporaryDirectory() as tmp:
        broken = Path(tmp) / "broken.events"
        lines = Path(click).read_text().splitlines()
        lines[4] = "E: 1330050236.562758 0001 014a 7"
        broken.write_text("\n".join(lines) + "\n")
        empty = Path(tmp) / "empty.events"
        empty.write_text("")
        cases = [
            (["--touchpad", click, "--touchpad-desc", desc, "--window", "70000"],
             "error: --window 70000: a whole number of ms from 0 to 60000\n"),
            (["--touchpad", click, "--touchpad-desc", desc, "--freeze", "maybe"],
             "error: --freeze maybe: on or off\n"),
            (["--touchpad", click, "--touchpad-desc", desc, "--keyboard", "nofile@1"],
             "error: --keyboard nofile@1: a readable file\n"),
            (["--touchpad", str(Path(tmp) / "missing")],
             f"error: --touchpad {Path(tmp) / 'missing'}: a readable file\n"),
            (["--touchpad", tmp], f"error: --touchpad {tmp}: a readable file\n"),
            (["--touchpad", str(empty)], f"error: {empty}:1: "),
            (["--window", "500"], None),
            (["--touchpad", click], f"error: {click}:1: "),
            (["--touchpad", str(broken), "--touchpad-desc", desc], f"error: {broken}:5: "),
            (["--touchpad", click, "--touchpad-desc", desc, "--keyboard", f"{click}@0"],
             f"error: {click}:1: "),
        ]
        for args, wanted in cases:
            result = run(program, *args)
            expect(result.returncode == 2, f"{args}: exit {result.returncode}")
            expect(result.stdout == "", f"{args}: wrote {result.stdout[:80]!r}")
            expect(result.stderr.startswith("error: ") and result.stderr.count("\n") == 1,
                   f"{args}: {result.stderr!r}")
            if wanted is not None:
                expect(result.stderr.startswith(wanted), f"{args}: {result.stderr!r}")


def print_desc(program, recordings):
    """The clone's description: the pad's, with ABS_MT_TOOL_TYPE up to a palm; from a
    description file alone, or from the pair."""
    desc = synaptics(recordings, ".desc")
    alone = run(program, "--touchpad", desc, "--print-desc")
    pair = run(program, "--touchpad", synaptics(recordings, ".leftmove.events"),
               "--touchpad-desc", desc, "--print-desc")
    for result in (alone, pair):
        expect(result.returncode == 0 and result.stderr == "", f"{result.stderr!r}")
    expect(alone.stdout == pair.stdout, "the pair describes another clone")
    lines = alone.stdout.splitlines()
    expect("N: SynPS/2 Synaptics TouchPad" in lines, "the name")
    expect("P: 05 00 00 00 00 00 00 00" in lines, "the properties")
    tool = [line for line in lines if line.startswith("A: 37 ")]
    expect(len(tool) == 1 and int(tool[0].split()[3]) >= 2, f"ABS_MT_TOOL_TYPE {tool}")
    expect("A: 35 1472 5472 8 0 0" in lines, "the fuzz is the description's")
    # What it prints is a description the replay reads back.
    with tempfile.TemporaryDirectory() as tmp:
        clone = Path(tmp) / "clone.desc"
        clone.write_text(alone.stdout)
        again = run(program, "--touchpad", str(clone), "--print-desc")
        expect(again.stdout == alone.stdout, "the printed description does not read back")


def libinput_record(program, recordings):
    """The click as `libinput record` would have written it replays to the same stream."""
    click = synaptics(recordings, ".button-rpress.events")
    described = run(program, "--touchpad", synaptics(recordings, ".desc"), "--print-desc").stdout
    codes, axes, props = {}, {}, []
    for line in described.splitlines():
        words = line.split()
        if line.startswith("B: ") and int(words[1], 16) != 0:
            t = int(words[1], 16)
            base = codes.setdefault(t, {"n": 0, "codes": []})
            for i, byte in enumerate(words[2:]):
                for bit in range(8):
                    if int(byte, 16) >> bit & 1:
                        base["codes"].append(base["n"] * 8 + i * 8 + bit)
            base["n"] += 8
        elif line.startswith("A: "):
            axes[int(words[1], 16)] = words[2:]
        elif line.startswith("P: "):
            props = [i * 8 + b for i, byte in enumerate(words[1:]) for b in range(8)
                     if int(byte, 16) >> b & 1]
    recorded = events(Path(click).read_text())
    start = recorded[0][0]
    yaml = ["version: 1", "ndevices: 1", "libinput:", "  version: \"1.22.0\"", "devices:",
            "- node: /dev/input/event7", "  evdev:", "    name: \"SynPS/2 Synaptics TouchPad\"",
            "    id: [17, 2, 7, 433]", "    codes:"]
    yaml += [f"      {t}: [{', '.join(map(str, c['codes']))}]" for t, c in sorted(codes.items())
             if c["codes"]]
    yaml += ["    absinfo:"] + [f"      {code}: [{', '.join(v)}]" for code, v in axes.items()]
    yaml += [f"    properties: [{', '.join(map(str, props))}]", "  events:"]
    for t, type_, code, value in recorded:
        if not yaml[-1].startswith("    - ["):
            yaml.append("  - evdev:")
        rel = t - start
        yaml.append(f"    - [{rel // 1000000:3d}, {rel % 1000000:6d}, {type_:3d}, {code:3d}, "
                    f"{value:7d}] # event")
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / "click.yml"
        path.write_text("\n".join(yaml) + "\n")
        for extra in ([], ["--type", "-0.1"]):
            from_yaml = run(program, "--touchpad", str(path), *extra)
            from_evemu = run(program, "--touchpad", click, "--touchpad-desc",
                             synaptics(recordings, ".desc"), *extra)
            expect(from_yaml.returncode == 0, f"{from_yaml.stderr!r}")
            shifted = [(t - start, *rest) for t, *rest in events(from_evemu.stdout)]
            expect(events(from_yaml.stdout) == shifted, f"{extra}: the YAML replays otherwise")
            expect(from_yaml.stderr == from_evemu.stderr, f"{extra}: the summaries differ")


CHECKS = {"pass-through": pass_through, "refusals": refusals, "print-desc": print_desc,
          "libinput-record": libinput_record}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--recordings", required=True)
    parser.add_argument("check", choices=sorted(CHECKS))
    args = parser.parse_args()
    try:
        CHECKS[args.check](args.program, args.recordings)
    except Failure as failure:
        print(f"FAIL {args.check}: {failure}", file=sys.stderr)
        return 1
    print(f"ok {args.check}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
