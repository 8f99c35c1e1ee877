#!/usr/bin/python3
"""Oracles for the terminal tests.

  emulate.py pyte FILE   render the bytes a caller received with pyte
  emulate.py tmux FILE   render them in a real tmux pane (honours ESC[s/u)
  emulate.py png FILE    the colours seen in each 8x16 cell of a reference PNG

pyte and tmux print 25 rows of 80 cells, each cell "CC/AA": the CP437 byte of
the character and the PC attribute (blink left out for pyte, which has none).
png prints 25 rows of 80 cells, each the VGA colour numbers seen, joined by
"+". Exit code 3 means the oracle is not available here.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

COLS, ROWS = 80, 25

# CP437 with the glyphs a PC shows for the control bytes.
LOW = ("\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")
HIGH = bytes(range(128, 256)).decode("cp437")
GLYPHS = LOW + "".join(chr(c) for c in range(32, 127)) + "⌂" + HIGH
TO_CP437 = {ch: i for i, ch in enumerate(GLYPHS)}
TO_CP437[" "] = 32
# Bytes a terminal treats as controls; every other byte is a glyph on a PC.
CONTROLS = {7, 8, 10, 13, 27}

ANSI_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def decode(data):
    return "".join(chr(b) if b in CONTROLS else GLYPHS[b] for b in data)


def pc_colour(name, default):
    if name == "default":
        return default, False
    bright = name.startswith("bright")
    base = name[6:] if bright else name
    if base in ANSI_NAMES:
        return ANSI_TO_PC[ANSI_NAMES.index(base)], bright
    return default, False


def cell_of(char):
    fg, fg_bright = pc_colour(char.fg, 7)
    bg, _ = pc_colour(char.bg, 0)
    if char.reverse:
        fg, bg = bg, fg & 7
    if char.bold or fg_bright:
        fg |= 8
    data = char.data or " "
    return TO_CP437.get(data, 63), fg | (bg << 4)


def pyte_screen():
    import pyte

    class PCScreen(pyte.Screen):
        # A PC wraps as soon as a character lands in column 80; xterm-like
        # terminals wait for the next character.
        def draw(self, data):
            for ch in data:
                super().draw(ch)
                if self.cursor.x >= self.columns:
                    self.carriage_return()
                    self.index()

        # "ESC[2;0 D" selects a font on the terminals that made such art (an
        # intermediate byte before the final); pyte would take it for a
        # cursor move with two counts. It does nothing, as on those terminals.
        def cursor_back(self, count=None, *rest):
            if not rest:
                super().cursor_back(count)

    return PCScreen(COLS, ROWS)


def dump(screen):
    for y in range(ROWS):
        row = screen.buffer[y]
        print(" ".join("%02X/%02X" % cell_of(row[x]) for x in range(COLS)))


def run_pyte(path):
    try:
        import pyte
    except ImportError:
        sys.exit(3)
    screen = pyte_screen()
    stream = pyte.Stream(screen)
    with open(path, "rb") as f:
        data = f.read()
    # pyte has no device control strings (ESC P ... ESC \); the terminals
    # that get them take them whole, so they are taken out here.
    data = re.sub(rb"\x1bP.*?(\x1b\\|\x18|\x1a|$)", b"", data, flags=re.S)
    stream.feed(decode(data))
    dump(screen)


def run_tmux(path):
    try:
        import pyte
    except ImportError:
        sys.exit(3)
    if subprocess.call(["sh", "-c", "command -v tmux"], stdout=subprocess.DEVNULL) != 0:
        sys.exit(3)
    with open(path, "rb") as f:
        text = decode(f.read())
    tmp = tempfile.mkdtemp(prefix="velk_tmux")
    utf8 = os.path.join(tmp, "screen.txt")
    with open(utf8, "w", encoding="utf-8") as f:
        f.write(text)
    sock = os.path.join(tmp, "sock")
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color")
    tmux = ["tmux", "-u", "-S", sock, "-f", "/dev/null"]
    try:
        # The pane shows the bytes raw: no line discipline turning LF into CR LF.
        cmd = "stty raw -echo -onlcr; printf '\\033[H\\033[2J'; cat '%s'; touch '%s.done'; sleep 60" % (utf8, utf8)
        subprocess.check_call(tmux + ["new-session", "-d", "-x", str(COLS), "-y", str(ROWS), cmd], env=env)
        for _ in range(200):
            if os.path.exists(utf8 + ".done"):
                break
            time.sleep(0.05)
        # The pane may still be taking in the last bytes: read it until two
        # captures in a row agree.
        capture = tmux + ["capture-pane", "-p", "-e", "-N", "-t", "0"]
        out = subprocess.check_output(capture, env=env)
        for _ in range(50):
            time.sleep(0.1)
            again = subprocess.check_output(capture, env=env)
            if again == out:
                break
            out = again
    finally:
        subprocess.call(tmux + ["kill-server"], env=env, stderr=subprocess.DEVNULL)
        shutil.rmtree(tmp, ignore_errors=True)
    # The capture is plain lines with SGR sequences: pyte reads them exactly.
    screen = pyte.Screen(COLS, ROWS)
    stream = pyte.Stream(screen)
    lines = out.decode("utf-8").split("\n")[:ROWS]
    for y, line in enumerate(lines):
        # tmux only sends what changes from the line before.
        stream.feed("\x1b[%dH" % (y + 1) + line)
    dump(screen)


VGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
       (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
       (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def nearest(rgb):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(VGA[i], rgb)))


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert depth == 8 and interlace == 0, "only 8-bit, non-interlaced PNGs"
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        ftype = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if ftype == 1:
                line[x] = (line[x] + a) & 255
            elif ftype == 2:
                line[x] = (line[x] + b) & 255
            elif ftype == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        rows.append(line)
        prev = line

    def pixel(x, y):
        px = rows[y][x * channels:(x + 1) * channels]
        if ctype == 3:
            return palette[px[0]]
        if ctype in (0, 4):
            return (px[0],) * 3
        return tuple(px[:3])

    return width, height, pixel


def run_png(path):
    width, height, pixel = read_png(path)
    cw, ch = width // COLS, height // ROWS
    for row in range(ROWS):
        cells = []
        for col in range(COLS):
            seen = set()
            for y in range(row * ch, (row + 1) * ch):
                for x in range(col * cw, (col + 1) * cw):
                    seen.add(nearest(pixel(x, y)))
            cells.append("+".join(str(c) for c in sorted(seen)))
        print(" ".join(cells))


if __name__ == "__main__":
    mode, path = sys.argv[1], sys.argv[2]
    {"pyte": run_pyte, "tmux": run_tmux, "png": run_png}[mode](path)
