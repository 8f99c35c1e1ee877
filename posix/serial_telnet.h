// Telnet on the caller's line: the options the door offers and answers, the
// commands and subnegotiations taken out of the caller's bytes, Enter's
// CR NUL / CR LF made one CR, and byte 255 doubled on the way out. The
// decoder is a byte-at-a-time state machine, so a command split across two
// reads is taken apart exactly as if it had come in one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace velk::platform {

namespace telnet {
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250;
constexpr uint8_t SE = 240, BRK = 243;
constexpr uint8_t opt_binary = 0, opt_echo = 1, opt_sga = 3;
}  // namespace telnet

struct telnet_state {
    enum mode_t : uint8_t { data, command, option, sub, sub_command };
    mode_t mode = data;
    uint8_t verb = 0;            // WILL/WONT/DO/DONT waiting for its option
    bool after_cr = false;       // a NUL or LF next is the rest of Enter
    // Per option: 0 off, 1 on, 2 asked for and not yet answered, 3 refused.
    uint8_t us[256] = {};        // options the door performs
    uint8_t him[256] = {};       // options the caller's side performs
};

// The door's opening offers: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY,
// DO BINARY, DO SUPPRESS-GO-AHEAD.
void telnet_start(telnet_state& t, std::string& reply);
// Caller's bytes in; data bytes appended to data, answers to reply.
void telnet_decode(telnet_state& t, const uint8_t* in, size_t n, std::string& data,
                   std::string& reply);
// Door's bytes out, 255 doubled.
void telnet_encode(const uint8_t* in, size_t n, std::string& out);

}  // namespace velk::platform
