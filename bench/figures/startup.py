"""Figure 8: time from exec to the first byte on a pipe, beside a plain C program that
takes the locale (setlocale(LC_ALL, "")), writes one byte and links only the C library;
batches of starts of each, alternately, the ratio per pair of batches."""

import os
import subprocess

from .common import med, paired, run, spread

TARGET_MS = 2.0
PER_BATCH = 40


def batch_us(build, program, env):
    out = run([build.helper("bench_startup"), program, str(PER_BATCH)], stdout=subprocess.PIPE, text=True,
              env=env).stdout
    return med([float(line.split()[0]) for line in out.splitlines()])


def measure(build, runs):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    mine, floor, ratios = paired(lambda: batch_us(build, build.shindan, env),
                                 lambda: batch_us(build, build.helper("bench_first_byte_floor"), env), runs)
    return {"mine": mine, "floor": floor, "ratios": ratios}


def report(table, f):
    ms = lambda us: f"{us / 1000:.3f}"
    m = med(f["mine"])
    ratio = med([1 / r for r in f["ratios"]])
    table.row("8. exec to first byte on a pipe", f"{ms(m)} ms", f"{ms(med(f['floor']))} ms setlocale+write in C",
              f"{ratio:.2f}", f"median under 2 ms: {table.verdict(m / 1000 < TARGET_MS, '8')}")
    table.note(f"LC_ALL=C.UTF-8; {len(f['mine'])} pairs of batches of {PER_BATCH} starts, run alternately, ratio per "
               f"pair, median of ratios; batch medians {spread(f['mine'], ms)} ms, the floor's {spread(f['floor'], ms)} ms")
