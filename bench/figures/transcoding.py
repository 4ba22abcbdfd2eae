"""Figure 5: the renderer (UTF-8, ambiguous width narrow) on the whole session's Shift-JIS
stream.

In one process (Google Benchmark, bench_renderer): against iconv(3) from CP932 to UTF-8
opened as "UTF-8//IGNORE", one call a piece, which gives the bytes `iconv -c` gives (held
against them here) and is what `iconv -c` does; beside it, labelled as what it is, the
same conversion called again at every byte that starts no code; with a bare table-lookup
converter and memcpy as floors. The stream in one piece and in 64 KiB blocks; and,
labelled as what it measures, piece by piece as the console writes it.

As whole processes, each with its standard input a pipe and its output on a pseudo-terminal
in raw mode, read as fast as it comes, as a terminal would (bench_pty_feed), two ways:
 - in bulk: the stream repeated to some 17 MB, fed in the same 64 KiB pieces by the same
   loop as fast as each takes them, paired runs against `luit -c` (a live filter) and
   `iconv -c` (a batch converter: it reads all its input before it writes). The wall time,
   fork to last byte, is what the pty takes to carry the bytes each one writes (the
   renderer writes the most: positions, padding), so it is printed beside that floor (cat
   of its output through the same rig); how fast each is, is the CPU time it uses, user
   and system (wait4), the pty's cost of its bytes included, and that is held to a target.
 - at the session's own moments: the console's pieces as it hands them over, its typing
   pauses between them, kept to the pacer's schedule (bench_replay --script, then
   bench_pty_feed --paced), for `luit -c`, and cat as the floor (a filter that converts
   nothing): the delay from each moment's last piece to its last byte on the pty, and the
   CPU time of the session. What a user meets there is the delay each adds and the CPU it
   uses; both are the pipe's, the pty's and the scheduler's for every live filter, so these
   rows inform and hold no target. `iconv -c` answers no moment (all its output comes
   after its input ends): no live peer, reported as such."""

import json
import os
import shutil
import subprocess
import tempfile

from .common import BenchError, alternately, med, run, spread

ICONV_C = ["iconv", "-c", "-f", "CP932", "-t", "UTF-8"]
FEED_BLOCK = 64 << 10

# The renderer against its peer, iconv(3) with //IGNORE, and against the table floor.
TARGET_OVER_ICONV = 1.5
TARGET_OF_TABLE = 0.6
STREAMS = [("whole", "one piece"), ("blocks", "64 KiB blocks")]

# As processes on a pty, in bulk: name, command, kind, the CPU ratio to reach (its CPU time
# over the renderer's).
LUIT_C = ["luit", "-c", "-encoding", "SJIS"]
PROCESS_PEERS = [("iconv -c", ICONV_C, "batch", 1.0),
                 ("luit -c", LUIT_C, "live", 2.0)]
# At the session's moments: the live filters, and cat, the floor.
PACED = [("luit -c", LUIT_C), ("cat", ["cat"])]


