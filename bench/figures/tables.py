"""The fewest write() calls the console design allows for the main menu and for reference
page b, counted from the screen tables in content/*.tbl, read here afresh: neither the
headers the program is built from nor any of its code take part.

The rule: every console operation hands its bytes over before it returns, so each one that
writes bytes is one write; a text longer than the 128-byte buffer takes one write per full
buffer and one for the rest; type hands each byte over by itself, so a typed pair is two
writes. Per step of a layout:
    clear, attributes, move, bell      1 each
    write TEXT                         ceil(bytes / 128)
    show TEXT                          attributes + move + write TEXT
    type TEXT                          attributes + move + 2 per pair (a lone last byte is not written)
    entry_control, exit_control        the ESC byte, then the rest of the control text (short: 1)
    frame ROW COL HEIGHT WIDTH ATTR    attributes + move, WIDTH pieces along the top, down +
                                       back, 3 per side piece (the piece, down, back) on each
                                       side with a move between the two, WIDTH pieces along
                                       the bottom
"""

import os
import re
import shlex

from .common import ROOT, BenchError

BUFFER = 128


def read_tables(path):
    """The texts (name -> byte length), placed lists and layouts (name -> list of steps) of
    one .tbl file. Lengths are the ones the table states beside each text."""
    texts, placed, layouts = {}, {}, {}
    block = None
    for number, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        try:
            words = shlex.split(line, posix=True)
        except ValueError as e:
            raise BenchError(f"{path}:{number}: {e}")
        if block is not None:
            kind, name, items = block
            if words == ["end"]:
                block = None
            elif kind == "layout":
                items.append(words)
            elif kind == "placed":
                items.append(int(words[3]))
            continue
        if words[0] in ("layout", "placed"):
            block = (words[0], words[1], [])
            (layouts if words[0] == "layout" else placed)[words[1]] = block[2]
        elif words[0] in ("joined", "lines", "keys"):
            block = (words[0], words[1], [])
        elif words[0] == "text":
            texts[words[1]] = int(words[2])
    return texts, placed, layouts


def text_bytes(words, texts):
    """A step's text: BYTES "..." or the name of a text."""
    if re.fullmatch(r"\d+", words[0]):
        return int(words[0])
    if words[0] not in texts:
        raise BenchError(f"no text named {words[0]}")
    return texts[words[0]]


def text_writes(n):
    return -(-n // BUFFER)


def typed_writes(n):
    return 2 + 2 * (n // 2)


def layout_writes(steps, texts):
    writes = 0
    for step in steps:
        kind, args = step[0], step[1:]
        if kind in ("clear", "attributes", "move", "bell"):
            writes += 1
        elif kind == "write":
            writes += text_writes(text_bytes(args, texts))
        elif kind == "show":
            writes += 2 + text_writes(text_bytes(args[3:], texts))
        elif kind == "type":
            writes += typed_writes(text_bytes(args[3:], texts))
        elif kind in ("entry_control", "exit_control"):
            writes += 2
        elif kind == "frame":
            height, width = int(args[2]), int(args[3])
            side = 3 * (height - 2)
            writes += 2 + width + 2 + side + 1 + side + width
        else:
            raise BenchError(f"unknown layout step {kind}")
    return writes


def fewest_writes():
    """{"menu": N, "page_b": N}: page b in drawing order is its frame, its title typed at the
    title's place, its lines typed each at its own place, and the prompt typed."""
    content = os.path.join(ROOT, "content")
    m_texts, _, m_layouts = read_tables(os.path.join(content, "menu.tbl"))
    r_texts, r_placed, r_layouts = read_tables(os.path.join(content, "reading.tbl"))
    page_b = layout_writes(r_layouts["reference_frame"], r_texts) + typed_writes(r_texts["younger_title"])
    page_b += sum(typed_writes(n) for n in r_placed["younger_lines"])
    page_b += typed_writes(r_texts["reference_prompt"])
    return {"menu": layout_writes(m_layouts["main_menu_layout"], m_texts), "page_b": page_b}
