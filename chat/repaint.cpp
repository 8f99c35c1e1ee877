// Repainting the caller's screen after a chat: the local screen memory is
// sent again as display codes, packed into runs so a slow line is not kept
// busy with blanks.
#include <string>

#include "chat/chat.h"
#include "chat/chat_io.h"
#include "common/text.h"
#include "pc/screen.h"
#include "term/screen_ops.h"

namespace velk::chat {

namespace {

// Rows 1 to 23 without the last cell of row 23, so the caller's screen
// never scrolls.
constexpr int repaint_cells = 1839;
constexpr int longest_run = 253;
constexpr size_t flush_above = 200;

struct cell {
    uint8_t ch, attr;
    bool operator==(const cell&) const = default;
};

// Bytes the door output would act on instead of showing (such a cell can
// only have come from an AVATAR area fill or repeat), and the NUL and DEL
// that the caller's terminal drops, which would shift the rest of its row:
// all are sent as a blank.
bool acted_on(uint8_t c) {
    switch (c) {
        case 0: case 127:
        case 1: case 6: case 7: case 8: case 10: case 11: case 12: case 13:
        case 22: case 23: case 25: case 26: case 27:
            return true;
        default:
            return false;
    }
}

cell screen_cell(int i) {
    cell c{platform::cell_char(i % 80, i / 80), platform::cell_attr(i % 80, i / 80)};
    if (acted_on(c.ch)) c.ch = ' ';
    return c;
}

// One character as text of the door output: a backquote is doubled, since
// a lone one would start a display code.
std::string shown(uint8_t ch, int n) {
    std::string one = ch == '`' ? "``" : std::string(1, static_cast<char>(ch));
    std::string s;
    for (int k = 0; k < n; ++k) s += one;
    return s;
}

std::string num(int n) { return common::int_to_text(n); }

}  // namespace

void repaint_caller_screen() {
    int x = platform::crt_where_x();
    int y = platform::crt_where_y();
    uint8_t attr = term::screen().caller_attr;
    cell cells[repaint_cells];
    for (int i = 0; i < repaint_cells; ++i) cells[i] = screen_cell(i);

    term::term_clear_screen();
    put("`a7:");
    uint8_t tracked = 7;
    std::string out;

    for (int start = 0; start < repaint_cells;) {
        const cell c = cells[start];
        int end = start;  // last cell of the run
        while (end + 1 < repaint_cells && cells[end + 1] == c && end - start + 1 < longest_run &&
               end % 80 != 79)
            ++end;
        int n = end - start + 1;

        if (c.attr != tracked) {
            out += "`a" + num(c.attr) + ":";
            tracked = c.attr;
        }
        if (n == 1)
            out += shown(c.ch, 1);
        else if (c.ch == ' ' && (c.attr & 112) == 0 && n > 3)
            out += "`g" + num((end + 1) % 80 + 1) + "," + num((end + 1) / 80 + 1) + ":";
        else if (n < 5 || c.ch == '`')
            out += shown(c.ch, n);
        else
            out += "`d" + num(c.ch) + "," + num(n) + ":";
        if (end % 80 == 79) out += "`g1,1:`y" + num(end / 80 + 2) + ":";
        if (out.size() > flush_above) {
            put(out);
            out.clear();
        }
        start = end + 1;
    }
    put(out + "`a" + num(attr) + ":`g" + num(x) + "," + num(y) + ":");
}

}  // namespace velk::chat
