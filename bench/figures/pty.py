"""Figures 3, 4 and 6 and the pace's evenness: shindan on a pseudo-terminal, each beside a
floor that shares no code with it.

 3. CPU time / wall time while page b types, against a plain loop of clock_nanosleep and
    one write per pair to a pseudo-terminal (bench_typing_floor), the same number of pairs.
 4. The time page b takes to type, first pair to last, against its pauses times the pause.
 6. Key to the first byte of the answer after its echo, p50 and p99 of every key of every
    run, beside a program that only echoes (bench_echo_floor) on the same kind of pty; and
    for a wrong key at the menu, key to the last byte of the menu it draws again, beside
    the pauses in it.
 E. Evenness: the gaps between two pairs over twice the pause, and the largest, against
    those of the loop of sleeps and writes, with the machine as it is and with a busy loop
    on every core: pairs of runs (twice as many under load), the order swapped every pair.
    Both programs run on a pty in a session of their own, and both are timed where the one
    reader takes each pair from the pty, so the delays of the reader and of the pty's own
    delivery fall on both alike.
"""

import fcntl
import json
import os
import select
import struct
import subprocess
import sys
import termios
import time

from .common import GUARD_S, BenchError, alternately, log, med, percentile, spread

TARGET_CPU_SHARE = 0.02
TARGET_CPU_OVER_FLOOR = 1.10  # where this machine's own floor is above TARGET_CPU_SHARE
TARGET_PAGE_TOLERANCE = 0.005
TARGET_RESPONSE_MS = 1.0

SETTLE_S = 0.015  # after a screen's last byte: its last pause is over, the program waits for a key
KEY_GAP_S = 0.002  # between keys timed one after another: the program is back in its read


