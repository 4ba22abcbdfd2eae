"""Figure 2: resident memory for 100 and for 1,000,000 screen transfers (wrong keys at the
work-finished prompt) and for 100 and 1,000,000 redraws of the whole main menu (wrong keys
at the menu), fed through a pipe with address-space randomisation off, counted exactly
from the page tables once the keys are taken. Only growth is a miss."""

import fcntl
import os
import struct
import subprocess
import termios
import threading
import time

from .common import GUARD_S, BenchError, fixed_layout, med, spread

TARGET_GROWTH_KIB = 64
MILLION = 1_000_000


class Resident:
    """shindan fed keys through a pipe that stays open; wait() returns its resident memory
    (smaps_rollup, exact) and its peak (VmHWM) once it has taken every key and waits for
    the next. Address-space randomisation alone moves the figure by some 100 KiB from run
    to run (page tables, how the mappings fall), so it is off. The peak comes from counters
    the kernel folds in only every 64 page faults, so it can be off by up to 256 KiB."""

    def __init__(self, build, keys):
        self.build = build
        self.proc = subprocess.Popen(fixed_layout() + [build.shindan], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started = time.monotonic()
        self.feeder = threading.Thread(target=self._feed, args=(keys,), daemon=True)
        self.feeder.start()

    def _feed(self, keys):
        try:
            self.proc.stdin.write(keys)
            self.proc.stdin.flush()
        except BrokenPipeError:
            pass

    def _waiting(self):
        queued = struct.unpack("i", fcntl.ioctl(self.proc.stdin.fileno(), termios.FIONREAD, b"\0" * 4))[0]
        with open(f"/proc/{self.proc.pid}/syscall") as f:
            call = f.read().split()
        exe = os.readlink(f"/proc/{self.proc.pid}/exe")
        # blocked in read(0, ...) or poll() with nothing left, once setarch has made way
        return queued == 0 and os.path.samefile(exe, self.build.shindan) and call[:1] in (["0"], ["7"]) and \
            (call[0] != "0" or call[1] == "0x0")

    def wait(self):
        try:
            self.feeder.join()
            deadline = time.monotonic() + GUARD_S
            while not self._waiting():
                if self.proc.poll() is not None:
                    raise BenchError(f"the program ended (status {self.proc.returncode}) before taking every key")
                if time.monotonic() > deadline:
                    raise BenchError("the program did not come to wait for a key")
                time.sleep(0.005)
            self.seconds = time.monotonic() - self.started
            fields = {}
            for name in (f"/proc/{self.proc.pid}/smaps_rollup", f"/proc/{self.proc.pid}/status"):
                for line in open(name):
                    key, _, value = line.partition(":")
                    fields[key] = value.split()[0] if value.split() else ""
            return int(fields["Rss"]), int(fields["VmHWM"])
        finally:
            self.proc.stdin.close()
            self.proc.wait()


def prompt_keys(n):
    return b"ax" + b"x" * n  # "a", then "x" leaves the questionnaire for the work-finished prompt


def menu_keys(n):
    return b"x" * n


def start_long_run(build):
    """The million menu redraws take minutes (460 writes each): started first, so that they
    run while the other figures that time nothing are measured."""
    return Resident(build, menu_keys(MILLION))


def measure(build, runs, long_run):
    series = []
    for name, keys, large, large_runs in [
        ("screen transfers (wrong keys at the work-finished prompt)", prompt_keys, MILLION, runs),
        ("whole main-menu redraws (wrong keys at the menu)", menu_keys, MILLION, 0),
    ]:
        small = [Resident(build, keys(100)).wait() for _ in range(runs)]
        big = [Resident(build, keys(large)).wait() for _ in range(large_runs)]
        seconds = None
        if not large_runs:
            big = [long_run.wait()]
            seconds = long_run.seconds
        series.append({"name": name, "small": 100, "large": large, "small_runs": small, "large_runs": big,
                       "seconds": seconds})
    return series


def report(table, f2):
    for s in f2:
        small = [r for r, _ in s["small_runs"]]
        large = [r for r, _ in s["large_runs"]]
        a, b = med(small), med(large)
        growth = b - a
        table.row(f"2. resident, {s['large']:,} vs {s['small']:,}", f"{b} KiB", f"{a} KiB at {s['small']:,}",
                  f"{b / a:.3f}", f"growth under {TARGET_GROWTH_KIB} KiB (grew {max(growth, 0)}): "
                  f"{table.verdict(growth <= TARGET_GROWTH_KIB, '2')}")
        runs = f"runs {spread(large, str)} and {spread(small, str)} KiB" if len(large) > 1 else \
            f"one run of {s['large']:,} ({s['seconds']:.0f} s), {len(small)} of {s['small']:,}: {spread(small, str)} KiB"
        table.note(f"{s['name']}; setarch -R; counted from the page tables once the keys are taken; {runs}")
        table.note(f"peak (VmHWM; kernel counters folded in every 64 faults, so +-256 KiB): "
                   f"{med([h for _, h in s['large_runs']])} and {med([h for _, h in s['small_runs']])} KiB")
