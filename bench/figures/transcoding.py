"""Figure 5: the renderer (UTF-8, ambiguous width narrow) on the whole session's Shift-JIS
stream. In one process (Google Benchmark, bench_renderer): against iconv(3) from CP932 to
UTF-8, with a bare table-lookup converter and memcpy as floors, the stream in one piece
and in 64 KiB blocks; and, labelled as what it measures, piece by piece as the console
writes it. As whole processes on the stream repeated to some 17 MB, paired runs against
`luit -c` (a live filter, as between a program and a terminal) and `iconv -c` (a batch
converter: it reads all its input before it writes)."""

import json
import os
import shutil
import subprocess
import tempfile
import time

from .common import med, paired, run, spread

TARGET_RATIO = 1.00

STREAMS = [("whole", "one piece"), ("blocks", "64 KiB blocks")]
FLOORS = [("table", "table lookup"), ("copy", "memcpy")]


def measure_in_process(build, runs):
    if not build.has_renderer:
        return None
    out = run([build.helper("bench_renderer"), f"--benchmark_repetitions={runs}", "--benchmark_min_time=0.1",
               "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return {b["run_name"]: b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}


def timed(cmd, source, env):
    """Wall seconds of one run of cmd on source, its output to /dev/null."""
    with open(source, "rb") as f, open(os.devnull, "wb") as null:
        t0 = time.perf_counter()
        subprocess.run(cmd, stdin=f, stdout=null, stderr=subprocess.DEVNULL, env=env, check=True)
        return time.perf_counter() - t0


def sized(cmd, source, env):
    """Peak resident KiB (GNU time: a child of ours would carry our own peak across its
    exec), bytes out and exit status of one run of cmd on source."""
    with open(source, "rb") as f, tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile() as report:
        status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *cmd], stdin=f, stdout=out,
                                stderr=subprocess.DEVNULL, env=env).returncode
        peak = open(report.name).read().split()
        return int(peak[-1]) if status == 0 and peak else 0, out.tell(), status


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
    peers = [("luit -c", ["luit", "-c", "-encoding", "SJIS"], "live"),
             ("iconv -c", ["iconv", "-c", "-f", "CP932", "-t", "UTF-8"], "batch")]
    results, missing = {}, {}
    my_rss, my_out, status = sized(mine, big, utf8)
    if status != 0:
        missing["renderer"] = f"bench_render_filter failed (status {status})"
        return {"missing": missing}
    for name, cmd, kind in peers:
        if not shutil.which(cmd[0]):
            missing[name] = f"{cmd[0]} is missing"
            continue
        rss, out_bytes, status = sized(cmd, big, utf8)
        if status != 0 or out_bytes == 0:
            missing[name] = f"{cmd[0]} cannot convert here (status {status})"
            continue
        a, b, ratios = paired(lambda: timed(mine, big, utf8), lambda: timed(cmd, big, utf8), runs)
        results[name] = {"kind": kind, "mine": a, "theirs": b, "ratios": ratios, "rss": rss, "out": out_bytes}
    return {"bytes": len(stream) * repeat, "repeat": repeat, "peers": results, "missing": missing,
            "rss": my_rss, "out": my_out}


def report(table, f5, f5p, runs):
    mbs = lambda b: f"{b['bytes_per_second'] / 1e6:.0f} MB/s"
    if f5:
        for key, label in STREAMS:
            mine = f5[f"{key}/renderer"]
            peer = f5[f"{key}/iconv"]
            ratio = mine["bytes_per_second"] / peer["bytes_per_second"]
            table.row(f"5. renderer, {label}", mbs(mine), f"{mbs(peer)} iconv(3)", f"{ratio:.2f}",
                      f"ratio >= 1.00: {table.verdict(ratio >= TARGET_RATIO, '5')}")
            for floor, name in FLOORS:
                b = f5[f"{key}/{floor}"]
                table.row(f"5. {label}, floor: {name}", mbs(mine), f"{mbs(b)} {name}",
                          f"{mine['bytes_per_second'] / b['bytes_per_second']:.3g}", "floor: information")
            table.note(f"{label}: {mine['bytes_in']:.0f} bytes in; bytes out: renderer {mine['bytes_out']:.0f}, "
                       f"iconv(3) {peer['bytes_out']:.0f}, table {f5[key + '/table']['bytes_out']:.0f}, "
                       f"memcpy {f5[key + '/copy']['bytes_out']:.0f}")
        mine, peer = f5["pieces/renderer"], f5["pieces/iconv"]
        table.row(f"5. per call: {mine['pieces']:.0f} pieces", mbs(mine), f"{mbs(peer)} iconv(3)",
                  f"{mine['bytes_per_second'] / peer['bytes_per_second']:.2f}",
                  "information: mostly the cost of a call")
        table.note(f"the session as the console writes it, most pieces one or two bytes: a call per piece, which no "
                   f"real filter makes; table {mbs(f5['pieces/table'])}, memcpy {mbs(f5['pieces/copy'])}")
        table.note(f"Google Benchmark, medians of {runs} repetitions; the table converter (bench/table_transcoder.cpp) "
                   f"is filled from iconv(3) once and then only looks up; other modes, one piece: wide "
                   f"{mbs(f5['whole/renderer_wide'])}, unknown width {mbs(f5['whole/renderer_unknown'])}, Shift-JIS "
                   f"{mbs(f5['whole/renderer_shift_jis'])}, EUC-JP {mbs(f5['whole/renderer_euc_jp'])}")
    else:
        table.row("5. renderer in one process", "not measured", "", "", "Google Benchmark is not installed")

    if "renderer" in f5p["missing"]:
        table.row("5. renderer as a process", "not measured", "", "", f5p["missing"]["renderer"])
        return
    for name, kind in [("luit -c", "live"), ("iconv -c", "batch")]:
        p = f5p["peers"].get(name)
        if not p:
            table.row(f"5. process against {name}, {kind}", "not measured", "", "", f5p["missing"].get(name, ""))
            continue
        ratio = med(p["ratios"])
        mine_mbs = f5p["bytes"] / med(p["mine"]) / 1e6
        theirs_mbs = f5p["bytes"] / med(p["theirs"]) / 1e6
        table.row(f"5. process against {name}, {kind} peer", f"{mine_mbs:.0f} MB/s", f"{theirs_mbs:.0f} MB/s {name}",
                  f"{ratio:.2f}", f"ratio >= 1.00: {table.verdict(ratio >= TARGET_RATIO, '5')}")
        table.note(f"{len(p['ratios'])} pairs run alternately, ratio per pair, median of ratios; ratios "
                   f"{spread(p['ratios'], lambda v: f'{v:.2f}')}")
    peers = f5p["peers"]
    table.note(f"as processes: the session's stream {f5p['repeat']} times, {f5p['bytes'] / 1e6:.1f} MB; bytes out: "
               f"renderer {f5p['out'] / 1e6:.1f} MB, " +
               ", ".join(f"{n} {p['out'] / 1e6:.1f} MB" for n, p in peers.items()) +
               f"; peak resident: renderer {f5p['rss'] / 1024:.1f} MiB, " +
               ", ".join(f"{n} {p['rss'] / 1024:.1f} MiB" for n, p in peers.items()))
    table.note("luit and iconv only transcode: they drop the frame pieces, keep ambiguous characters one column wide "
               "where the terminal does, leave the cursor where erase leaves it and wrap at the terminal's width")
