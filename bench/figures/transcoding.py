"""Figure 5: the renderer (UTF-8, ambiguous width narrow) on the whole session's Shift-JIS
stream.

In one process (Google Benchmark, bench_renderer): against iconv(3) from CP932 to UTF-8
opened as "UTF-8//IGNORE", one call a piece, which gives the bytes `iconv -c` gives (held
against them here) and is what `iconv -c` does; beside it, labelled as what it is, the
same conversion called again at every byte that starts no code; with a bare table-lookup
converter and memcpy as floors. The stream in one piece and in 64 KiB blocks; and,
labelled as what it measures, piece by piece as the console writes it.

As whole processes on the stream repeated to some 17 MB, each fed it through a pipe in the
same 64 KiB pieces by the same loop and its output on a pseudo-terminal in raw mode, read
as fast as it comes, as a terminal would (bench_pty_feed), from the fork to the last byte:
paired runs against `luit -c` (a live filter, as between a program and a terminal) and
`iconv -c` (a batch converter: it reads all its input before it writes); and beside each,
what the pty alone takes to carry the bytes it wrote (cat of its output, the same rig)."""

import json
import os
import shutil
import subprocess
import tempfile

from .common import BenchError, med, paired, run, spread

ICONV_C = ["iconv", "-c", "-f", "CP932", "-t", "UTF-8"]
FEED_BLOCK = 64 << 10

# The renderer against its peer, iconv(3) with //IGNORE, and against the table floor.
TARGET_OVER_ICONV = 1.5
TARGET_OF_TABLE = 0.6
STREAMS = [("whole", "one piece"), ("blocks", "64 KiB blocks")]

# As processes on a pty: name, command, kind, the speed ratio to reach.
PROCESS_PEERS = [("iconv -c", ICONV_C, "batch", 1.0),
                 ("luit -c", ["luit", "-c", "-encoding", "SJIS"], "live", 2.0)]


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
    would (bench_pty_feed): wall seconds, bytes out, a hash of them and the exit status."""
    out = run([build.helper("bench_pty_feed"), source, str(FEED_BLOCK), *cmd], stdout=subprocess.PIPE,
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
    build.replay(build.session_keys(), "--echo", dump=stream_file)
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
            return r["wall_ns"] / 1e9
        a, b, ratios = paired(lambda: timed(mine), lambda: timed(cmd), runs)
        if hashes != {(True, first["hash"], 0), (False, check["hash"], 0)}:
            raise BenchError(f"the bytes on the pty were not the same in every run (renderer or {name})")
        results[name] = {"kind": kind, "mine": a, "theirs": b, "ratios": ratios, "rss": rss, "out": check["bytes_out"],
                         "pty_alone": pty_alone}
    return {"bytes": len(stream) * repeat, "repeat": repeat, "peers": results, "missing": missing,
            "rss": my_rss, "out": first["bytes_out"], "pty_alone": carried(build, my_output, runs)}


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
    for name, _, kind, target in PROCESS_PEERS:
        p = f5p["peers"].get(name)
        if not p:
            table.row(f"5. process on a pty against {name}", "not measured", "", "", f5p["missing"].get(name, ""))
            continue
        ratio = med(p["ratios"])
        mine_mbs = f5p["bytes"] / med(p["mine"]) / 1e6
        theirs_mbs = f5p["bytes"] / med(p["theirs"]) / 1e6
        table.row(f"5. process on a pty against {name}", f"{mine_mbs:.0f} MB/s", f"{theirs_mbs:.0f} MB/s {name}",
                  f"{ratio:.2f}", f"at least {target:.1f}: {table.verdict(ratio >= target, '5')}")
        table.note(f"a {kind} peer; {len(p['ratios'])} pairs run alternately, its time over the renderer's per pair, "
                   f"median of ratios; ratios {spread(p['ratios'], lambda v: f'{v:.2f}')}")
    peers = f5p["peers"]
    table.note(f"as processes: the session's stream {f5p['repeat']} times, {f5p['bytes'] / 1e6:.1f} MB in, in "
               f"{FEED_BLOCK >> 10} KiB pieces through a pipe; MB/s of that input, fork to last byte read from the pty; "
               f"bytes out: renderer {f5p['out'] / 1e6:.1f} MB, " +
               ", ".join(f"{n} {p['out'] / 1e6:.1f} MB" for n, p in peers.items()) +
               f"; peak resident: renderer {f5p['rss'] / 1024:.1f} MiB, " +
               ", ".join(f"{n} {p['rss'] / 1024:.1f} MiB" for n, p in peers.items()))
    ms = lambda seconds: f"{seconds * 1000:.0f} ms"
    own = med([t for p in peers.values() for t in p["mine"]])
    table.note(f"what the pty alone takes for the bytes each writes (cat of its output, same rig, median of {runs}): "
               f"renderer {ms(f5p['pty_alone'])} against its own run's {ms(own)}, " +
               ", ".join(f"{n} {ms(p['pty_alone'])} against {ms(med(p['theirs']))}" for n, p in peers.items()))
    table.note("luit and iconv only transcode: they drop the frame pieces, keep ambiguous characters one column wide "
               "where the terminal does, leave the cursor where erase leaves it and wrap at the terminal's width")
