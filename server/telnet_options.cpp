/*
 * Separates telnet commands from a caller's data and keeps both sides' option states.
 * telnet_opening records what it asks and offers, so that the answers are not answered again.
 * telnet_take then runs each byte through the state machine, passing finished commands to
 * negotiate and finished subnegotiations to subnegotiation; telnet_settled reads the state they
 * leave. All state lives in telnet_options, so a command may be split between reads.
 */
#include "server/telnet_options.h"

namespace velk::server {

namespace {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t opt_echo = 1, opt_sga = 3, opt_ttype = 24, opt_naws = 31, opt_binary = 0;
constexpr uint8_t ttype_is = 0, ttype_send = 1;
// Bytes beyond this are dropped, but the state machine still waits for the closing IAC SE.
constexpr size_t sub_cap = 64;

std::string cmd(uint8_t verb, uint8_t opt) { return {char(IAC), char(verb), char(opt)}; }

bool we_perform(uint8_t opt) { return opt == opt_echo || opt == opt_sga || opt == opt_binary; }
bool caller_may_perform(uint8_t opt) { return opt == opt_naws || opt == opt_ttype || opt == opt_sga || opt == opt_binary; }

void negotiate(telnet_options& t, uint8_t verb, uint8_t opt, std::string& reply) {
    switch (verb) {
    case WILL:
        t.answered[opt] = true;
        if (t.him[opt]) break;
        if (caller_may_perform(opt)) {
            t.him[opt] = true;
            // A WILL that answers our own DO needs no reply; an unprompted one gets a DO.
            if (!t.asked[opt]) reply += cmd(DO, opt);
            t.asked[opt] = false;
            // Agreeing to TERMINAL-TYPE does not send the name; the caller waits for this request.
            if (opt == opt_ttype) reply += std::string{char(IAC), char(SB), char(opt_ttype), char(ttype_send), char(IAC), char(SE)};
        } else {
            reply += cmd(DONT, opt);
        }
        break;
    case WONT:
        t.answered[opt] = true;
        if (t.him[opt] && !t.asked[opt]) reply += cmd(DONT, opt);
        t.asked[opt] = false;
        t.him[opt] = false;
        break;
    case DO:
        if (t.us[opt]) break;
        if (we_perform(opt)) {
            t.us[opt] = true;
            reply += cmd(WILL, opt);
        } else {
            reply += cmd(WONT, opt);
        }
        break;
    case DONT:
        if (t.us[opt]) reply += cmd(WONT, opt);
        t.us[opt] = false;
        break;
    }
}

void subnegotiation(telnet_options& t) {
    const std::string& s = t.sub_data;
    if (s.size() == 5 && uint8_t(s[0]) == opt_naws) {
        // Two bytes, high one first: 0 80 0 24 gives 80 columns and 24 rows.
        t.columns = uint8_t(s[1]) << 8 | uint8_t(s[2]);
        t.rows = uint8_t(s[3]) << 8 | uint8_t(s[4]);
    } else if (s.size() >= 2 && uint8_t(s[0]) == opt_ttype && uint8_t(s[1]) == ttype_is) {
        t.terminal_type.clear();
        for (char c : s.substr(2))
            if (c > ' ' && c < 127) t.terminal_type += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        // An empty name would look to telnet_settled like one still on its way.
        if (t.terminal_type.empty()) t.terminal_type = "unknown";
    }
}

}  // namespace

std::string telnet_opening(telnet_options& t) {
    t.us[opt_echo] = t.us[opt_sga] = true;
    t.asked[opt_naws] = t.asked[opt_ttype] = true;
    return cmd(DO, opt_naws) + cmd(DO, opt_ttype) + cmd(WILL, opt_echo) + cmd(WILL, opt_sga);
}

void telnet_take(telnet_options& t, const uint8_t* in, size_t n, std::string& data, std::string& reply) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = in[i];
        switch (t.mode) {
        case telnet_options::data:
            if (b == IAC) {
                t.mode = telnet_options::command;
            } else if (t.after_cr && (b == 0 || b == '\n')) {
                t.after_cr = false;
            } else {
                t.after_cr = b == '\r';
                data += static_cast<char>(b);
            }
            break;
        case telnet_options::command:
            if (b == IAC) {
                data += static_cast<char>(b);
                t.mode = telnet_options::data;
            } else if (b >= WILL) {
                t.verb = b;
                t.mode = telnet_options::option;
            } else if (b == SB) {
                t.sub_data.clear();
                t.mode = telnet_options::sub;
            } else {
                t.mode = telnet_options::data;  // NOP, GA, BRK and the like mean nothing here
            }
            break;
        case telnet_options::option:
            negotiate(t, t.verb, b, reply);
            t.mode = telnet_options::data;
            break;
        case telnet_options::sub:
            if (b == IAC) t.mode = telnet_options::sub_command;
            else if (t.sub_data.size() < sub_cap) t.sub_data += static_cast<char>(b);
            break;
        case telnet_options::sub_command:
            if (b == SE) {
                subnegotiation(t);
                t.mode = telnet_options::data;
            } else {
                // A doubled IAC stands for one 255, so a window size holding 255 still makes five
                // bytes.
                if (b == IAC && t.sub_data.size() < sub_cap) t.sub_data += static_cast<char>(b);
                t.mode = telnet_options::sub;
            }
            break;
        }
    }
}

bool telnet_settled(const telnet_options& t) {
    // A refusal settles the question too; after a yes, the size must have come.
    const bool naws = t.answered[opt_naws] && (!t.him[opt_naws] || t.rows > 0);
    const bool ttype = t.answered[opt_ttype] && (!t.him[opt_ttype] || !t.terminal_type.empty());
    return naws && ttype;
}

}  // namespace velk::server
