// Sysop chat: line chat with capture, split-screen chat, EMSI chat.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "common/served.h"
#include "posix/dosfile.h"

namespace velk::chat {

// Rows 1 to 23 of the local screen (character and attribute of every
// cell), its cursor and the caller's attribute: what a chat puts back.
struct screen_copy {
    uint8_t cells[3680];
    int x, y;
    uint8_t caller_attr;
};

struct chat_state {
    bool in_chat = false;
    // Put into the Up and Down hot-key slots while the split screen runs;
    // empty, so the arrows reach the chat as cursor keys.
    void (*split_chat_arrow_hook)() = nullptr;
    // The capture file of the line chat.
    platform::text_file capture;
    bool capture_open = false;
    // How the line chat opens and closes, in the caller's language.
    std::string chat_start_text;
    std::string chat_end_text;
    // The screen as the caller saw it, kept while the local screen also
    // shows lines for the sysop alone: a chat ends on this one, so the
    // caller's screen is never repainted with what was not sent.
    std::optional<screen_copy> caller_view;
    // What the sysop's consoles list: the page tune is playing, and the
    // reason the caller gave for the last page.
    bool page_ringing = false;
    std::string page_reason;
};

inline chat_state& state() { return common::served<chat_state>(); }

// What the chat modes return.
constexpr uint8_t chat_over = 0;        // the sysop pressed ESC
constexpr uint8_t chat_switch = 1;      // the sysop pressed Ctrl-S
constexpr uint8_t chat_no_emsi = 2;     // the caller refused the EMSI chat

void chat_enter();
// Around lines written for the sysop's eyes only (local-only output): keep
// the screen as the caller sees it before them, and afterwards put it back
// on the local screen too, so both show the same again.
void keep_caller_view();
void restore_caller_view();
uint8_t line_chat();
uint8_t split_chat();
uint8_t emsi_chat();
void repaint_caller_screen();
bool emsi_chat_handshake(bool start);

}  // namespace velk::chat