def measure_in_process(build, runs):
    if not build.has_renderer:
        return None
    out = run([build.helper("bench_renderer"), f"--benchmark_repetitions={runs}", "--benchmark_min_time=0.1",
               "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return {b["run_name"]: b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}


def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return f"{h:016x}"


def peer_matches_iconv_c(build, tmp):
    """Whether iconv(3) with //IGNORE, as bench_renderer times it, gives the bytes `iconv -c`
    gives on the same input, in one piece and in 64 KiB blocks. None when iconv is missing."""
    if not build.has_renderer or not shutil.which("iconv"):
        return None
    for which in ("whole", "blocks"):
        source = run([build.helper("bench_renderer"), "--print-input", which], stdout=subprocess.PIPE).stdout
        peer = run([build.helper("bench_renderer"), "--print-iconv-ignore", which], stdout=subprocess.PIPE).stdout
        reference = run(ICONV_C, input=source, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        if peer != reference:
            return False
    return True


def on_pty(build, cmd, source, env):
    """One run of cmd fed source through a pipe, its output on a pty drained as a terminal
    would (bench_pty_feed): wall and CPU nanoseconds, bytes out, a hash of them, the exit
    status."""
    out = run([build.helper("bench_pty_feed"), source, str(FEED_BLOCK), *cmd], stdout=subprocess.PIPE,
              env=env).stdout
    return json.loads(out)


def cpu_s(result):
    return (result["user_ns"] + result["system_ns"]) / 1e9


def paced(build, cmd, script, pause_us, env):
    """One run of cmd fed the session's pieces at its own moments (bench_pty_feed --paced)."""
    out = run([build.helper("bench_pty_feed"), "--paced", script, str(pause_us), *cmd], stdout=subprocess.PIPE,
              env=env).stdout
    return json.loads(out)


def sized(cmd, source, env, output):
    """Peak resident KiB (GNU time: a child of ours would carry our own peak across its
    exec) and exit status of one run of cmd on source, its output to the file output."""
    with open(source, "rb") as f, open(output, "wb") as out, tempfile.NamedTemporaryFile() as report:
        status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *cmd], stdin=f, stdout=out,
                                stderr=subprocess.DEVNULL, env=env).returncode
        peak = open(report.name).read().split()
        return int(peak[-1]) if status == 0 and peak else 0, status


def carried(build, output, runs):
    """What the pty alone takes to carry a program's output: cat of it through the same
    rig, median seconds of runs."""
    return med([on_pty(build, ["cat"], output, os.environ)["wall_ns"] / 1e9 for _ in range(runs)])


def measure_processes(build, tmp, runs):
    stream_file = os.path.join(tmp, "session.sjis")
    script = os.path.join(tmp, "session.script")
    info = build.replay(build.session_keys(), "--echo", "--script", script, dump=stream_file)
    stream = open(stream_file, "rb").read()
    big = os.path.join(tmp, "stream.sjis")
    repeat = max(1, (16 << 20) // len(stream) + 1)
    with open(big, "wb") as f:
        f.write(stream * repeat)
    utf8 = dict(os.environ, LC_ALL="C.UTF-8")
    mine = [build.helper("bench_render_filter"), "utf8", "narrow"]
    results, missing = {}, {}
    first = on_pty(build, mine, big, utf8)
    my_output = os.path.join(tmp, "renderer.out")
    my_rss, _ = sized(mine, big, utf8, my_output)
    if first["status"] != 0:
        missing["renderer"] = f"bench_render_filter failed (status {first['status']})"
        return {"missing": missing}
    for name, cmd, kind, _ in PROCESS_PEERS:
        if not shutil.which(cmd[0]):
            missing[name] = f"{cmd[0]} is missing"
            continue
        check = on_pty(build, cmd, big, utf8)
        if check["status"] != 0 or check["bytes_out"] == 0:
            missing[name] = f"{cmd[0]} cannot convert here (status {check['status']})"
            continue
        output = os.path.join(tmp, "peer.out")
        rss, _ = sized(cmd, big, utf8, output)
        pty_alone = carried(build, output, runs)
        hashes = set()

        def timed(c):
            r = on_pty(build, c, big, utf8)
            hashes.add((c is mine, r["hash"], r["status"]))
            return r
        a, b = alternately(lambda: timed(mine), lambda: timed(cmd), runs)
        if hashes != {(True, first["hash"], 0), (False, check["hash"], 0)}:
            raise BenchError(f"the bytes on the pty were not the same in every run (renderer or {name})")
        results[name] = {"kind": kind, "mine": [r["wall_ns"] / 1e9 for r in a],
                         "theirs": [r["wall_ns"] / 1e9 for r in b],
                         "ratios": [y["wall_ns"] / x["wall_ns"] for x, y in zip(a, b)],
                         "cpu_mine": [cpu_s(r) for r in a], "cpu_theirs": [cpu_s(r) for r in b],
                         "user_mine": [r["user_ns"] / 1e9 for r in a], "user_theirs": [r["user_ns"] / 1e9 for r in b],
                         "cpu_ratios": [cpu_s(y) / max(cpu_s(x), 1e-9) for x, y in zip(a, b)],
                         "rss": rss, "out": check["bytes_out"], "pty_alone": pty_alone}
    return {"bytes": len(stream) * repeat, "repeat": repeat, "peers": results, "missing": missing,
            "rss": my_rss, "out": first["bytes_out"], "pty_alone": carried(build, my_output, runs),
            "moments": measure_moments(build, mine, script, info["typing_pause_us"], utf8, runs)}


def measure_moments(build, mine, script, pause_us, env, runs):
    """The session at its own moments: the renderer, then each of PACED, in rounds, and
    iconv -c once. Each filter's runs, by name."""
    filters = [("renderer", mine)] + [(n, c) for n, c in PACED if shutil.which(c[0])]
    got = {name: [] for name, _ in filters}
    for _ in range(max(1, runs // 2)):
        for name, cmd in filters:
            r = paced(build, cmd, script, pause_us, env)
            if r["status"] != 0:
                raise BenchError(f"{name} failed at the session's moments (status {r['status']})")
            got[name].append(r)
    if shutil.which(ICONV_C[0]):
        got["iconv -c"] = [paced(build, ICONV_C, script, pause_us, env)]
    return {"pause_us": pause_us, "runs": got}


def report(table, f5, f5p, runs, matches):
    mbs = lambda b: f"{b['bytes_per_second'] / 1e6:.0f} MB/s"
    if f5:
        for key, label in STREAMS:
            mine, peer = f5[f"{key}/renderer"], f5[f"{key}/iconv"]
            ratio = mine["bytes_per_second"] / peer["bytes_per_second"]
            table.row(f"5. renderer, {label}", mbs(mine), f"{mbs(peer)} iconv //IGNORE", f"{ratio:.2f}",
                      f"at least {TARGET_OVER_ICONV:.1f}: {table.verdict(ratio >= TARGET_OVER_ICONV, '5')}")
            floor = f5[f"{key}/table"]
            ratio = mine["bytes_per_second"] / floor["bytes_per_second"]
            table.row(f"5. renderer, {label}, of its floor", mbs(mine), f"{mbs(floor)} table lookup", f"{ratio:.2f}",
                      f"at least {TARGET_OF_TABLE:.1f}: {table.verdict(ratio >= TARGET_OF_TABLE, '5')}")
            again = f5[f"{key}/iconv_restarting"]
            table.note(f"{label}: {mine['bytes_in']:.0f} bytes in; iconv(3) //IGNORE {peer['calls']:.0f} calls; "
                       f"called again at each byte that starts no code ({again['calls']:.0f} calls) {mbs(again)}, "
                       f"the renderer {mine['bytes_per_second'] / again['bytes_per_second']:.2f} x that; "
                       f"memcpy {mbs(f5[key + '/copy'])}; bytes out: renderer {mine['bytes_out']:.0f}, "
                       f"iconv(3) {peer['bytes_out']:.0f} and {again['bytes_out']:.0f}, "
                       f"table {floor['bytes_out']:.0f}")
        mine, peer = f5["pieces/renderer"], f5["pieces/iconv"]
        table.row(f"5. per call: {mine['pieces']:.0f} pieces", mbs(mine), f"{mbs(peer)} iconv //IGNORE",
                  f"{mine['bytes_per_second'] / peer['bytes_per_second']:.2f}",
                  "information: mostly the cost of a call")
        table.note(f"the session as the console writes it, most pieces one or two bytes: a call per piece, which no "
                   f"real filter makes; table {mbs(f5['pieces/table'])}, memcpy {mbs(f5['pieces/copy'])}")
        same = {None: "iconv is missing, not compared", True: "the same", False: "NOT the same"}[matches]
        if matches is False:
            table.verdict(False, "5")
        table.note(f"Google Benchmark, medians of {runs} repetitions; iconv(3) //IGNORE's bytes against iconv -c's on "
                   f"the same input, one piece and blocks: {same}; the table converter (bench/table_transcoder.cpp) is "
                   f"filled from iconv(3) once and then only looks up; other modes, one piece: wide "
                   f"{mbs(f5['whole/renderer_wide'])}, unknown width {mbs(f5['whole/renderer_unknown'])}, Shift-JIS "
                   f"{mbs(f5['whole/renderer_shift_jis'])}, EUC-JP {mbs(f5['whole/renderer_euc_jp'])}")
    else:
        table.row("5. renderer in one process", "not measured", "", "", "Google Benchmark is not installed")

    if "renderer" in f5p["missing"]:
        table.row("5. renderer as a process", "not measured", "", "", f5p["missing"]["renderer"])
        return
    ms = lambda seconds: f"{seconds * 1000:.0f} ms"
    for name, _, kind, target in PROCESS_PEERS:
        p = f5p["peers"].get(name)
        if not p:
            table.row(f"5. on a pty, 64 KiB pieces, CPU vs {name}", "not measured", "", "", f5p["missing"].get(name, ""))
            continue
        ratio = med(p["cpu_ratios"])
        table.row(f"5. on a pty, 64 KiB pieces, CPU vs {name}", ms(med(p["cpu_mine"])),
                  f"{ms(med(p['cpu_theirs']))} {name}", f"{ratio:.2f}",
                  f"at least {target:.1f}: {table.verdict(ratio >= target, '5')}")
        table.note(f"a {kind} peer; user and system time of each filter, the pty's cost of its bytes included; "
                   f"{len(p['cpu_ratios'])} pairs run alternately, its CPU over the renderer's per pair, median; "
                   f"ratios {spread(p['cpu_ratios'], lambda v: f'{v:.2f}')}; user time alone: renderer "
                   f"{ms(med(p['user_mine']))}, {name} {ms(med(p['user_theirs']))}")
        mine_mbs = f5p["bytes"] / med(p["mine"]) / 1e6
        theirs_mbs = f5p["bytes"] / med(p["theirs"]) / 1e6
        table.row(f"5. on a pty, 64 KiB pieces, wall vs {name}", f"{mine_mbs:.0f} MB/s", f"{theirs_mbs:.0f} MB/s {name}",
                  f"{med(p['ratios']):.2f}", "information: the pty's speed for the bytes each writes")
        table.note(f"its time over the renderer's, per pair, median; ratios {spread(p['ratios'], lambda v: f'{v:.2f}')}")
    peers = f5p["peers"]
    table.note(f"in bulk: the session's stream {f5p['repeat']} times, {f5p['bytes'] / 1e6:.1f} MB in, in "
               f"{FEED_BLOCK >> 10} KiB pieces through a pipe as fast as each takes them; MB/s of that input, fork to "
               f"last byte read from the pty; bytes out: renderer {f5p['out'] / 1e6:.1f} MB, " +
               ", ".join(f"{n} {p['out'] / 1e6:.1f} MB" for n, p in peers.items()) +
               f"; peak resident: renderer {f5p['rss'] / 1024:.1f} MiB, " +
               ", ".join(f"{n} {p['rss'] / 1024:.1f} MiB" for n, p in peers.items()))
    own = med([t for p in peers.values() for t in p["mine"]])
    table.note(f"what the pty alone takes for the bytes each writes (cat of its output, same rig, median of {runs}): "
               f"renderer {ms(f5p['pty_alone'])} against its own run's {ms(own)}, " +
               ", ".join(f"{n} {ms(p['pty_alone'])} against {ms(med(p['theirs']))}" for n, p in peers.items()) +
               ": each run takes about what the pty takes for its bytes, so wall time ranks them by bytes written")
    report_moments(table, f5p["moments"])
    table.note("luit and iconv only transcode: they drop the frame pieces, keep ambiguous characters one column wide "
               "where the terminal does, leave the cursor where erase leaves it and wrap at the terminal's width")


def report_moments(table, m):
    us = lambda ns: f"{ns / 1000:.0f} us"
    runs = m["runs"]
    mine = runs["renderer"]
    moments = mine[0]["moments"]
    delay = lambda rs, key: med([r[key] for r in rs])
    cpu = lambda rs: med([cpu_s(r) for r in rs])
    for name, _ in PACED:
        if name not in runs:
            table.row(f"5. at the session's moments vs {name}", "not measured", "", "", f"{name} is missing")
            continue
        theirs = runs[name]
        table.row(f"5. at the session's moments vs {name}", f"{us(delay(mine, 'delay_p50_ns'))} p50",
                  f"{us(delay(theirs, 'delay_p50_ns'))} {name}",
                  f"{delay(theirs, 'delay_p50_ns') / max(delay(mine, 'delay_p50_ns'), 1):.2f}",
                  "information: the pipe's, the pty's and the scheduler's")
        table.note(f"delay from a moment's last piece to its last byte on the pty: p99 renderer "
                   f"{us(delay(mine, 'delay_p99_ns'))}, {name} {us(delay(theirs, 'delay_p99_ns'))}; moments answered "
                   f"before the next: renderer {min(r['answered'] for r in mine)}, {name} "
                   f"{min(r['answered'] for r in theirs)} of {moments}; CPU for the session: renderer "
                   f"{cpu(mine) * 1000:.0f} ms, {name} {cpu(theirs) * 1000:.0f} ms")
    iconv = runs.get("iconv -c")
    if iconv:
        r = iconv[0]
        table.note(f"iconv -c at the same moments answered {r['answered']} of {r['moments']}: its "
                   f"{r['bytes_after_input']} bytes all came after its input ended, {us(r['end_delay_ns'])} after; "
                   f"not a live filter, so no peer here")
    table.note(f"the session's {mine[0]['bytes_in']} bytes in the console's pieces, a {m['pause_us'] / 1000:.1f} ms "
               f"pause after each typed pair as the pacer keeps its schedule, {mine[0]['wall_ns'] / 1e9:.1f} s; "
               f"{len(mine)} round(s), the filters in turn; medians")