def cpu_ns(pid):
    """CPU time the process has used, user and system, in nanoseconds."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0])
    except OSError:  # no scheduler statistics: user + system time in clock ticks
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1_000_000_000 // os.sysconf("SC_CLK_TCK")


def read_stamped(master, count):
    """Reads exactly count bytes from master; returns the bytes and (time_ns, end_offset)
    per read."""
    got = bytearray()
    stamps = []
    deadline = time.monotonic() + GUARD_S
    while len(got) < count:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([master], [], [], left)[0]:
            raise BenchError(f"timed out after {len(got)} of {count} bytes")
        try:
            chunk = os.read(master, count - len(got))
        except OSError as e:
            raise BenchError(f"pseudo-terminal closed after {len(got)} of {count} bytes: {e}")
        now = time.perf_counter_ns()
        if not chunk:
            raise BenchError("pseudo-terminal closed")
        got += chunk
        stamps.append((now, len(got)))
    return bytes(got), stamps


class Pty:
    """A program with standard input and output on a pseudo-terminal 80x24, UTF-8 locale,
    in a session of its own as on a terminal of its own. Every read of the master side is
    timestamped."""

    def __init__(self, cmd):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm")
        self.proc = subprocess.Popen(cmd, stdin=slave, stdout=slave, stderr=slave,
                                     env=env, start_new_session=True, close_fds=True)
        os.close(slave)

    def read_chunks(self, count):
        return read_stamped(self.master, count)

    def read_until(self, done):
        got = bytearray()
        deadline = time.monotonic() + GUARD_S
        while not done(got):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise BenchError(f"timed out waiting; got {bytes(got[-60:])!r}")
            got += os.read(self.master, 4096)
        return bytes(got)

    def key(self, key, expected):
        """Sends a key and reads the bytes expected after it; returns the time it was sent."""
        t0 = time.perf_counter_ns()
        os.write(self.master, key)
        got, stamps = self.read_chunks(len(expected))
        if got != expected:
            raise BenchError(f"after key {key!r} the terminal got {got[:40]!r}..., not what the replay gives")
        return t0, stamps

    def close(self):
        os.close(self.master)
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def shindan_on_pty(build):
    """shindan on a pty, its probe for ambiguous width answered "narrow"."""
    s = Pty([build.shindan])
    probe = s.read_until(lambda got: b"\x1b[6n" in got)
    if not probe.endswith(b"\x1b[6n"):
        raise BenchError(f"unexpected bytes before the probe: {probe!r}")
    os.write(s.master, b"\x1b[1;2R")  # the cursor went to column 2: narrow
    tail, _ = s.read_chunks(len(b"\r\x1b[K"))
    if tail != b"\r\x1b[K":
        raise BenchError(f"unexpected end of the probe: {tail!r}")
    return s


def arrival(stamps, offset):
    """The time at which the byte at offset (0-based) arrived."""
    for t, end in stamps:
        if offset < end:
            return t
    raise BenchError(f"no byte at offset {offset}")


class Script:
    """What the terminal gets, step by step, from the in-process replay: the menu, page b,
    back to the menu, wrong keys at the menu, the questionnaire left at once for the
    work-finished prompt, wrong keys there."""

    def __init__(self, build):
        steps = ["", "b", "bm", "bmx", "bmxx", "bmxxa", "bmxxax", "bmxxaxx"]
        streams, infos = {}, {}
        for s in steps:
            streams[s], infos[s] = build.rendered(s.encode(), "--offsets")
        for p, s in zip(steps, steps[1:]):
            if not streams[s].startswith(streams[p]):
                raise BenchError(f"replay of {s!r} does not extend that of {p!r}")
        self.delta = {s: streams[s][len(streams[p]):] for p, s in zip(steps, steps[1:])}
        if self.delta["bmxx"] != self.delta["bmx"]:
            raise BenchError("a wrong key at the menu does not draw the same again each time")
        self.menu_len = len(streams[""])
        self.page = self.delta["b"]
        self.page_pauses = [o - self.menu_len for o in infos["b"]["pause_offsets"][infos[""]["pauses"]:]]
        self.page_writes = infos["b"]["writes"] - infos[""]["writes"]
        self.pause_us = infos[""]["typing_pause_us"]
        self.menu_again = self.delta["bmx"]
        # Offsets, from the key on, at which the redraw's pauses fall.
        self.menu_pauses = [o - len(streams["bm"]) for o in infos["bmx"]["pause_offsets"][infos["bm"]["pauses"]:]]
        self.prompt_again = self.delta["bmxxaxx"]
        for name, answer, key in [("page b", self.page, b"b"), ("menu", self.menu_again, b"x"),
                                  ("prompt", self.prompt_again, b"x")]:
            if not answer.startswith(key):
                raise BenchError(f"the {name}'s echo is not the first byte after the key")


AFTER_ECHO = 1  # the echo is one byte; the answer follows it


def type_page_b(build, script):
    """One session typing page b: CPU share, pair times and the key's answer time."""
    s = shindan_on_pty(build)
    s.read_chunks(script.menu_len)
    time.sleep(SETTLE_S)
    cpu0 = cpu_ns(s.proc.pid)
    t0, stamps = s.key(b"b", script.page)
    cpu1 = cpu_ns(s.proc.pid)
    # Each pair reaches the pty in one write (the renderer holds a lead byte back for its
    # trail), so its last byte, just before its pause, dates it.
    pair_times = [arrival(stamps, o - 1) for o in script.page_pauses]
    gaps = [b - a for a, b in zip(pair_times, pair_times[1:])]
    return s, {"cpu_ns": cpu1 - cpu0, "wall_ns": stamps[-1][0] - t0, "gaps_ns": gaps,
               "typing_ns": pair_times[-1] - pair_times[0], "page_response_ns": arrival(stamps, AFTER_ECHO) - t0}


