"""Figure 1: write() calls on standard output (strace), the binary on a pipe, against the
fewest the console design allows, counted from the screen tables alone; the whole scripted
session against the in-process replay; and which system calls grow with the keys."""

import os
import re

from .common import BenchError, piped, write_keys
from .tables import fewest_writes


def stdout_writes(build, tmp, keys, expected=None):
    """write() calls on standard output and on other descriptors, the binary on a pipe."""
    keys_file = write_keys(tmp, "writes.keys", keys)
    trace = os.path.join(tmp, "writes.trace")
    out = piped(["strace", "-f", "-e", "trace=write", "-o", trace, build.shindan], keys_file, capture=True)
    if expected is not None and out != expected:
        raise BenchError("the binary's output on a pipe differs from the in-process replay")
    by_fd = {}
    for line in open(trace, encoding="latin-1"):
        m = re.search(r"\bwrite\((\d+),", line)
        if m:
            by_fd[int(m.group(1))] = by_fd.get(int(m.group(1)), 0) + 1
    return by_fd.get(1, 0), {fd: n for fd, n in by_fd.items() if fd != 1}


def syscall_counts(build, tmp, keys):
    path = write_keys(tmp, "count.keys", keys)
    summary = os.path.join(tmp, "count.summary")
    piped(["strace", "-c", "-f", "-o", summary, build.shindan], path)
    calls = {}
    for line in open(summary):
        t = line.split()
        if len(t) >= 5 and t[-1] != "total" and t[3].isdigit():
            calls[t[-1]] = int(t[3])
    return calls


def measure(build, tmp, session_keys):
    derived = fewest_writes()

    # The menu alone (the input ends at the menu's key), then page b after it.
    menu, menu_other = stdout_writes(build, tmp, b"")
    menu_and_b, b_other = stdout_writes(build, tmp, b"b")
    screens = [("main menu", menu, derived["menu"]), ("page b", menu_and_b - menu, derived["page_b"])]

    expected_file = os.path.join(tmp, "session.expected")
    replayed = build.replay(session_keys, dump=expected_file)
    if replayed["ending"] != "program_ended" or replayed["keys_taken"] != len(session_keys):
        raise BenchError(f"the scripted session did not run to its end in-process: {replayed}")
    expected = open(expected_file, "rb").read()
    made, other = stdout_writes(build, tmp, session_keys, expected)
    other = {fd: other.get(fd, 0) + menu_other.get(fd, 0) + b_other.get(fd, 0)
             for fd in set(other) | set(menu_other) | set(b_other)}

    # Which system calls grow with the keys: a long run against a short one.
    growth = []
    for name, short, long_, extra in [
        ("wrong keys at the work-finished prompt", b"ax" + b"x" * 10 + b"wzm", b"ax" + b"x" * 20010 + b"wzm", 20000),
        ("wrong keys at the main menu", b"x" * 10 + b"zm", b"x" * 210 + b"zm", 200),
    ]:
        a, b = syscall_counts(build, tmp, short), syscall_counts(build, tmp, long_)
        per_key = {s: (b.get(s, 0) - a.get(s, 0)) / extra for s in set(a) | set(b)}
        growth.append((name, extra, {s: v for s, v in per_key.items() if v != 0}))

    return {"screens": screens, "session_required": replayed["writes"], "session_made": made, "other_fds": other,
            "bytes": len(expected), "growth": growth}


def report(table, f):
    for name, made, derived in f["screens"]:
        ratio = made / derived
        table.row(f"1. write() calls, {name} on a pipe", f"{made} syscalls", f"{derived} from the tables",
                  f"{ratio:.2f}", f"ratio 1.00: {table.verdict(made == derived, '1')}")
    ratio = f["session_made"] / f["session_required"]
    ok = f["session_made"] == f["session_required"] and not f["other_fds"]
    table.row("1. write() calls, whole session on a pipe", f"{f['session_made']} syscalls",
              f"{f['session_required']} in-process replay", f"{ratio:.2f}", f"ratio 1.00: {table.verdict(ok, '1')}")
    table.note("from the tables: content/*.tbl read afresh by bench/figures/tables.py, no program code or header; "
               "one write per console operation, one per full 128-byte buffer, two per typed pair")
    table.note(f"the session: menu, self-diagnosis, pages b, c, d, closing page; {f['bytes']} bytes, identical "
               f"to the in-process replay" + (f"; writes to other descriptors: {f['other_fds']}" if f["other_fds"] else ""))
    for name, extra, per_key in f["growth"]:
        others = {s: v for s, v in per_key.items() if s not in ("read", "write")}
        grown = ", ".join(f"{s} {v:.4g}" for s, v in sorted(per_key.items()))
        table.note(f"system calls per key, {extra} more {name}: {grown}; "
                   f"others: {', '.join(others) if others else 'none'}: {table.verdict(not others, '1')}")
