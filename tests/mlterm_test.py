#!/usr/bin/env python3
"""The real program in mlterm under an X server of the test's own: after one way from a
screen to the next, the window's pixels equal those of a fresh mlterm that was given only
the bytes from the new screen's erase on, so nothing of the screen before is left.

    mlterm_test.py BINARY CASE ENCODING      CASE: page-c question-1 ctrl-l wrong-key notice
                                            ENCODING: utf8 sjis eucjp

Exits 77 (skipped) without mlterm, Xvfb, xdotool, ImageMagick or localedef. Every process
it starts is ended by its id, and it gives up after 120 s.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

ERASES = (b"\x1b[H\x1b[J", b"\x1b[2J")  # the erases of the whole display a screen starts with
LOCALES = {"utf8": ("ja_JP", "UTF-8", "ja_JP.UTF-8"), "sjis": ("ja_JP", "SHIFT_JIS", "ja_JP.SJIS"),
           "eucjp": ("ja_JP", "EUC-JP", "ja_JP.eucJP")}
ENCODINGS = list(LOCALES)
SCRIBBLE = "\x1b[12;30H" + "X" * 27
# Keys and scribbles after the menu has been drawn; "wait" lets the output settle.
CASES = {
    "page-c": ["key c"],
    "question-1": ["key a"],
    "ctrl-l": ["tty " + SCRIBBLE, "wait", "key \x0c"],
    "wrong-key": ["key a", "wait", "key 1", "wait", "key x"],  # at question 2's Return confirmation
    "notice": ["size 55 15"],
}
# mlterm's 2-pixel border is in no cell: glyphs that overhang it stay there, so it is cut
# off. A cell is left over when its pixels differ by more than 3 % on average: a "。" alone
# is 5 %, the faint antialiasing mlterm leaves where a glyph overhung a cell under 1 %.
LEFT_OVER = 0.03

# Runs CMD on a pseudo-terminal of its own inside mlterm: its output goes to the terminal
# and to a log; what arrives on a fifo goes to it as keys ("k" lines) or straight to the
# terminal ("t" lines), even after it has ended.
RELAY = r"""
import os, pty, select, sys, termios, fcntl, signal, tty
log, fifo, pids = open(sys.argv[1], "wb", buffering=0), sys.argv[2], sys.argv[3]
sys.stderr = open(sys.argv[1] + ".err", "w", buffering=1)
pid, master = pty.fork()
if pid == 0:
    os.execv(sys.argv[4], sys.argv[4:])
with open(pids, "w") as f:
    f.write(f"{os.getpid()} {pid}\n")
def winch(*_):
    fcntl.ioctl(master, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8))
winch()
signal.signal(signal.SIGWINCH, winch)
tty.setraw(0)
ctl = os.open(fifo, os.O_RDWR)
sources, buf = [master, 0, ctl], b""
while True:
    try:
        ready = select.select(sources, [], [])[0]
    except InterruptedError:
        continue
    if master in ready:
        try:
            data = os.read(master, 65536)
        except OSError:
            data = b""
        if not data:
            sources = [ctl]
            os.waitpid(pid, 0)
            log.close()
            open(sys.argv[1] + ".ended", "w").close()
        else:
            log.write(data)
            os.write(1, data)
    if 0 in ready:
        data = os.read(0, 1024)
        if master in sources:
            os.write(master, data)
    if ctl in ready:
        buf += os.read(ctl, 1024)
        while b"\n" in buf:
            line, buf = buf.split(b"\n", 1)
            text = bytes.fromhex(line[1:].decode())
            if line[:1] == b"t":
                os.write(1, text)
            elif master in sources:
                try:
                    os.write(master, text)
                except OSError:  # it has just ended
                    pass
