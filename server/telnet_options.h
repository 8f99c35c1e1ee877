// The server's side of telnet before a door runs: it asks for the caller's
// window size (NAWS) and terminal type, echoes itself, and takes commands
// out of the caller's bytes. A byte-at-a-time state machine whose answers
// cannot loop: an option is answered only when its state changes.
#pragma once
#include <cstdint>
#include <string>

namespace velk::server {

struct telnet_options {
    enum mode_t : uint8_t { data, command, option, sub, sub_command };
    mode_t mode = data;
    uint8_t verb = 0;
    bool after_cr = false;
    bool us[256] = {};           // options the server performs
    bool him[256] = {};          // options the caller performs
    bool asked[256] = {};        // a DO of ours not yet answered
    bool answered[256] = {};     // the caller said yes or no to what we asked
    std::string sub_data;        // one subnegotiation, capped
    // What the caller told.
    int columns = 0, rows = 0;   // from NAWS
    std::string terminal_type;   // from TERMINAL-TYPE
};

// The server's opening: DO NAWS, DO TERMINAL-TYPE, WILL ECHO, WILL
// SUPPRESS-GO-AHEAD.
std::string telnet_opening(telnet_options& t);
// Caller's bytes in: data (Enter as one CR) appended to data, answers to reply.
void telnet_take(telnet_options& t, const uint8_t* in, size_t n, std::string& data, std::string& reply);
// True once the caller has answered both questions (yes or no), and, where
// it said yes, sent what was asked.
bool telnet_settled(const telnet_options& t);

}  // namespace velk::server
