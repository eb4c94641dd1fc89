#!/usr/bin/env python3
"""End-to-end tests of the touchmute program on the simulated desktop.

Each case plays a script in virtual time with a fresh XDG_CONFIG_HOME and compares what the
program prints with expected files, exactly:

  cases/NAME.tm        the script; leading comment lines may say
                         # args: OPTIONS          options after --virtual-time --script NAME.tm
                                                  (a case naming its own --script is given no other)
                         # status: N              the exit status (0 when not given)
                         # prior-run: OPTIONS     launch once before, with empty input, in the
                                                  same config directory (a second launch)
  cases/NAME.out       standard output
  cases/NAME.err       standard error (when absent, standard error must be empty)
  cases/NAME.selftest  the self-test report /tmp/touchmute-selftest.txt after the run
  cases/NAME.debuglog  the lines the run adds to /tmp/touchmute-debug.log, with the debug flag
                       /tmp/touchmute-debug present during the run

A few cases build their script here (binary junk, very long lines) and check standard error by
rule instead of by file. `usr1-burst` is the real-time test of SIGUSR1 sent from outside.
`example NAME` plays examples/NAME.tm in virtual time and checks that every line is understood.

  run_e2e.py --program BIN case NAME
  run_e2e.py --program BIN example NAME
  run_e2e.py --program BIN usr1-burst
  run_e2e.py --program BIN --regenerate [NAME ...]   rewrite the expected files on purpose
"""

import argparse
import difflib
import fcntl
import os
import random
import re
import select
import shlex
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

CASES = Path(__file__).resolve().parent / "cases"
EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
DEBUG_FLAG = Path("/tmp/touchmute-debug")
DEBUG_LOG = Path("/tmp/touchmute-debug.log")
REPORT = Path("/tmp/touchmute-selftest.txt")
MAX_LINE = 64 * 1024
# The paths above are the machine's, not the checkout's: this lock keeps the tests of another
# checkout (a second CI run, another clone) from reading this run's report or log, or writing
# into them. ctest's own resource lock only orders the tests of one run.
TMP_PATHS_LOCK = Path("/tmp/touchmute-e2e.lock")


class Failure(Exception):
    pass


# Scripts built here rather than checked in.

def junk_lines():
    """Binary junk: NUL bytes, control bytes, invalid UTF-8, lone carriage returns."""
    rng = random.Random(20240601)
    lines = []
    for _ in range(40):
        body = bytes(rng.choice([b for b in range(256) if b != 0x0A])
                     for _ in range(rng.randint(1, 200)))
        lines.append(b"\xff" + body)  # never blank, never a comment
    return lines


def binary_junk_script():
    script = [b"key", b"cursor"]
    junk_numbers = []
    for i, junk in enumerate(junk_lines()):
        script.append(junk)
        junk_numbers.append(len(script))
        if i % 10 == 9:
            script.append(b"move 1 1 on mouse")
    script.append(b"cursor")
    return b"\n".join(script) + b"\n", junk_numbers


def long_line_script():
    big = 1 << 20

    def move_of_length(length):  # "move 00...01 0 on mouse", moving the cursor by 1
        return b"move " + b"0" * (length - 17) + b"1 0 on mouse"

    lines = [
        b"cursor",
        b"move " + b"1" * big + b" 0 on mouse",
        b"# " + b"x" * big,
        b"defaults write note -string " + b"y" * big,
        move_of_length(MAX_LINE),
        move_of_length(MAX_LINE + 1),
        b" " * big,
        b"defaults read",
        b"cursor",
    ]
    return b"\n".join(lines) + b"\n" + b"w" * big  # the last line has no line feed


def check_junk_errors(stderr, junk_numbers):
    text = stderr.decode("utf-8")  # every error line must be valid UTF-8
    numbers = []
    for line in text.splitlines():
        match = re.fullmatch(r"error: line (\d+): [^\x00-\x1f\x7f]*", line)
        if not match:
            raise Failure(f"unreadable error line: {line!r}")
        numbers.append(int(match.group(1)))
    if numbers != junk_numbers:
        raise Failure(f"errors for lines {numbers}, expected one for each junk line {junk_numbers}")