"""


class Skip(Exception):
    pass


class Run:
    def __init__(self, tmp):
        self.tmp = tmp
        self.procs = []
        self.pid_files = []
        self.x = None
        self.relay_errors = None

    def stop(self, p):
        # Ended by SIGTERM first: an X server killed outright leaves its lock file, and two
        # servers starting side by side may then both take the stale display for their own.
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
        p.wait()

    def cleanup(self):
        for path in self.pid_files:
            try:
                pids = [int(n) for n in open(path).read().split()]
            except (OSError, ValueError):
                continue
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            self.stop(p)

    def x_server(self, own_display):
        """An X server on the case's own display number, so that cases side by side never
        race for one; where that is taken (another run), on the first free one."""
        said = os.path.join(self.tmp, "xvfb.err")
        for attempt in range(5):
            r, w = os.pipe()
            where = [f":{own_display}"] if attempt == 0 else []
            x = subprocess.Popen(["Xvfb"] + where + ["-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                 pass_fds=[w], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=open(said, "ab"))
            self.procs.append(x)
            os.close(w)
            display = os.read(r, 64).decode().strip()
            os.close(r)
            if display:
                os.environ["DISPLAY"] = ":" + display
                # A server slow to take its first client under load is waited for.
                for _ in range(40):
                    if tool(["xdotool", "getdisplaygeometry"]).returncode == 0:
                        tool(["xdotool", "mousemove", "1023", "767"])
                        self.x = x
                        return
                    if x.poll() is not None:
                        break
                    time.sleep(0.25)
            self.stop(x)
            time.sleep(0.5)
        last = open(said, errors="replace").read().strip()[-600:]
        raise SystemExit(f"FAIL: no X server started: {last}")

    def mlterm(self, encoding, geometry, command):
        """mlterm running command, and its window. Now and then, under load, an mlterm ends at
        once with status 0 and no message before it maps a window: it is started again."""
        home = os.path.join(self.tmp, "home")
        args = ["mlterm", "--sb=false", "-g", geometry] + ([] if encoding == "utf8" else ["-E", encoding])
        errors = open(os.path.join(self.tmp, "mlterm.err"), "ab")
        for attempt in range(3):
            p = subprocess.Popen(args + ["-e"] + command, env=dict(os.environ, HOME=home),
                                 stdin=subprocess.DEVNULL, stdout=errors, stderr=errors)
            self.procs.append(p)
            for _ in range(600):
                found = tool(["xdotool", "search", "--onlyvisible", "--class", "mlterm"]).stdout.split()
                if found:
                    return p, found[-1]
                if p.poll() is not None:
                    break
                time.sleep(0.05)
            if p.poll() is None or p.returncode != 0 or self.x.poll() is not None:
                break
            print(f"mlterm ended at once with status 0 (try {attempt + 1}); starting it again", file=sys.stderr)
        said = open(os.path.join(self.tmp, "mlterm.err"), errors="replace").read().strip()[-500:]
        state = "running" if p.poll() is None else f"ended with {p.returncode}"
        server = "running" if self.x.poll() is None else "ended"
        if self.relay_errors and os.path.exists(self.relay_errors):
            said += " " + open(self.relay_errors, errors="replace").read().strip()[-500:]
        raise SystemExit(f"FAIL: no mlterm window (mlterm {state}, the X server {server}): {said}")

    def shot(self, window, name):
        """A screenshot once two taken half a second apart are the same."""
        path, previous = os.path.join(self.tmp, name + ".png"), os.path.join(self.tmp, name + "-before.png")
        for attempt in range(40):
            taken = tool(["import", "-window", window, path], timeout=90)
            for _ in range(3):  # a connection refused by an X server busy under load
                if taken.returncode == 0 or self.x.poll() is not None:
                    break
                time.sleep(1)
                taken = tool(["import", "-window", window, path], timeout=90)
            if taken.returncode != 0:
                server = "running" if self.x.poll() is None else f"ended with {self.x.returncode}"
                raise SystemExit(f"FAIL: no screenshot (the X server {server}): {taken.stderr.strip()}")
            tool(["mogrify", "-shave", "2x2", "+repage", path], check=True)
            if attempt and differing_pixels(previous, path) == 0:
                return path
            os.replace(path, previous)
            time.sleep(0.5)
        raise SystemExit("FAIL: mlterm's window did not settle")


def tool(args, timeout=30, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)


def differing_pixels(a, b):
    said = tool(["compare", "-metric", "AE", a, b, "null:"]).stderr
    try:
        return int(float(said.split()[0]))
    except (ValueError, IndexError):
        raise SystemExit(f"FAIL: compare said {said!r}")


def left_over(a, b, columns, rows):
    """The cells, (row, column) from 1, whose pixels in a and b differ by more than LEFT_OVER."""
    said = tool(["convert", a, b, "-compose", "difference", "-composite", "-colorspace", "gray", "-filter", "box",
                 "-resize", f"{columns}x{rows}!", "-depth", "16", "txt:-"], check=True).stdout
    cells = []
    for line in said.splitlines()[1:]:
        place, _, rest = line.partition(":")
        value = float(rest.split("(")[1].split(")")[0].split(",")[0]) / 65535
        if value > LEFT_OVER:
            column, row = (int(n) + 1 for n in place.split(","))
            cells.append((row, column))
    return cells


# What a program waiting for input is in (x86-64 and arm64 system call numbers: read, poll,
# select, pselect6, ppoll). A pause between typed pairs is a sleep, not one of these.
WAITING_FOR_INPUT = {"0", "7", "23", "270", "271", "63", "72", "73"}


def waits_for_input(pids):
    """True when the program (the relay's child) is blocked waiting for input."""
    try:
        child = open(pids).read().split()[1]
        return open(f"/proc/{child}/syscall").read().split()[0] in WAITING_FOR_INPUT
    except (OSError, IndexError):
        return False


def settle(path, pids, quiet=1.0, limit=60):
    """Waits until the program has written nothing for `quiet` seconds and, where it still
    runs, is waiting for a key: a screen starved of time under load is not taken for done."""
    began, changed, size = time.monotonic(), time.monotonic(), -1
    while time.monotonic() - began < limit:
        now = os.path.getsize(path) if os.path.exists(path) else -1
        if now != size:
            size, changed = now, time.monotonic()
        elif now > 0 and time.monotonic() - changed >= quiet and (
                os.path.exists(path + ".ended") or waits_for_input(pids)):
            return
        time.sleep(0.05)
    raise SystemExit("FAIL: the program's output did not settle")


def check(binary, case, encoding, tmp):
    for needed in ["mlterm", "Xvfb", "xdotool", "import", "compare", "mogrify", "localedef"]:
        if not shutil.which(needed):
            raise Skip(f"{needed} is not installed")
    source, charmap, name = LOCALES[encoding]
    locales = os.path.join(tmp, "locales")
    os.makedirs(locales)
    made = tool(["localedef", "--no-warnings=ascii", "-i", source, "-f", charmap, os.path.join(locales, name)])
    if made.returncode not in (0, 1) or not os.path.isdir(os.path.join(locales, name)):
        raise Skip(f"localedef could not make {name}")
    os.makedirs(os.path.join(tmp, "home", ".mlterm"))
    with open(os.path.join(tmp, "home", ".mlterm", "main"), "w") as f:
        f.write("use_scrollbar=false\nfontsize=16\nbg_color=black\nfg_color=white\n")
    with open(os.path.join(tmp, "home", ".mlterm", "aafont"), "w") as f:
        # every character set mlterm may pick for the Japanese encodings, not its defaults
        for charset in ["DEFAULT", "ISO8859_1", "ISO10646_UCS4_1", "ISO10646_UCS4_1_BIWIDTH", "JISX0201_ROMAN",
                        "JISX0201_KATA", "JISX0208_1978", "JISX0208_1983", "JISX0208_1990", "JISX0212_1990",
                        "JISX0213_2000_1", "JISX0213_2000_2"]:
            f.write(f"{charset}=Noto Sans Mono CJK JP\n")

    run = Run(tmp)
    try:
        # Display numbers 160 to 174, one for each case and encoding.
        run.x_server(160 + list(CASES).index(case) * len(ENCODINGS) + ENCODINGS.index(encoding))
        log, fifo, pids = (os.path.join(tmp, n) for n in ("out.log", "keys", "pids"))
        os.mkfifo(fifo)
        relay = os.path.join(tmp, "relay.py")
        with open(relay, "w") as f:
            f.write(RELAY)
        run.pid_files.append(pids)
        run.relay_errors = log + ".err"
        env = ["env", f"LOCPATH={locales}", f"LANG={name}", f"LC_ALL={name}"]
        live, window = run.mlterm(encoding, "80x24", env + [sys.executable, relay, log, fifo, pids,
                                                            os.path.abspath(binary)])
        keys = os.open(fifo, os.O_RDWR)  # never waits for the relay, nor fails when it has gone
        settle(log, pids)
        geometry = "80x24"
        for step in CASES[case]:
            verb, _, arg = step.partition(" ")
            if verb == "wait":
                settle(log, pids)
            elif verb == "size":
                tool(["xdotool", "windowsize", "--usehints", window] + arg.split(), check=True)
                geometry = arg.replace(" ", "x")
            else:
                os.write(keys, (("k" if verb == "key" else "t") + arg.encode("latin-1").hex() + "\n").encode())
                time.sleep(0.3)
        settle(log, pids)
        os.write(keys, ("t" + b"\x1b[?25l".hex() + "\n").encode())  # the cursor off, for both pictures
        time.sleep(0.5)
        after = run.shot(window, "after")
        os.close(keys)

        stream = open(log, "rb").read()
        start = max(stream.rfind(erase) for erase in ERASES)
        if start < 0:
            raise SystemExit("FAIL: the program's output has no erase of the whole display")
        fresh_bytes = os.path.join(tmp, "fresh.bin")
        with open(fresh_bytes, "wb") as f:
            f.write(b"\x1b[?7h" + stream[start:] + b"\x1b[?25l")
        run.stop(live)
        fresh_term, window = run.mlterm(encoding, geometry,
                                        ["sh", "-c", f"stty raw -echo; cat '{fresh_bytes}'; exec sleep 100"])
        fresh = run.shot(window, "fresh")
        cells = left_over(after, fresh, *(int(n) for n in geometry.split("x")))
        if cells:
            kept = os.environ.get("SHINDAN_MLTERM_KEEP")
            if kept:
                for n in ("after.png", "fresh.png"):
                    shutil.copy(os.path.join(tmp, n), os.path.join(kept, f"{case}-{encoding}-{n}"))
            raise SystemExit(f"FAIL: {case} in mlterm ({encoding}): {len(cells)} cells (row, column) differ from a "
                             f"fresh draw of the same screen: {' '.join(map(str, cells[:20]))}")
        print(f"ok: {case} in mlterm ({encoding}): every cell as in a fresh draw")
    finally:
        run.cleanup()


def give_up(signum, frame):
    where = "".join(traceback.format_stack(frame, limit=3)) if signum == signal.SIGALRM else ""
    raise SystemExit(f"FAIL: gave up ({signal.Signals(signum).name}) at\n{where}")


def main():
    binary, case, encoding = sys.argv[1:4]
    for signum in (signal.SIGALRM, signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(signum, give_up)  # the X server and the terminals are ended on the way out
    signal.alarm(120)
    with tempfile.TemporaryDirectory(prefix="shindan-mlterm-") as tmp:
        try:
            check(binary, case, encoding, tmp)
        except Skip as e:
            print(f"SKIP: {e}", file=sys.stderr)
            sys.exit(77)


if __name__ == "__main__":
    main()