def session_run(build, script, light_trials, menu_trials):
    s, page = type_page_b(build, script)
    try:
        time.sleep(SETTLE_S)
        s.key(b"m", script.delta["bm"])
        menu, redrawn = [], []
        for _ in range(menu_trials):
            time.sleep(SETTLE_S)
            t, st = s.key(b"x", script.menu_again)
            menu.append(arrival(st, AFTER_ECHO) - t)
            redrawn.append(st[-1][0] - t)
        time.sleep(SETTLE_S)
        s.key(b"a", script.delta["bmxxa"])
        time.sleep(SETTLE_S)
        s.key(b"x", script.delta["bmxxax"])
        prompt, echoes = [], []
        for _ in range(light_trials):
            time.sleep(KEY_GAP_S)
            t, st = s.key(b"x", script.prompt_again)
            echoes.append(arrival(st, 0) - t)
            prompt.append(arrival(st, AFTER_ECHO) - t)
    finally:
        s.close()
    return dict(page, menu_ns=menu, menu_redrawn_ns=redrawn, prompt_ns=prompt, echo_ns=echoes)


def echo_run(build, trials, gap_s):
    """Key to its echo from a program that does nothing else, keys gap_s apart as for shindan
    (how long a process has slept changes how long it takes to wake)."""
    s = Pty([build.helper("bench_echo_floor")])
    try:
        s.read_chunks(1)  # "R": its terminal is raw
        times = []
        for _ in range(trials):
            time.sleep(gap_s)
            t, st = s.key(b"x", b"x")
            times.append(arrival(st, 0) - t)
    finally:
        s.close()
    return times


def typing_floor(build, pairs, pause_us, *flags):
    """bench_typing_floor on a pty in a session of its own, as shindan runs, drained and
    timed by the same reader: its JSON, and the gaps between its pairs as they arrive."""
    master, slave = os.openpty()
    proc = subprocess.Popen([build.helper("bench_typing_floor"), str(pairs), str(pause_us), *flags], stdout=slave,
                            stderr=subprocess.PIPE, close_fds=True, start_new_session=True)
    os.close(slave)
    try:
        _, stamps = read_stamped(master, 3 * pairs)  # one 3-byte pair a write
        while select.select([master], [], [], GUARD_S)[0]:
            try:
                if not os.read(master, 4096):
                    break
            except OSError:  # EIO: the writer has gone
                break
    finally:
        os.close(master)
    err = proc.stderr.read()
    if proc.wait(timeout=GUARD_S) != 0:
        raise BenchError("bench_typing_floor failed")
    times = [arrival(stamps, 3 * i + 2) for i in range(pairs)]
    return dict(json.loads(err), gaps_ns=[b - a for a, b in zip(times, times[1:])])


def under_load(work):
    """work() with a busy loop on every core beside it; the loops end when it does. Each
    loop has a session of its own: where the scheduler shares the processor out by session
    first (autogroup), loops in one session would weigh as one program, not as one a core."""
    loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"], start_new_session=True)
             for _ in range(os.cpu_count() or 1)]
    try:
        time.sleep(0.2)  # every loop running
        return work()
    finally:
        for p in loops:
            p.kill()
        for p in loops:
            p.wait()


def measure(build, runs, light_trials=200, menu_trials=10):
    script = Script(build)
    pairs = len(script.page_pauses)
    sessions, echoes, settled_echoes, floors = [], [], [], []
    for r in range(runs):
        # The floor before the program in every other run, so drift falls on both alike.
        if r % 2:
            floors.append(typing_floor(build, pairs, script.pause_us))
        sessions.append(session_run(build, script, light_trials, menu_trials))
        if not r % 2:
            floors.append(typing_floor(build, pairs, script.pause_us))
        echoes += echo_run(build, light_trials, KEY_GAP_S)
        settled_echoes += echo_run(build, 2 * menu_trials, SETTLE_S)
        log(f"bench/run: pseudo-terminal run {r + 1}/{runs} done")
    # Under load the count moves with whatever else the machine runs: twice as many pairs.
    loaded_runs = 2 * runs
    log(f"bench/run: pace with a busy loop on every core, {loaded_runs} pairs of runs")

    def page_b():
        s, page = type_page_b(build, script)
        s.close()
        return page

    def loaded():
        return alternately(page_b, lambda: typing_floor(build, pairs, script.pause_us, "--writes-only"), loaded_runs)
    loaded_pages, loaded_floors = under_load(loaded)
    redraw = [o for o in script.menu_pauses if o < len(script.menu_again)]
    return {"script": {"pairs": pairs, "page_bytes": len(script.page), "page_writes": script.page_writes,
                       "pause_us": script.pause_us, "menu_bytes": len(script.menu_again),
                       "menu_pauses": len(redraw)},
            "sessions": sessions, "echo_ns": echoes, "settled_echo_ns": settled_echoes, "floors": floors,
            "loaded_pages": loaded_pages, "loaded_floors": loaded_floors,
            "light_trials": light_trials, "menu_trials": menu_trials}