GENERATED = {
    "binary_junk": binary_junk_script,
    "long_line": lambda: (long_line_script(), None),
}


def directives(script):
    found = {}
    for line in script.splitlines():
        match = re.match(rb"#\s*([a-z-]+):\s*(.*)$", line)
        if not match:
            break
        found[match.group(1).decode()] = match.group(2).decode().strip()
    return found


def run(program, args, config, stdin=b""):
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    return subprocess.run([program, *args], input=stdin, capture_output=True, env=env,
                          timeout=120)


def play(program, name):
    """Runs case NAME; returns what it produced, by expected-file suffix, and the junk lines."""
    junk_numbers = None
    with tempfile.TemporaryDirectory(prefix="touchmute-e2e-") as scratch:
        if name in GENERATED:
            script_bytes, junk_numbers = GENERATED[name]()
            script = Path(scratch) / f"{name}.tm"
            script.write_bytes(script_bytes)
        else:
            script = CASES / f"{name}.tm"
            script_bytes = script.read_bytes()
        said = directives(script_bytes)
        config = os.path.join(scratch, "config")
        if "prior-run" in said:
            prior = run(program, ["--virtual-time", *shlex.split(said["prior-run"])], config)
            if prior.returncode != 0:
                raise Failure(f"prior run exited {prior.returncode}: {prior.stderr!r}")

        args = shlex.split(said.get("args", ""))
        if "--script" not in args:
            args = ["--script", str(script), *args]
        args = ["--virtual-time", *args]

        wants_report = (CASES / f"{name}.selftest").exists()
        wants_log = (CASES / f"{name}.debuglog").exists()
        if wants_report:
            REPORT.unlink(missing_ok=True)
        flag_was_there = DEBUG_FLAG.exists()
        log_offset = DEBUG_LOG.stat().st_size if DEBUG_LOG.exists() else 0
        if wants_log:
            DEBUG_FLAG.touch()
        try:
            result = run(program, args, config)
        finally:
            if wants_log and not flag_was_there:
                DEBUG_FLAG.unlink(missing_ok=True)

    produced = {".out": result.stdout, ".err": result.stderr}
    if wants_report:
        produced[".selftest"] = REPORT.read_bytes() if REPORT.exists() else b"(no report)\n"
    if wants_log:
        with open(DEBUG_LOG, "rb") as log:
            log.seek(log_offset)
            produced[".debuglog"] = log.read()
    status = int(said.get("status", "0"))
    if result.returncode != status:
        raise Failure(f"exit status {result.returncode}, expected {status}\n"
                      f"stderr: {result.stderr.decode(errors='replace')}")
    return produced, junk_numbers


def show_difference(suffix, expected, actual):
    diff = difflib.unified_diff(expected.decode(errors="replace").splitlines(),
                                actual.decode(errors="replace").splitlines(),
                                f"expected{suffix}", f"actual{suffix}", lineterm="")
    return "\n".join(diff)


def check_case(program, name):
    produced, junk_numbers = play(program, name)
    problems = []
    for suffix, actual in produced.items():
        expected_file = CASES / f"{name}{suffix}"
        if suffix == ".err" and junk_numbers is not None:
            check_junk_errors(actual, junk_numbers)
            continue
        expected = expected_file.read_bytes() if expected_file.exists() else b""
        if actual != expected:
            problems.append(show_difference(suffix, expected, actual))
    if problems:
        raise Failure("\n".join(problems))


def regenerate(program, names):
    for name in names:
        produced, junk_numbers = play(program, name)
        for suffix, actual in produced.items():
            path = CASES / f"{name}{suffix}"
            if suffix == ".err" and (junk_numbers is not None or not actual):
                path.unlink(missing_ok=True)
                continue
            path.write_bytes(actual)
        print(f"regenerated {name}")


def all_cases():
    names = {p.stem for p in CASES.glob("*.tm")} | set(GENERATED)
    return sorted(names)


