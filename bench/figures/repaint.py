"""Figure 7: a repaint from the renderer's model: its bytes against those of the original
drawing (from its erase on), and the time one takes."""

TARGET_MS = 1.0


def measure(build):
    screens = [("page b", b"b"), ("main menu", b""), ("verdict and age table", b"a2\r1\r2\r1\r1\r1\r1\r\r2")]
    return [(name, build.replay(keys, "--echo", "--repaint")) for name, keys in screens]


def report(table, f7):
    name, b = f7[0]
    t = b["repaint_ns_median"] / 1e6
    table.row(f"7. repaint from the model, {name}", f"{t * 1000:.1f} us", f"{TARGET_MS:.3f} ms target",
              f"{t / TARGET_MS:.3f}", f"well under 1 ms: {table.verdict(t < TARGET_MS, '7')}")
    ratio = b["repaint_bytes"] / b["original_bytes"]
    table.row(f"7. repaint bytes, {name}", f"{b['repaint_bytes']} bytes", f"{b['original_bytes']} original drawing",
              f"{ratio:.3f}", f"no more than the original: {table.verdict(ratio <= 1.0, '7')}")
    table.note("UTF-8, ambiguous width narrow; the original from its erase on; time per repaint, median of batches; "
               + "; ".join(f"{n}: {r['repaint_bytes']} against {r['original_bytes']} bytes, "
                           f"{r['repaint_ns_median'] / 1000:.1f} us" for n, r in f7[1:]))
