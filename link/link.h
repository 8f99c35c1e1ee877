// The caller's serial link, FOSSIL style: port, send, receive, carrier, DTR,
// drain, purge with break; plus the local screen detection and giving time
// back while the door waits.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/avatar_tokens.h"
#include "common/served.h"
#include "pc/pc.h"

namespace velk::link {

// Where the caller's character set conversion stands (link/charset.cpp):
// inside an AVATAR sequence only some bytes are characters.
struct charset_state {
    bool utf8 = false;               // the caller's terminal speaks UTF-8
    common::avatar_tokens avatar;    // where the door's output stands in a sequence
    int pending_key = -1;            // a byte that cut a UTF-8 character short
};

struct link_state {
    uint16_t port = 255;             // 255: no port
    bool local_only = false;         // nothing sent, nothing received
    // How long the line may take no byte before the caller counts as gone.
    int64_t line_stall_limit_ms = platform::line_stall_limit_ms;
    void (*send_hook)(uint8_t c) = nullptr;
    // What link_detect_screen found: the screen memory's segment, whether a
    // multitasker shadows it, and whether the local screen may be written
    // directly (the configuration turns that on when allowed).
    uint16_t screen_segment = 0xB800;
    bool desqview_present = false;
    uint16_t desqview_version = 0;
    bool direct_video = false;
    charset_state charset;
};

inline link_state& state() { return common::served<link_state>(); }

constexpr uint16_t status_carrier = 0x0080;
constexpr uint16_t status_input = 0x0100;
constexpr uint16_t status_output_empty = 0x4000;

void link_set_port(uint16_t p);
void link_open();                    // may end the program
void link_close();
uint16_t link_status();
void link_send_char(uint8_t c);
void link_send_text(std::string_view t);
uint8_t link_receive_char();
bool link_char_ready();
// Waits at most max_ms for the caller's next byte, watching the caller's
// line alone (a signal or the line dropping ends it); true when one is ready.
bool link_wait_char(unsigned max_ms);
bool link_carrier();
// Waits until the line has sent everything or is gone; between_looks, when
// given, runs at every look and ends the wait early by returning true, and
// look_within says how soon it wants the next look (none: when the line
// lets the wait end).
void link_drain_output(bool (*between_looks)() = nullptr, unsigned (*look_within)() = nullptr);
void link_purge_output();
void link_set_dtr(bool on);
void link_detect_screen();
// Waits until input, a signal, room on the line or max_ms (at least 1).
void link_give_slice(unsigned max_ms = 55);
// True when a SIGHUP means the caller's line went away (the line is the
// door's own terminal or its standard files), not the sysop's terminal.
bool link_hangup_from_caller();

}  // namespace velk::link
