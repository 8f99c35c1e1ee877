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
screen = pyte.Screen(80, 25)
stream = pyte.Stream(screen)
ansi = {'black': 0, 'red': 1, 'green': 2, 'brown': 3, 'blue': 4,
        'magenta': 5, 'cyan': 6, 'white': 7}
pc = [0, 4, 2, 6, 1, 5, 3, 7]
done = 0
out = []
for cut in cuts:
    stream.feed(data[done:cut].decode('cp437'))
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

std::optional<std::vector<screen>> render_ansi(const std::string& bytes,
                                               const std::vector<size_t>& cuts) {
    std::ostringstream cut_text;
    for (size_t c : cuts) cut_text << c << "\n";
    std::string script = temp_file(renderer), data = temp_file(bytes),
                cut_file = temp_file(cut_text.str());
    std::optional<std::vector<screen>> result;
    std::string cmd = std::string(python) + " " + script + " " + data + " " + cut_file;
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
