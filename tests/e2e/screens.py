#!/usr/bin/python3
"""The two screens of a call, as their terminals show them.

  screens.py compare CALLER_BYTES TMUX_SOCKET ROWS [avatar]

renders the bytes the caller received (code page 437, telnet commands already
taken out) on pyte, as an ANSI terminal or an AVATAR/0 one, reads the sysop's tmux pane (capture-pane -p -e) back
through pyte too, and compares rows 1 to ROWS cell by cell: the character,
foreground with intensity, background and blink, and the cursor. Prints OK or
the differences. Exit code 3 when pyte or tmux is not available here.
"""
import subprocess
import sys

try:
    import pyte
except ImportError:
    sys.exit(3)

COLS, ROWS = 80, 25

# Code page 437 with the glyphs a PC shows for control bytes; the controls a
# terminal acts on stay controls.
LOW = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
GLYPHS = LOW + "".join(chr(c) for c in range(32, 127)) + "⌂" + bytes(range(128, 256)).decode("cp437")
CONTROLS = {7, 8, 10, 13, 27}
ANSI_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def decode(data):
    return "".join(chr(b) if b in CONTROLS else GLYPHS[b] for b in data)


class Screen(pyte.Screen):
    """A terminal that keeps blink per cell (pyte has none) and, with
    pc_wrap, wraps as soon as a character lands in column 80, as a PC does."""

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


def colour(name, default):
    if name == "default":
        return default, False
    bright = name.startswith("bright")
    base = name[6:] if bright else name
    if base in ANSI_NAMES:
        return ANSI_TO_PC[ANSI_NAMES.index(base)], bright
    return default, False


def cells(screen, rows):
    out = []
    for y in range(rows):
        line = []
        for x in range(COLS):
            c = screen.buffer[y][x]
            fg, bright = colour(c.fg, 7)
            bg, _ = colour(c.bg, 0)
            if c.reverse:
                fg, bg = bg, fg & 7
            if c.bold or bright or screen.brights.get((y, x), False):
                fg |= 8
            data = c.data or " "
            # A blank's foreground cannot be seen: only its background counts.
            if data == " ":
                fg = None
            line.append((data, fg, bg, screen.blink.get((y, x), False) and data != " "))
        out.append(line)
    return out


# AVATAR/0: ^L clears the screen in colour 3, ^Y c n repeats c n times, and
# ^V with a command byte and its arguments; everything else is drawn as on an
# ANSI terminal. Arguments by command: attribute, blink, up, down, left,
# right, clear to end of line, goto row col.
AVATAR_ARGS = {1: 1, 2: 0, 3: 0, 4: 0, 5: 0, 6: 0, 7: 0, 8: 2}


def pc_attribute(screen, attr):
    sgr = [0, 30 + ANSI_TO_PC[attr & 7], 40 + ANSI_TO_PC[(attr >> 4) & 7]]
    if attr & 8:
        sgr.append(1)
    if attr & 0x80:
        sgr.append(5)
    screen.select_graphic_rendition(*sgr)


def feed_avatar(screen, stream, data):
    attr, i = 7, 0
    while i < len(data):
        b = data[i]
        if b == 12:
            attr = 3
            pc_attribute(screen, attr)
            screen.erase_in_display(2)
            screen.cursor_position(1, 1)
            i += 1
        elif b == 25 and i + 2 < len(data):
            stream.feed(decode(bytes([data[i + 1]]) * data[i + 2]))
            i += 3
        elif b == 22 and i + 1 < len(data) and data[i + 1] in AVATAR_ARGS:
            op, args = data[i + 1], data[i + 2:i + 2 + AVATAR_ARGS[data[i + 1]]]
            i += 2 + AVATAR_ARGS[op]
            if op == 1:
                attr = args[0] & 0x7F
                pc_attribute(screen, attr)
            elif op == 2:
                attr |= 0x80
                pc_attribute(screen, attr)
            elif op == 8:
                screen.cursor_position(args[0], args[1])
            else:
                {3: screen.cursor_up, 4: screen.cursor_down, 5: screen.cursor_back,
                 6: screen.cursor_forward, 7: lambda: screen.erase_in_line(0)}[op]()
        elif b == 22:
            raise SystemExit("AVATAR command this terminal does not know: %r" % data[i:i + 8])
        else:
            stream.feed(decode(bytes([b])))
            i += 1


def caller_screen(path, avatar):
    screen = Screen(pc_wrap=True)
    stream = pyte.Stream(screen)
    with open(path, "rb") as f:
        data = f.read()
    if avatar:
        feed_avatar(screen, stream, data)
    else:
        stream.feed(decode(data))
    return screen


def tmux(sock, *args):
    return subprocess.check_output(["tmux", "-L", sock, "-u"] + list(args), env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})


def sysop_screen(sock):
    out = tmux(sock, "capture-pane", "-p", "-e", "-N", "-t", "velk").decode("utf-8", "replace")
    screen = Screen(pc_wrap=False)
    stream = pyte.Stream(screen)
    # Each line is placed on its own row; the colours carry on from the line
    # before, as tmux writes only what changes.
    for y, line in enumerate(out.split("\n")[:ROWS]):
        stream.feed("\x1b[%dH" % (y + 1) + line)
    x, y = tmux(sock, "display-message", "-p", "-t", "velk", "#{cursor_x} #{cursor_y}").split()
    return screen, (int(x), int(y))


def main():
    if sys.argv[1] != "compare":
        sys.exit(2)
    caller = caller_screen(sys.argv[2], len(sys.argv) > 5 and sys.argv[5] == "avatar")
    try:
        sysop, sysop_cursor = sysop_screen(sys.argv[3])
    except (OSError, subprocess.CalledProcessError):
        sys.exit(3)
    rows = int(sys.argv[4])
    want, got = cells(caller, rows), cells(sysop, rows)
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


main()
