// Screen operations that act on both screens at once: colours, cursor, clear
// screen and clear to end of line, each sent to the caller in the sequence of
// its emulation (AVATAR, ANSI or plain). The current attribute is the local
// console's (platform::text_attr).
#pragma once
#include <cstdint>
#include <string>

#include "common/served.h"
#include "pc/screen.h"
#include "term/terminal.h"

namespace velk::term {

struct screen_state {
    bool door_active = false;        // set once by session start-up
    uint8_t caller_attr = 7;         // what the caller's terminal was last told
    bool avatar_insert = false;      // AVATAR insert mode
};

inline screen_state& screen() { return common::served<screen_state>(); }

inline uint8_t current_attribute() { return platform::text_attr(); }
inline void set_current_attribute(uint8_t a) { platform::set_text_attr(a); }

// The local colour rules on an attribute, shared with the ANSI stage.
constexpr uint8_t with_foreground(uint8_t a, uint8_t c) {
    if (c > 15) c = static_cast<uint8_t>((c & 0x0F) | 0x80);  // 16-31 blink
    return static_cast<uint8_t>((a & 0x70) | c);
}
constexpr uint8_t with_background(uint8_t a, uint8_t c) {
    return static_cast<uint8_t>((a & 0x8F) | ((c & 7) << 4));
}
constexpr uint8_t with_intensity(uint8_t a, bool on) {
    return on ? static_cast<uint8_t>(a | 0x08) : static_cast<uint8_t>(a & 0xF7);
}

// Last row of the caller's area: 23 while the status line is shown, else 25.
int caller_bottom_row();

void term_set_foreground(uint8_t c);
void term_set_background(uint8_t c);
void term_high_intensity();
void term_low_intensity();
void term_sync_attribute();
void term_goto_xy(uint8_t x, uint8_t y);
void term_clear_screen();
void term_clear_eol();
void term_show_node_messages();
// Where messages for a node are left (the BBS's NODEn.RA).
std::string term_node_message_file(uint8_t node);
// A character count times: one ^Y for an AVATAR caller from three on.
void term_repeat_char(uint8_t c, uint8_t count);
uint8_t term_where_x();
uint8_t term_where_y();

}  // namespace velk::term