def report(table, f):
    sc, runs = f["script"], f["sessions"]
    pairs, pause_ns = sc["pairs"], sc["pause_us"] * 1000
    ms = lambda ns: f"{ns / 1e6:.3f}"

    # 3
    shares = [r["cpu_ns"] / r["wall_ns"] for r in runs]
    cpu = med(shares)
    floor = med([x["typing_cpu_ns"] / x["typing_wall_ns"] for x in f["floors"]])
    floor_pause = med([x["pause_cpu_ns"] / x["pause_wall_ns"] for x in f["floors"]])
    ratios = [share / (x["typing_cpu_ns"] / x["typing_wall_ns"]) for share, x in zip(shares, f["floors"])]
    ratio = med(ratios)
    ok = cpu < TARGET_CPU_SHARE or ratio < TARGET_CPU_OVER_FLOOR
    table.row("3. CPU / wall, page b typing on a pty", f"{cpu * 100:.2f} %", f"{floor * 100:.2f} % sleep+write loop",
              f"{ratio:.2f}", f"under 2 % or {TARGET_CPU_OVER_FLOOR:.2f} x the floor: {table.verdict(ok, '3')}")
    cpu_ms = med([r["cpu_ns"] for r in runs]) / 1e6
    table.note(f"runs {spread([v * 100 for v in shares], lambda v: f'{v:.2f}')} %; {cpu_ms:.1f} ms of CPU in "
               f"{med([r['wall_ns'] for r in runs]) / 1e9:.3f} s, {cpu_ms * 1000 / pairs:.0f} us per pair; "
               f"{sc['page_writes']} writes for {pairs} pairs; each run beside a run of the floor, ratio per pair, "
               f"median of ratios; ratios {spread(ratios, lambda v: f'{v:.2f}')}")
    table.note(f"the floor, bench_typing_floor: {pairs} times clock_nanosleep to the next {sc['pause_us'] / 1000:.1f} ms "
               f"deadline, with one 3-byte write to a pty before each: {floor * 100:.2f} % (runs "
               f"{spread([x['typing_cpu_ns'] / x['typing_wall_ns'] * 100 for x in f['floors']], lambda v: f'{v:.2f}')}); "
               f"the sleeps alone {floor_pause * 100:.2f} %")

    # 4
    typing = med([r["typing_ns"] for r in runs]) / 1e9
    expected = (pairs - 1) * pause_ns / 1e9
    ratio = typing / expected
    table.row("4. page b typed on a pty, pair 1 to last", f"{typing:.4f} s",
              f"{expected:.4f} s = {pairs - 1} x {pause_ns / 1e6:.1f} ms", f"{ratio:.4f}",
              f"within 0.5 %: {table.verdict(abs(ratio - 1) <= TARGET_PAGE_TOLERANCE, '4')}")
    table.note(f"{pairs} pairs, {sc['page_bytes']} bytes on the pty; key to last byte "
               f"{med([r['wall_ns'] for r in runs]) / 1e9:.4f} s; runs "
               f"{spread([r['typing_ns'] / 1e9 for r in runs], lambda v: f'{v:.4f}')} s; median pair "
               f"{med([g for r in runs for g in r['gaps_ns']]) / 1e6:.3f} ms")

    # Evenness
    late = lambda gaps: sum(1 for g in gaps if g > 2 * pause_ns)
    for name, pages, floors, loaded in [("machine as it is", runs, f["floors"], False),
                                        ("a busy loop per core", f["loaded_pages"], f["loaded_floors"], True)]:
        mine, theirs = sum(late(r["gaps_ns"]) for r in pages), sum(late(x["gaps_ns"]) for x in floors)
        n = sum(len(r["gaps_ns"]) for r in pages)
        ratio = f"{mine / theirs:.2f}" if theirs else "-"
        target = (f"no more than the loop's: {table.verdict(mine <= theirs, 'E')}" if loaded
                  else "information: gaps over twice the pause")
        table.row(f"E. even pace, {name}", f"{mine} of {n} gaps", f"{theirs} of {n} sleep+write loop", ratio, target)
        largest = max(g for r in pages for g in r["gaps_ns"])
        floor_largest = max(g for x in floors for g in x["gaps_ns"])
        table.note(f"gaps over twice the pause ({2 * pause_ns / 1e6:.1f} ms) per pair of runs, program/loop: " +
                   " ".join(f"{late(r['gaps_ns'])}/{late(x['gaps_ns'])}" for r, x in zip(pages, floors)) +
                   f"; largest gap {ms(largest)} ms against {ms(floor_largest)} ms" +
                   (f"; {os.cpu_count()} busy loops, each in a session of its own" if loaded else ""))
    table.note("both on a pty in a session of their own, timed where one reader takes each pair from the pty; "
               "the order swapped every pair of runs")


