// Sysop chat: line chat with capture, split-screen chat, EMSI chat.
#pragma once
#include <cstdint>

namespace chat {

struct chat_state {
    bool in_chat = false;
    void (*split_chat_arrow_hook)() = nullptr;
};

extern chat_state state;

void chat_enter();
uint8_t line_chat();
uint8_t split_chat();
uint8_t emsi_chat();
void repaint_caller_screen();
bool emsi_chat_handshake(bool start);

}  // namespace chat
