// Sending to the caller. Everything the output device and the screen
// operations send is gathered here in order and handed to the link once per
// processing run, so a display costs one link call per run and not one per
// byte.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/served.h"

namespace velk::term {

struct sending_state {
    std::string pending;        // gathered, not yet handed to the link
    int run_depth = 0;          // processing runs in progress (nested ones too)
    uint64_t link_calls = 0;    // link_send_text calls made, for measuring
};

inline sending_state& sending() { return common::served<sending_state>(); }

// Where gathered bytes go; user is handed back.
struct sending_sink {
    void* user;
    void (*send)(void* user, std::string_view bytes);
};

// Hands what st has gathered to the sink in one piece. The sink may send
// again (the link's send hook may write): what it sends is gathered anew.
void send_flush(sending_state& st, const sending_sink& to);

// The same for the call being served, whose bytes go to the link.
void send_bytes(std::string_view s);
void send_byte(uint8_t c);
void send_flush();    // one link_send_text
// A screen operation's bytes outside a processing run go out at once.
void send_flush_if_idle();

}  // namespace velk::term
