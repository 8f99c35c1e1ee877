// Telnet for the caller's line. We keep the negotiation as small as a door
// needs: we echo, we never send go-ahead, and both directions are binary so
// CP437 graphics and AVATAR codes arrive untouched. Every other option is
// refused, and nothing is ever answered twice, so no negotiation can loop.
#include "posix/serial_telnet.h"

#include <cstring>

namespace velk::platform {

namespace {

using namespace telnet;

bool door_performs(uint8_t opt) { return opt == opt_echo || opt == opt_sga || opt == opt_binary; }
bool caller_may_perform(uint8_t opt) { return opt == opt_binary || opt == opt_sga; }

void say(std::string& reply, uint8_t verb, uint8_t opt) {
    reply += static_cast<char>(IAC);
    reply += static_cast<char>(verb);
    reply += static_cast<char>(opt);
}

// One option request of the caller; s is the door's or the caller's state
// for it. Only a request that would change the state is answered: an answer
// to our own offer (state 2) is taken without a reply, and a refused option
// is refused once until the caller withdraws it, so a caller repeating a
// request cannot make us send without end.
void negotiate(telnet_state& t, uint8_t verb, uint8_t opt, std::string& reply) {
    bool enable = verb == WILL || verb == DO;
    bool ours = verb == DO || verb == DONT;
    uint8_t& s = ours ? t.us[opt] : t.him[opt];
    bool allowed = ours ? door_performs(opt) : caller_may_perform(opt);
    uint8_t yes = ours ? WILL : DO;
    uint8_t no = ours ? WONT : DONT;
    if (enable) {
        if (!allowed) {
            if (s != 3) say(reply, no, opt);
            s = 3;
        } else if (s == 0) {
            s = 1;
            say(reply, yes, opt);
        } else {
            s = 1;
        }
    } else {
        if (s == 1) say(reply, no, opt);
        s = 0;
    }
}

}  // namespace

void telnet_start(telnet_state& t, std::string& reply) {
    for (uint8_t opt : {opt_echo, opt_sga, opt_binary}) {
        t.us[opt] = 2;
        say(reply, WILL, opt);
    }
    for (uint8_t opt : {opt_binary, opt_sga}) {
        t.him[opt] = 2;
        say(reply, DO, opt);
    }
}

void telnet_decode(telnet_state& t, const uint8_t* in, size_t n, std::string& data,
                   std::string& reply) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = in[i];
        switch (t.mode) {
        case telnet_state::data:
            if (b == IAC) {
                t.mode = telnet_state::command;  // a CR before it keeps waiting for its NUL/LF
                break;
            }
            if (t.after_cr) {
                t.after_cr = false;
                if (b == 0 || b == '\n') break;
            }
            data += static_cast<char>(b);
            t.after_cr = b == '\r';
            break;
        case telnet_state::command:
            t.mode = telnet_state::data;
            if (b == IAC) {
                t.after_cr = false;
                data += static_cast<char>(b);
            } else if (b >= WILL) {
                t.verb = b;
                t.mode = telnet_state::option;
            } else if (b == SB) {
                t.mode = telnet_state::sub;
            }
            // Any other command (NOP, GA, BRK, AYT, IP, ...) carries no data.
            break;
        case telnet_state::option:
            negotiate(t, t.verb, b, reply);
            t.mode = telnet_state::data;
            break;
        case telnet_state::sub:
            if (b == IAC) t.mode = telnet_state::sub_command;
            break;
        case telnet_state::sub_command:
            t.mode = b == SE ? telnet_state::data : telnet_state::sub;
            break;
        }
    }
}

// Screens hold few 255s: the bytes between two go out in one append.
void telnet_encode(const uint8_t* in, size_t n, std::string& out) {
    const char* p = reinterpret_cast<const char*>(in);
    const char* end = p + n;
    while (p < end) {
        const void* iac = std::memchr(p, IAC, static_cast<size_t>(end - p));
        const char* stop = iac ? static_cast<const char*>(iac) + 1 : end;
        out.append(p, stop);
        if (iac) out += static_cast<char>(IAC);
        p = stop;
    }
}

}  // namespace velk::platform
