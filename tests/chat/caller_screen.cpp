#include "caller_screen.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/screen.h"

namespace chat_test {

namespace {

constexpr const char* python = "/usr/bin/python3";

// Reads the byte file and the cut list; prints each screen as 25 lines of
// 80 cells, every cell four hex digits: the CP437 character, the PC
// attribute.
constexpr const char* renderer = R"PY(
import sys, pyte
data = open(sys.argv[1], 'rb').read()
cuts = [int(c) for c in open(sys.argv[2]).read().split()]
avatar = sys.argv[3] == 'avatar'
screen = pyte.Screen(80, 25)
stream = pyte.Stream(screen)
ansi = {'black': 0, 'red': 1, 'green': 2, 'brown': 3, 'blue': 4,
        'magenta': 5, 'cyan': 6, 'white': 7}
pc = [0, 4, 2, 6, 1, 5, 3, 7]   # the same table maps both ways

def attribute(a):
    sgr = [0]
    if a & 8: sgr.append(1)
    if a & 128: sgr.append(5)
    sgr += [30 + pc[a & 7], 40 + pc[(a >> 4) & 7]]
    screen.select_graphic_rendition(*sgr)

# AVATAR/0 as the caller's terminal runs it; other bytes go to the ANSI
# emulator. Lengths of the ^V commands by their second byte.
lengths = {1: 3, 2: 2, 3: 2, 4: 2, 5: 2, 6: 2, 7: 2, 8: 4, 9: 2, 10: 7, 11: 7,
           12: 5, 13: 6, 14: 2}
pending = b''
current = 7

def run(seq):
    global current
    screen.reset_mode(4)
    if seq[0] == 12:
        current = 3
        attribute(3)
        screen.erase_in_display(2)
        screen.cursor_position(1, 1)
        return
    if seq[0] == 25:
        screen.draw(chr(seq[1]).encode('latin1').decode('cp437') * seq[2])
        return
    op = seq[1]
    if op == 1:
        current = seq[2] & 0x7F
        attribute(current)
    elif op == 2:
        current |= 0x80
        attribute(current)
    elif op == 3: screen.cursor_up(1)
    elif op == 4: screen.cursor_down(1)
    elif op == 5: screen.cursor_back(1)
    elif op == 6: screen.cursor_forward(1)
    elif op == 7: screen.erase_in_line(0)
    elif op == 8: screen.cursor_position(seq[2], seq[3])
    elif op == 9: screen.set_mode(4)
    elif op == 10 or op == 11:
        n, top, bottom = seq[2], seq[3], seq[5]
        screen.save_cursor()
        screen.set_margins(top, bottom)
        for _ in range(n):
            if op == 10:
                screen.cursor_position(bottom, 1)
                screen.index()
            else:
                screen.cursor_position(top, 1)
                screen.reverse_index()
        screen.set_margins()
        screen.restore_cursor()
    elif op == 14: screen.delete_characters(1)

def feed(chunk):
    global pending
    if not avatar:
        stream.feed(chunk.decode('cp437'))
        return
    for b in chunk:
        if pending:
            pending += bytes([b])
            if pending[0] == 25:
                done = len(pending) == 3
            elif len(pending) == 2 and pending[1] not in lengths:
                stream.feed(pending.decode('cp437'))
                pending = b''
                continue
            else:
                done = len(pending) == lengths[pending[1]]
            if done:
                run(pending)
                pending = b''
        elif b == 12:
            run(bytes([12]))
        elif b in (22, 25):
            pending = bytes([b])
        else:
            stream.feed(bytes([b]).decode('cp437'))

done = 0
out = []
for cut in cuts:
    feed(data[done:cut])
    done = cut
    for y in range(25):
        row = screen.buffer[y]
        line = []
        for x in range(80):
            c = row[x]
            try:
                ch = c.data.encode('cp437')[0] if c.data else 32
            except UnicodeEncodeError:
                ch = 63
            fg = pc[ansi.get(c.fg, 7)]
            bg = pc[ansi.get(c.bg, 0)]
            if c.reverse:
                fg, bg = bg, fg
            attr = fg | (8 if c.bold else 0) | (bg << 4)
            line.append('%02x%02x' % (ch, attr))
        out.append(''.join(line))
sys.stdout.write('\n'.join(out) + '\n')
)PY";

std::string temp_file(const std::string& content) {
    char name[] = "/tmp/velk_pyte_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return {};
    close(fd);
    std::ofstream(name, std::ios::binary) << content;
    return name;
}

}  // namespace

bool pyte_available() {
    if (access(python, X_OK) != 0) return false;
    return std::system("/usr/bin/python3 -c 'import pyte' >/dev/null 2>&1") == 0;
}

std::optional<std::vector<screen>> render(const std::string& bytes, const std::vector<size_t>& cuts,
                                          bool avatar) {
    std::ostringstream cut_text;
    for (size_t c : cuts) cut_text << c << "\n";
    std::string script = temp_file(renderer), data = temp_file(bytes),
                cut_file = temp_file(cut_text.str());
    std::optional<std::vector<screen>> result;
    std::string cmd = std::string(python) + " " + script + " " + data + " " + cut_file +
                      (avatar ? " avatar" : " ansi");
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::vector<screen> screens(cuts.size());
        char line[80 * 4 + 8];
        size_t n = 0;
        while (n < cuts.size() * 25 && std::fgets(line, sizeof line, p)) {
            screen& s = screens[n / 25];
            for (int x = 0; x < 80; ++x) {
                unsigned ch = 0, attr = 0;
                std::sscanf(line + x * 4, "%2x%2x", &ch, &attr);
                s[n % 25][x] = {static_cast<uint8_t>(ch), static_cast<uint8_t>(attr)};
            }
            ++n;
        }
        if (pclose(p) == 0 && n == cuts.size() * 25) result = std::move(screens);
    }
    for (const std::string& f : {script, data, cut_file}) std::remove(f.c_str());
    return result;
}

screen local_screen() {
    screen s;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) s[y][x] = {platform::cell_char(x, y), platform::cell_attr(x, y)};
    return s;
}

std::string difference(const screen& caller, const screen& local) {
    auto blank = [](uint8_t ch) { return ch == ' ' || ch == 0; };
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 80; ++x) {
            cell c = caller[y][x], l = local[y][x];
            bool same = blank(c.ch) && blank(l.ch) ? (c.attr & 0x70) == (l.attr & 0x70)
                                                   : c.ch == l.ch && (c.attr & 0x7F) == (l.attr & 0x7F);
            if (!same) {
                std::ostringstream o;
                o << "row " << y + 1 << " column " << x + 1 << ": caller '" << char(c.ch) << "' attr "
                  << int(c.attr) << ", local '" << char(l.ch) << "' attr " << int(l.attr);
                return o.str();
            }
        }
    return {};
}

}  // namespace chat_test
