#!/usr/bin/python3
"""Terminals for the tests: the bytes the door sent, as a real terminal
emulator (pyte, or a tmux pane) shows them.

  pyte_screen.py compare CALLER_BYTES TMUX_SOCKET ROWS [ansi|avatar|ansi-utf8]
      renders the bytes the caller received (telnet commands already taken
      out) as an ANSI or an AVATAR/0 terminal in code page 437, or as an
      ANSI terminal in UTF-8 (ansi-utf8), reads the sysop's tmux pane
      back, and compares rows 1 to ROWS cell by cell: character, foreground
      with intensity, background, blink, and the cursor. Prints OK or the
      differences.
  pyte_screen.py memory STREAM CELLS COLUMN ROW
      plays the sysop-terminal renderer's output (UTF-8) and compares every
      cell with the 4000 bytes of screen memory in CELLS, and the cursor
      (1-based) with COLUMN, ROW. Prints OK or the differences.
  pyte_screen.py pane TMUX_SOCKET
      the tmux pane "velk" of that server as it shows now, and a last line
      "cursor X Y" (0-based)
  pyte_screen.py pyte FILE      the caller's screen after the bytes in FILE
  pyte_screen.py tmux FILE      the same in a real tmux pane (honours ESC[s/u)
  pyte_screen.py cuts FILE CUTS ansi|avatar
      the caller's screen after each prefix of FILE whose length is listed
      in the file CUTS, as an ANSI or an AVATAR/0+ terminal
  pyte_screen.py png FILE       the colours seen in each 8x16 cell of a PNG

pane, pyte, tmux and cuts print screens of 25 rows of 80 cells, each cell "CC/AA":
the CP437 byte of the character and the PC attribute (blink left out, as not
every emulator keeps it). png prints 25 rows of 80 cells, each the VGA colour
numbers seen, joined by "+". Exit code 3: the emulator is not available here.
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

try:
    import pyte
except ImportError:
    pyte = None

COLS, ROWS = 80, 25

# Code page 437 with the glyphs a PC shows for control bytes; the controls a
# terminal acts on stay controls.
LOW = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
GLYPHS = LOW + "".join(chr(c) for c in range(32, 127)) + "⌂" + bytes(range(128, 256)).decode("cp437")
TO_CP437 = {ch: i for i, ch in enumerate(GLYPHS)}
TO_CP437[" "] = 32
CONTROLS = {7, 8, 10, 13, 27}

ANSI_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]   # the same table maps both ways


def decode(data):
    return "".join(chr(b) if b in CONTROLS else GLYPHS[b] for b in data)


def need_pyte():
    if pyte is None:
        sys.exit(3)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# Without pyte only the png mode can run; the class still has to be defined.
class Screen(pyte.Screen if pyte else object):
    """A terminal that keeps blink and brightness per cell (pyte has no
    blink, and leaves bold on after a bright colour) and, with pc_wrap, wraps
    as soon as a character lands in column 80, as a PC does; xterm-like
    terminals wait for the next character."""

    def __init__(self, pc_wrap):
        super().__init__(COLS, ROWS)
        self.pc_wrap = pc_wrap
        self.blinking = False
        self.blink = {}
        self.bright = False
        self.brights = {}

    def select_graphic_rendition(self, *attrs, **kwargs):
        # pyte takes the bright colours 90-97 for bold, which then stays on
        # for the next colour: they are read as colour and brightness here.
        plain = []
        for a in attrs or (0,):
            if a in (0, 25):
                self.blinking = False
            elif a in (5, 6):
                self.blinking = True
            if a == 0 or 30 <= a <= 39:
                self.bright = False
            if 90 <= a <= 97:
                self.bright = True
                a -= 60
            plain.append(a)
        super().select_graphic_rendition(*plain)

    def draw(self, data):
        for ch in data:
            super().draw(ch)
            at = (self.cursor.y, max(self.cursor.x - 1, 0))
            self.blink[at] = self.blinking
            self.brights[at] = self.bright
            if self.pc_wrap and self.cursor.x >= self.columns:
                self.carriage_return()
                self.index()

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how in (2, 3):
            self.blink.clear()
            self.brights.clear()

    # "ESC[2;0 D" selects a font on the terminals that made such art (an
    # intermediate byte before the final); pyte would take it for a cursor
    # move with two counts. It does nothing, as on those terminals.
    def cursor_back(self, count=None, *rest):
        if not rest:
            super().cursor_back(count)


def pc_colour(name, default):
    bright = name.startswith("bright")
    base = name[6:] if bright else name
    if base in ANSI_NAMES:
        return ANSI_TO_PC[ANSI_NAMES.index(base)], bright
    return default, False


def pc_cell(screen, y, x, fg_default=7, bg_default=0):
    """The cell as a PC keeps it: (character, foreground with intensity,
    background, blink); a colour pyte leaves at the terminal's default is
    given the default passed."""
    c = screen.buffer[y][x]
    # A plain pyte screen keeps neither brightness nor blink of its own.
    brights, blink = getattr(screen, "brights", {}), getattr(screen, "blink", {})
    fg, bright = pc_colour(c.fg, fg_default)
    bg, _ = pc_colour(c.bg, bg_default)
    if c.reverse:
        fg, bg = bg, None if fg is None else fg & 7
    if fg is not None and (c.bold or bright or brights.get((y, x), False)):
        fg |= 8
    return c.data or " ", fg, bg, blink.get((y, x), False)


def dump(screen):
    for y in range(ROWS):
        cells = (pc_cell(screen, y, x) for x in range(COLS))
        print(" ".join("%02X/%02X" % (TO_CP437.get(ch, 63), fg | bg << 4) for ch, fg, bg, _ in cells))


# AVATAR: ^L clears the screen in colour 3, ^Y c n repeats c n times, and ^V
# starts a command of a known length by its second byte; everything else is
# drawn as on an ANSI terminal. AVATAR/0 knows commands 1 to 8 (attribute,
# blink, up, down, left, right, clear to end of line, goto row col), AVATAR/0+
# adds insert mode, scrolling an area and deleting a character.
AVATAR0 = {1: 3, 2: 2, 3: 2, 4: 2, 5: 2, 6: 2, 7: 2, 8: 4}
AVATAR0_PLUS = {**AVATAR0, 9: 2, 10: 7, 11: 7, 12: 5, 13: 6, 14: 2}


class Avatar:
    """Feeds bytes to an ANSI screen as an AVATAR terminal runs them; a
    command may be split across feeds. With strict, a ^V command the
    terminal does not know stops the run; otherwise it is drawn as text."""

    def __init__(self, screen, stream, text, lengths, strict):
        self.screen, self.stream, self.text = screen, stream, text
        self.lengths, self.strict = lengths, strict
        self.pending = b""
        self.current = 7

    def attribute(self, a):
        sgr = [0, 30 + ANSI_TO_PC[a & 7], 40 + ANSI_TO_PC[(a >> 4) & 7]]
        if a & 8:
            sgr.append(1)
        if a & 0x80:
            sgr.append(5)
        self.screen.select_graphic_rendition(*sgr)

    def run(self, seq):
        s = self.screen
        # Insert mode lasts until the next command.
        s.reset_mode(4)
        if seq[0] == 12:
            self.current = 3
            self.attribute(3)
            s.erase_in_display(2)
            s.cursor_position(1, 1)
            return
        if seq[0] == 25:
            # The repeated byte is a character, even a control one.
            s.draw(self.text(bytes([seq[1]])) * seq[2])
            return
        op = seq[1]
        if op == 1:
            self.current = seq[2] & 0x7F
            self.attribute(self.current)
        elif op == 2:
            self.current |= 0x80
            self.attribute(self.current)
        elif op == 8:
            s.cursor_position(seq[2], seq[3])
        elif op == 9:
            s.set_mode(4)
        elif op in (10, 11):
            n, top, bottom = seq[2], seq[3], seq[5]
            s.save_cursor()
            s.set_margins(top, bottom)
            for _ in range(n):
                if op == 10:
                    s.cursor_position(bottom, 1)
                    s.index()
                else:
                    s.cursor_position(top, 1)
                    s.reverse_index()
            s.set_margins()
            s.restore_cursor()
        elif op in (3, 4, 5, 6):
            {3: s.cursor_up, 4: s.cursor_down, 5: s.cursor_back, 6: s.cursor_forward}[op](1)
        elif op == 7:
            s.erase_in_line(0)
        elif op == 14:
            s.delete_characters(1)

    def feed(self, data):
        for b in data:
            if self.pending:
                self.pending += bytes([b])
                if self.pending[0] == 25:
                    done = len(self.pending) == 3
                elif len(self.pending) == 2 and self.pending[1] not in self.lengths:
                    if self.strict:
                        raise SystemExit("AVATAR command this terminal does not know: %r" % self.pending)
                    self.stream.feed(self.text(self.pending))
                    self.pending = b""
                    continue
                else:
                    done = len(self.pending) == self.lengths[self.pending[1]]
                if done:
                    self.run(self.pending)
                    self.pending = b""
            elif b == 12:
                self.run(bytes([12]))
            elif b in (22, 25):
                self.pending = bytes([b])
            else:
                self.stream.feed(self.text(bytes([b])))


def screen_from_capture(out):
    """The screen a tmux capture-pane -p -e shows: plain lines with SGR
    sequences, each placed on its own row; the colours carry on from the
    line before, as tmux writes only what changes."""
    screen = Screen(pc_wrap=False)
    stream = pyte.Stream(screen)
    for y, line in enumerate(out.split("\n")[:ROWS]):
        stream.feed("\x1b[%dH" % (y + 1) + line)
    return screen


def run_compare(caller_path, sock, rows, kind="ansi"):
    need_pyte()
    caller = Screen(pc_wrap=True)
    stream = pyte.Stream(caller)
    data = read(caller_path)
    if kind == "avatar":
        Avatar(caller, stream, decode, AVATAR0, strict=True).feed(data)
    elif kind == "ansi-utf8":
        stream.feed(data.decode("utf-8", "replace"))
    else:
        stream.feed(decode(data))

    def tmux(*args):
        return subprocess.check_output(["tmux", "-L", sock, "-u"] + list(args),
                                       env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})

    try:
        sysop = screen_from_capture(tmux("capture-pane", "-p", "-e", "-N", "-t", "velk").decode("utf-8", "replace"))
        x, y = tmux("display-message", "-p", "-t", "velk", "#{cursor_x} #{cursor_y}").split()
    except (OSError, subprocess.CalledProcessError):
        sys.exit(3)
    sysop_cursor = (int(x), int(y))
    rows = int(rows)

    def cells(screen):
        out = []
        for y in range(rows):
            line = []
            for x in range(COLS):
                ch, fg, bg, blink = pc_cell(screen, y, x)
                # A blank's foreground cannot be seen: only its background counts.
                line.append((ch, None if ch == " " else fg, bg, blink and ch != " "))
            out.append(line)
        return out

    want, got = cells(caller), cells(sysop)
    problems = []
    for y in range(rows):
        for x in range(COLS):
            if want[y][x] != got[y][x]:
                problems.append("row %d col %d: caller %r sysop %r" % (y + 1, x + 1, want[y][x], got[y][x]))
    caller_cursor = (caller.cursor.x, caller.cursor.y)
    if caller_cursor[1] < rows and caller_cursor != sysop_cursor:
        problems.append("cursor: caller %d,%d sysop %d,%d" % (caller_cursor + sysop_cursor))
    if problems:
        print("%d differences" % len(problems))
        print("\n".join(problems[:25]))
        print("caller's screen:")
        print("\n".join("".join(c[0] for c in row) for row in want))
        print("sysop's screen:")
        print("\n".join("".join(c[0] for c in row) for row in got))
    else:
        print("OK")


def run_pane(sock):
    need_pyte()

    def tmux(*args):
        return subprocess.check_output(["tmux", "-L", sock, "-u"] + list(args),
                                       env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})

    try:
        shown = tmux("capture-pane", "-p", "-e", "-N", "-t", "velk").decode("utf-8", "replace")
        cursor = tmux("display-message", "-p", "-t", "velk", "#{cursor_x} #{cursor_y}").decode().split()
    except (OSError, subprocess.CalledProcessError):
        sys.exit(3)
    dump(screen_from_capture(shown))
    print("cursor %s %s" % tuple(cursor))


def run_memory(stream_path, cells_path, cur_x, cur_y):
    need_pyte()
    mem = read(cells_path)
    screen = Screen(pc_wrap=False)
    pyte.ByteStream(screen).feed(read(stream_path))
    problems = []
    for y in range(ROWS):
        for x in range(COLS):
            ch, attr = mem[(y * COLS + x) * 2], mem[(y * COLS + x) * 2 + 1]
            want = (" " if ch == 0 else GLYPHS[ch], attr & 0x0F, (attr >> 4) & 7, bool(attr & 0x80))
            # The terminal's own default colours are not the door's: they must
            # have been set.
            got = pc_cell(screen, y, x, None, None)
            if want != got:
                problems.append(f"row {y + 1} col {x + 1}: want {want!r} got {got!r}")
    if (screen.cursor.x + 1, screen.cursor.y + 1) != (int(cur_x), int(cur_y)):
        problems.append(f"cursor at {screen.cursor.x + 1},{screen.cursor.y + 1}, want {cur_x},{cur_y}")
    if screen.cursor.hidden:
        problems.append("cursor left hidden")
    print("OK" if not problems else f"{len(problems)} differences\n" + "\n".join(problems[:20]))


def run_pyte(path):
    need_pyte()
    screen = Screen(pc_wrap=True)
    # pyte has no device control strings (ESC P ... ESC \); the terminals
    # that get them take them whole, so they are taken out here.
    data = re.sub(rb"\x1bP.*?(\x1b\\|\x18|\x1a|$)", b"", read(path), flags=re.S)
    pyte.Stream(screen).feed(decode(data))
    dump(screen)


def run_cuts(path, cuts_path, kind):
    need_pyte()
    data = read(path)
    cuts = [int(c) for c in read(cuts_path).split()]
    # The chat tests' caller is pyte as it comes, not the PC terminal above.
    screen = pyte.Screen(COLS, ROWS)
    stream = pyte.Stream(screen)

    def text(b):
        return b.decode("cp437")

    if kind == "avatar":
        feed = Avatar(screen, stream, text, AVATAR0_PLUS, strict=False).feed
    else:
        def feed(chunk):
            stream.feed(text(chunk))
    done = 0
    for cut in cuts:
        feed(data[done:cut])
        done = cut
        dump(screen)


def run_tmux(path):
    need_pyte()
    if shutil.which("tmux") is None:
        sys.exit(3)
    text = decode(read(path))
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
    dump(screen_from_capture(out.decode("utf-8")))


VGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
       (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
       (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def nearest(rgb):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(VGA[i], rgb)))


def read_png(path):
    data = read(path)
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


MODES = {"compare": run_compare, "memory": run_memory, "pane": run_pane, "pyte": run_pyte, "cuts": run_cuts,
         "tmux": run_tmux, "png": run_png}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in MODES:
        sys.exit(2)
    MODES[sys.argv[1]](*sys.argv[2:])
