// The EMSI chat: the caller's terminal program keeps its own chat screen, so
// the door passes it the sysop's typing and draws both sides only locally.
#include <string>

#include "chat/chat.h"
#include "chat/chat_io.h"
#include "bbs/records.h"
#include "link/link.h"
#include "pc/screen.h"
#include "supervise/keys.h"
#include "term/screen_ops.h"

namespace velk::chat {

namespace {

struct side {
    std::string line;  // typed since the last line end
    int row = 0;       // cursor row within the side's window, from 0
};

struct side_window {
    int top, bottom;
};
constexpr side_window sysop_window{2, 11};
constexpr side_window caller_window{13, 23};

void select(const side& s, const side_window& w) {
    platform::crt_window(1, w.top, 80, w.bottom);
    platform::crt_goto_xy(static_cast<int>(s.line.size()) + 1, s.row + 1);
}

}  // namespace

uint8_t emsi_chat() {
    if (!emsi_chat_handshake(true)) return chat_no_emsi;

    side sysop, caller;
    const platform::screen_place kept = platform::crt_place();

    term::term_clear_screen();
    platform::set_text_attr(112);
    local_write(bbs::config().c.SysopName.str());
    platform::crt_clr_eol();
    term::term_goto_xy(1, 12);
    local_write(bbs::session().d.UserName.str());
    platform::crt_clr_eol();
    platform::set_text_attr(3);
    select(sysop, sysop_window);

    uint8_t result;
    for (;;) {
        uint8_t c = supervise::key_get();
        const bool local = supervise::keys().last_key_local;
        side& s = local ? sysop : caller;
        select(s, local ? sysop_window : caller_window);
        if (local && (c == 27 || c == 19)) {
            result = c == 27 ? chat_over : chat_switch;
            break;
        }
        // The sysop's typing goes to the caller's program (and shows in the
        // sysop's window); the caller's program shows its own typing, so
        // only the local screen needs it.
        auto echo = [local](std::string_view t) { local ? put(t) : local_write(t); };

        if (c == 0) {
            supervise::key_get();
        } else if (c == 7) {
            if (local) link::link_send_char(7);
        } else if (c == 8) {
            if (!s.line.empty()) {
                echo("\b");
                local_write(" \b");
                s.line.pop_back();
            }
        } else if (c == 13) {
            echo("\r\n");
            s.line.clear();
            s.row = platform::crt_where_y() - 1;
        } else if (c >= 32 && c != '`') {
            if (s.line.size() >= wrap_width) {
                std::string carried;
                if (s.line.find(' ') != std::string::npos) {
                    while (s.line.back() != ' ') {
                        carried.insert(carried.begin(), s.line.back());
                        s.line.pop_back();
                        local_write("\b \b");
                    }
                }
                local_write("\r\n" + carried);
                s.line = carried;
                s.row = platform::crt_where_y() - 1;
            }
            echo(std::string(1, static_cast<char>(c)));
            s.line += static_cast<char>(c);
        }
    }

    platform::crt_window(kept.win_x1, kept.win_y1, kept.win_x2, kept.win_y2);
    platform::crt_clr_scr();
    emsi_chat_handshake(false);
    term::term_clear_screen();
    return result;
}

}  // namespace velk::chat
