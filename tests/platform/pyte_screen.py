# Plays the renderer's output on a real terminal emulator (pyte) and checks
# that every cell shows the character and colours of the door's screen
# memory. Arguments: output stream, 4000-byte screen memory, cursor column
# and row (1-based). Prints OK or the differences.
import sys

import pyte

PC_COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(b):
    if b < 32:
        return LOW_GLYPHS[b]
    if b == 127:
        return "⌂"
    return bytes([b]).decode("cp437")


class BlinkScreen(pyte.Screen):
    """pyte keeps no blink attribute, so note it per drawn cell."""

    def __init__(self, cols, rows):
        super().__init__(cols, rows)
        self.blink = False
        self.blinks = {}

    def select_graphic_rendition(self, *attrs):
        for a in attrs or (0,):
            if a in (0, 25):
                self.blink = False
            elif a == 5:
                self.blink = True
        super().select_graphic_rendition(*attrs)

    def draw(self, data):
        for i in range(len(data)):
            self.blinks[(self.cursor.y, self.cursor.x + i)] = self.blink
        super().draw(data)


def main():
    stream = open(sys.argv[1], "rb").read()
    mem = open(sys.argv[2], "rb").read()
    cur_x, cur_y = int(sys.argv[3]), int(sys.argv[4])
    screen = BlinkScreen(80, 25)
    pyte.ByteStream(screen).feed(stream)
    problems = []
    for y in range(25):
        for x in range(80):
            ch, attr = mem[(y * 80 + x) * 2], mem[(y * 80 + x) * 2 + 1]
            cell = screen.buffer[y][x]
            want = (glyph(ch), PC_COLOURS[attr & 7], bool(attr & 8), PC_COLOURS[(attr >> 4) & 7], bool(attr & 0x80))
            got = (cell.data, cell.fg, cell.bold, cell.bg, screen.blinks.get((y, x), False))
            if want != got:
                problems.append(f"row {y + 1} col {x + 1}: want {want!r} got {got!r}")
    if (screen.cursor.x + 1, screen.cursor.y + 1) != (cur_x, cur_y):
        problems.append(f"cursor at {screen.cursor.x + 1},{screen.cursor.y + 1}, want {cur_x},{cur_y}")
    if screen.cursor.hidden:
        problems.append("cursor left hidden")
    print("OK" if not problems else f"{len(problems)} differences\n" + "\n".join(problems[:20]))


main()
