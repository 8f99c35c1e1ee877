// Entering a chat: save the local screen, stop the caller's clock, choose the
// mode the caller's terminal can take, run it, then put both screens back.
#include "chat/chat.h"

#include <string>

#include "chat/chat_io.h"
#include "common/text.h"
#include "bbs/records.h"
#include "posix/env.h"
#include "pc/pc.h"
#include "pc/screen.h"
#include "supervise/keys.h"
#include "supervise/status.h"
#include "term/screen_ops.h"
#include "term/terminal.h"

namespace velk::chat {

namespace {

screen_copy copy_of_screen() {
    screen_copy c;
    platform::copy_cells(c.cells, sizeof c.cells);
    c.x = platform::crt_where_x();
    c.y = platform::crt_where_y();
    c.caller_attr = term::screen().caller_attr;
    return c;
}

// Only the caller's attribute was saved, so the local text attribute is set from it too.
void put_back(const screen_copy& c) {
    platform::put_cells(c.cells, sizeof c.cells);
    platform::crt_goto_xy(c.x, c.y);
    term::screen().caller_attr = c.caller_attr;
    platform::set_text_attr(c.caller_attr);
}

bool contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

}  // namespace

void chat_enter() {
    // The sysop holds Shift to keep a split-screen caller in the line chat.
    bool shift_held = platform::pc.shift_flags && platform::pc.shift_flags().shift;
    // A nested run would clear in_chat at its end while the outer chat was still going.
    if (state().in_chat) return;

    const screen_copy saved = copy_of_screen();

    bbs::session().d.WantsChat = 0;
    supervise::status_draw(supervise::status().current_page + 10);
    if (platform::pc.nosound) platform::pc.nosound();
    // The old settings are kept, not assumed, so that leaving the chat restores whatever was in
    // force.
    bool kept_hot_keys = supervise::keys().hot_keys_enabled;
    supervise::keys().hot_keys_enabled = true;
    bool kept_frozen = supervise::keys().time_frozen;
    supervise::keys().time_frozen = true;
    state().in_chat = true;

    const bool ansi = term::terminal().ansi, avatar = term::terminal().avatar;
    // 0 allows only the line chat, 1 the split screen, 2 the EMSI chat.
    int capability = (ansi || avatar) ? 1 : 0;
    if (caller_has_emsi_chat()) capability = 2;
    bool split = true;
    std::string wish = platform::get_env("TovaChat");
    // An unset variable leaves split on. Otherwise it must name something this caller has: "avt"
    // becomes "AVT" and gives an ANSI-only caller the line chat, while "ansi" matches "ANS" and
    // keeps the split.
    if (!wish.empty() && capability != 0) {
        wish = common::upper_text(wish);
        split = (ansi && contains(wish, "ANS")) || (avatar && contains(wish, "AVT")) ||
                (capability == 2 && contains(wish, "EMSI"));
    }
    // Comes after the wish, so a held Shift overrides it.
    if (capability == 0 || shift_held) split = false;

    // Each mode runs until it returns, and its result picks the next. If emsi_chat returns
    // chat_no_emsi for an ANSI caller, capability drops from 2 to 1, split stays true and
    // split_chat follows.
    for (;;) {
        uint8_t result;
        if (!split || capability == 0)
            result = line_chat();
        else if (capability == 1)
            result = split_chat();
        else
            result = emsi_chat();
        if (result == chat_over) break;
        if (result == chat_switch) split = !split;
        if (result == chat_no_emsi) capability = (ansi || avatar) ? 1 : 0;
    }

    // Both screens end on what the caller last saw.
    put_back(state().caller_view ? *state().caller_view : saved);
    repaint_caller_screen();

    state().in_chat = false;
    supervise::keys().time_frozen = kept_frozen;
    supervise::keys().hot_keys_enabled = kept_hot_keys;
}

// Replaces any view kept earlier; chat_enter prefers this view to its own copy when it ends.
void keep_caller_view() { state().caller_view = copy_of_screen(); }

// The view is dropped once used, so a second call does nothing.
void restore_caller_view() {
    if (!state().caller_view) return;
    put_back(*state().caller_view);
    state().caller_view.reset();
}

}  // namespace velk::chat
