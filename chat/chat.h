// Sysop chat: line chat with capture, split-screen chat, EMSI chat.
#pragma once
#include <cstdint>
#include <string>

#include "common/served.h"
#include "platform/dosfile.h"

namespace velk::chat {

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
uint8_t line_chat();
uint8_t split_chat();
uint8_t emsi_chat();
void repaint_caller_screen();
bool emsi_chat_handshake(bool start);

}  // namespace velk::chat
