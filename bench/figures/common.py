"""What every figure shares: the build, running programs, statistics and the table."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

GUARD_S = 20  # no single wait on the program may last longer


class BenchError(Exception):
    pass


def log(message):
    print(message, file=sys.stderr, flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def med(values):
    return statistics.median(values)


def percentile(values, p):
    """The p-th percentile (0-100) of values, nearest rank."""
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * p // 100))
    return ordered[int(rank) - 1]


def spread(values, fmt):
    return f"{fmt(min(values))}..{fmt(max(values))}"


def fixed_layout():
    """The prefix that runs a program with address-space randomisation off, where there is one."""
    return ["setarch", os.uname().machine, "-R"] if shutil.which("setarch") else []


def machine():
    """The machine the figures come from: cores and load, for the header and the README."""
    load = os.getloadavg()
    return f"{os.cpu_count()} cores, load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}"


def alternately(first, second, pairs):
    """Runs first() and second() alternately, the order swapped every pair, so that drift in
    the machine falls on both alike. Returns the lists of what each returned."""
    a, b = [], []
    for i in range(pairs):
        if i % 2 == 0:
            a.append(first())
            b.append(second())
        else:
            b.append(second())
            a.append(first())
    return a, b


def paired(first, second, pairs):
    """Times first() and second() alternately (see alternately). Returns the lists of both
    and the ratios second / first, one per pair."""
    a, b = alternately(first, second, pairs)
    return a, b, [y / x for x, y in zip(a, b)]


def write_keys(directory, name, keys):
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(keys)
    return path


def piped(cmd, keys_file, capture=False):
    """cat KEYS | cmd | reader: keys and output both on pipes. Returns the output if captured."""
    feeder = subprocess.Popen(["cat", keys_file], stdout=subprocess.PIPE)
    proc = subprocess.Popen(cmd, stdin=feeder.stdout, stdout=subprocess.PIPE)
    feeder.stdout.close()
    data = bytearray()
    while chunk := proc.stdout.read(1 << 16):
        if capture:
            data += chunk
    proc.wait(timeout=600)
    feeder.wait()
    if proc.returncode != 0:
        raise BenchError(f"{' '.join(cmd)} ended with status {proc.returncode}")
    return bytes(data)


class Build:
    HELPERS = ["bench_replay", "bench_render_filter", "bench_startup", "bench_first_byte_floor",
               "bench_typing_floor", "bench_echo_floor", "bench_pty_feed"]

    def __init__(self, build_dir):
        self.dir = build_dir
        self.shindan = os.path.join(build_dir, "shindan")
        self.has_renderer = False

    def helper(self, name):
        return os.path.join(self.dir, "bench", name)

    def make(self):
        configure = ["cmake", "-S", ROOT, "-B", self.dir, "-DSHINDAN_TESTS=OFF", "-DSHINDAN_BENCH=ON"]
        if not os.path.exists(os.path.join(self.dir, "CMakeCache.txt")) and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        log(f"bench/run: configuring {self.dir}")
        run(configure, stdout=subprocess.DEVNULL)
        if not os.path.isdir(os.path.join(self.dir, "bench", "CMakeFiles")):
            raise BenchError("the top-level CMakeLists.txt does not include bench/: it needs the line\n"
                             "    add_subdirectory(bench)")
        self.has_renderer = os.path.isdir(os.path.join(self.dir, "bench", "CMakeFiles", "bench_renderer.dir"))
        targets = ["shindan", *self.HELPERS] + (["bench_renderer"] if self.has_renderer else [])
        log("bench/run: building " + " ".join(targets))
        run(["cmake", "--build", self.dir, "-j6", "--target", *targets], stdout=subprocess.DEVNULL)

    def replay(self, keys, *flags, dump=None):
        with tempfile.NamedTemporaryFile() as f:
            f.write(keys)
            f.flush()
            cmd = [self.helper("bench_replay"), *flags, "--keys", f.name]
            if dump:
                cmd += ["--dump", dump]
            out = run(cmd, stdout=subprocess.PIPE).stdout
        return json.loads(out)

    def rendered(self, keys, *flags):
        """The bytes a terminal receives for these keys (echoed, through the renderer)."""
        with tempfile.NamedTemporaryFile() as dump:
            info = self.replay(keys, "--echo", "--render", *flags, dump=dump.name)
            return open(dump.name, "rb").read(), info

    def session_keys(self):
        return run([self.helper("bench_replay"), "--print-session-keys"], stdout=subprocess.PIPE).stdout


class Table:
    """The one table bench/run prints: a row per figure, notes under it, and the verdicts."""

    WIDTH = 124

    def __init__(self):
        self.missed = []

    def verdict(self, ok, figure):
        if not ok and figure not in self.missed:
            self.missed.append(figure)
        return "ok" if ok else "MISSED"

    def row(self, name, measured, against, ratio, target):
        print(f"{name:<42} {measured:>16} {against:>30} {ratio:>7}  {target}")

    def note(self, text):
        print(f"{'':<4}{text}")

    def rule(self):
        print("-" * self.WIDTH)