def check_example(program, name):
    script = EXAMPLES / f"{name}.tm"
    said = directives(script.read_bytes())
    args = ["--virtual-time", *shlex.split(said.get("args", "")), "--script", str(script)]
    with tempfile.TemporaryDirectory(prefix="touchmute-e2e-") as scratch:
        result = run(program, args, os.path.join(scratch, "config"))
    if result.returncode != 0 or result.stderr:
        raise Failure(f"exit status {result.returncode}, stderr: {result.stderr.decode()}")
    if not result.stdout.endswith(b"\nquit\n"):
        raise Failure(f"the example did not end with quit: {result.stdout[-200:]!r}")


def read_line(process, timeout):
    """The next line the program prints, waiting at most `timeout` seconds."""
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([process.stdout], [], [], left)[0]:
            raise Failure(f"no line from the program within {timeout} s (got {line!r})")
        byte = os.read(process.stdout.fileno(), 1)
        if not byte:
            raise Failure(f"the program closed its output (got {line!r})")
        line += byte
    return line.decode().rstrip("\n")


def usr1_burst(program):
    """Real time: two SIGUSR1 in a burst from outside while the program waits for input."""
    with tempfile.TemporaryDirectory(prefix="touchmute-e2e-") as scratch:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"))
        process = subprocess.Popen([program, "--trusted", "--input-monitoring", "granted"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env)
        try:
            # The answer to a command shows the program is up, with its signal source armed.
            process.stdin.write(b"icon\n")
            process.stdin.flush()
            while read_line(process, 10) != "icon hand.raised.fill":
                pass
            REPORT.unlink(missing_ok=True)
            os.kill(process.pid, signal.SIGUSR1)
            os.kill(process.pid, signal.SIGUSR1)
            # No command follows: the report can only come from the program serving its
            # signal source and queued work while it waits for the next line.
            deadline = time.monotonic() + 10
            while not REPORT.exists() and time.monotonic() < deadline:
                time.sleep(0.02)
            if process.poll() is not None:
                raise Failure(f"the program ended on SIGUSR1 with status {process.returncode}")
            if not REPORT.exists():
                raise Failure("no self-test report within 10 s")
            report = REPORT.read_text()
            if not re.fullmatch(r"start=\(\S+, \S+\) after=\(\S+, \S+\) held=\d+ trusted=true\n",
                                report):
                raise Failure(f"report is not one line as expected: {report!r}")
            process.stdin.write(b"cursor\n")
            process.stdin.flush()
            seen = []
            while not (line := read_line(process, 10)).startswith("cursor "):
                seen.append(line)
            if not any(line.startswith("posted keydown") for line in seen):
                raise Failure(f"the self-test posted no key: {seen}")
            process.stdin.close()
            if read_line(process, 10) != "quit":
                raise Failure("no quit at the end of input")
            status = process.wait(timeout=10)
            if status != 0:
                raise Failure(f"exit status {status} at the end of input")
            if process.stderr.read():
                raise Failure("the program wrote to standard error")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


def hold_tmp_paths():
    """Takes TMP_PATHS_LOCK for the rest of the process, waiting while another run holds it."""
    fd = os.open(TMP_PATHS_LOCK, os.O_RDONLY | os.O_CREAT | os.O_NOFOLLOW, 0o666)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print(f"waiting for another run's end-to-end test, which holds {TMP_PATHS_LOCK}",
              file=sys.stderr)
        fcntl.flock(fd, fcntl.LOCK_EX)
    return fd


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built touchmute program")
    parser.add_argument("--regenerate", action="store_true",
                        help="rewrite the expected files of the named cases (all when none)")
    parser.add_argument("what", nargs="*", help="case NAME, example NAME, usr1-burst, or names to regenerate")
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    hold_tmp_paths()
    try:
        if options.regenerate:
            regenerate(program, options.what or all_cases())
        elif options.what[:1] == ["case"] and len(options.what) == 2:
            check_case(program, options.what[1])
        elif options.what[:1] == ["example"] and len(options.what) == 2:
            check_example(program, options.what[1])
        elif options.what == ["usr1-burst"]:
            usr1_burst(program)
        else:
            parser.error("say: case NAME, example NAME, usr1-burst, or --regenerate")
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
