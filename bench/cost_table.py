#!/usr/bin/env python3
"""Prints the cost of each decision from one benchmark run: time per operation as a ratio to
one stat() of a missing path, heap allocations per operation, instructions per operation under
callgrind, and the resident memory after a thousand and after a million events.

Usage: cost_table.py RESULTS_DIR
RESULTS_DIR holds timing.json (Google Benchmark JSON), callgrind.NAME.out for every benchmark
and for `empty`, callgrind.iterations (the count each callgrind run used) and resident.json.
"""

import json
import pathlib
import sys

YARDSTICK = "BM_StatMissingPath"
MIB = 1024 * 1024

# Targets: the largest ratio to the yardstick, the allocations one operation may make and the
# number of debug-flag checks it must make (None: no target).
TARGETS = {
    "BM_PressInWindow": (0.25, 0, 0),
    "BM_PressReleaseInWindow": (0.50, 0, 0),  # two decisions, each within 0.25
    "BM_ScrollInWindow": (0.25, 0, 0),
    "BM_MoveTraced": (1.5, 0, 1),
    "BM_DragTraced": (1.5, 0, 1),
    "BM_GestureTraced": (1.5, 0, 1),
    "BM_HeldMove": (1.5, 1, 1),  # the one allocation is the queued follow-up block
    "BM_KeyDownDuringFreeze": (None, 0, 1),
    "BM_KeyDownBeginsFreezeThenThaw": (None, 0, None),
    # The Linux touchpad filter: one frame of two fingers, checking no debug flag.
    "BM_TouchpadFrameOutsideWindow": (0.25, 0, None),
    "BM_TouchpadFrameHiddenInWindow": (0.25, 0, None),
    "BM_TouchpadFramePalmsInWindow": (0.25, 0, None),
    "BM_TouchpadFrameWholeScroll": (0.25, 0, None),
}


def timings(path):
    """Per benchmark, in run order: the median of its repetitions, or its only run."""
    runs = {}
    for run in json.loads(path.read_text())["benchmarks"]:
        name = run.get("run_name", run["name"])
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                runs[name] = run
        elif name not in runs or run.get("error_occurred"):
            runs[name] = run
    return runs


def nanos(run):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[run.get("time_unit", "ns")]
    return run["cpu_time"] * scale


def callgrind_total(path):
    for line in path.read_text().splitlines():
        if line.startswith("summary:") or line.startswith("totals:"):
            return int(line.split()[1])
    raise ValueError(f"no total in {path}")


def main():
    results = pathlib.Path(sys.argv[1])
    runs = timings(results / "timing.json")
    iterations = int((results / "callgrind.iterations").read_text())
    empty = callgrind_total(results / "callgrind.empty.out")

    def instructions(name):
        out = results / f"callgrind.{name}.out"
        if not out.exists():
            return None
        return (callgrind_total(out) - empty) / iterations

    yardstick = runs.get(YARDSTICK)
    if yardstick is None or yardstick.get("error_occurred"):
        sys.exit(f"no {YARDSTICK} in the run")
    stat_ns = nanos(yardstick)

    # The yardstick first, then the decisions in a fixed order, whatever order they ran in.
    order = [YARDSTICK, *TARGETS]
    ranked = sorted(runs.items(), key=lambda item: order.index(item[0]) if item[0] in order
                    else len(order))

    missed = []
    rows = []
    for name, run in ranked:
        if run.get("error_occurred"):
            rows.append((name, run.get("error_message", "failed"), "-", "-", "-", "-", "-", "-",
                         "failed"))
            missed.append(f"{name} failed: {run.get('error_message', '')}")
            continue
        ns = nanos(run)
        ratio = ns / stat_ns
        allocs = run.get("allocs_per_op", 0.0)
        alloc_bytes = run.get("alloc_bytes_per_op", 0.0)
        ir = instructions(name)
        limit, allowed, checks = TARGETS.get(name, (None, None, None))
        flag_checks = run.get("flag_checks_per_op", 0.0)
        verdicts = []
        target = []
        if limit is not None:
            target.append(f"<= {limit:g}x")
            if ratio > limit:
                verdicts.append("too slow")
        if allowed is not None:
            target.append(f"{allowed} alloc")
            if round(allocs, 3) > allowed:
                verdicts.append("allocates")
        if checks is not None:
            target.append(f"{checks} flag check")
            if round(flag_checks, 3) != checks:
                verdicts.append("flag checks")
        verdict = ", ".join(verdicts) if verdicts else ("met" if target else "-")
        if verdicts:
            missed.append(f"{name}: {verdict}")
        rows.append((
            name,
            run.get("label", ""),
            f"{ns:,.1f}",
            f"{ratio:.3f}",
            f"{allocs:g} ({alloc_bytes:g})",
            "-" if name == YARDSTICK else f"{flag_checks:g}",
            "-" if ir is None else f"{ir:,.0f}",
            "yardstick" if name == YARDSTICK else ", ".join(target) or "-",
            verdict,
        ))

    header = ("Benchmark", "One operation", "ns/op (CPU)", "x stat()", "allocs/op (bytes)",
              "flag checks/op", "Ir/op", "Target", "Verdict")
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()
    print(f"Yardstick: one stat() of a missing path = {stat_ns:,.1f} ns (CPU). Ir/op: instructions"
          f" per operation under callgrind over {iterations:,} operations, less the empty loop;"
          " a system call's kernel work is not counted.")

    resident = json.loads((results / "resident.json").read_text())
    first = resident["resident_first_bytes"]
    last = resident["resident_last_bytes"]
    growth = last - first
    print()
    print(f"Resident memory after {resident['events_first']:,} events: {first / MIB:.2f} MiB;"
          f" after {resident['events_last']:,} events: {last / MIB:.2f} MiB;"
          f" difference {growth / 1024:+,.0f} KiB (target: within 1 MiB)."
          f" Clicks blocked {resident['clicks_blocked']:,}, moves held {resident['moves_held']:,};"
          f" passed {resident['passed']:,}, dropped {resident['dropped']:,},"
          f" seized {resident['seized']:,}.")
    if abs(growth) > MIB:
        missed.append(f"resident memory grew by {growth / MIB:.2f} MiB")

    print()
    print("All targets met." if not missed else "Targets missed: " + "; ".join(missed) + ".")


if __name__ == "__main__":
    main()