def report_keys(table, f):
    runs = f["sessions"]
    ms = lambda ns: f"{ns / 1e6:.3f}"
    for name, key, values, echo, gap in [
        ("prompt, wrong key", "lightest", [v for r in runs for v in r["prompt_ns"]], f["echo_ns"], KEY_GAP_S),
        ("menu, wrong key", "heaviest", [v for r in runs for v in r["menu_ns"]], f["settled_echo_ns"], SETTLE_S),
        ('menu, "b"', "heaviest", [r["page_response_ns"] for r in runs], f["settled_echo_ns"], SETTLE_S),
    ]:
        p50, p99 = med(values), percentile(values, 99)
        table.row(f"6. key to first byte: {name}", f"{ms(p50)} ms", f"{ms(med(echo))} ms echo program",
                  f"{p50 / med(echo):.2f}", f"{key}, p50 under 1 ms: "
                  f"{table.verdict(p50 / 1e6 < TARGET_RESPONSE_MS, '6')}")
        table.note(f"p99 {ms(p99)} ms against the echo program's {ms(percentile(echo, 99))} ms; {len(values)} keys "
                   f"over {len(runs)} runs, the echo program {len(echo)}; keys {gap * 1000:.0f} ms after the last byte")
    table.note(f"on a pty, the first byte after the program's own echo (which comes after "
               f"{ms(med([v for r in runs for v in r['echo_ns']]))} ms, p50); the echo program (bench_echo_floor, raw "
               f"mode, one read and one write a key) on the same kind of pty, its keys as far apart")
    sc = f["script"]
    redrawn = [v for r in runs for v in r["menu_redrawn_ns"]]
    pace = sc["menu_pauses"] * sc["pause_us"] * 1000
    table.row("6. menu, wrong key: menu drawn again", f"{ms(med(redrawn))} ms",
              f"{ms(pace)} ms = {sc['menu_pauses']} x {sc['pause_us'] / 1000:.1f} ms", f"{med(redrawn) / pace:.4f}",
              "information: the pace")
    table.note(f"key to the last of the {sc['menu_bytes']} bytes it brings, p50 of {len(redrawn)} keys over "
               f"{len(runs)} runs (p99 {ms(percentile(redrawn, 99))} ms), against the typing pauses before that byte; "
               f"the first byte after the echo is the row above")
