// The text drop files as a BBS writes them for a door: the lines of
// DORINFO1.DEF and DOOR32.SYS, each ended with CR LF.
#pragma once
#include <cstdint>
#include <string>

namespace velk::bbs {

struct dorinfo_fields {
    std::string bbs_name;
    std::string sysop_name;     // split into first and last name
    int com_port = 0;           // 0: a local session
    int baud = 0;
    bool wants_chat = false;
    std::string user_name;      // split into first and last name
    std::string location;
    bool ansi = false;
    bool avatar = false;
    int security = 0;
    int minutes_left = 0;
};
std::string dorinfo_text(const dorinfo_fields& f);

struct door32_fields {
    enum line_kind { local = 0, serial = 1, telnet = 2 };
    line_kind kind = telnet;
    int handle = 0;             // the socket's descriptor, or the COM port
    int baud = 0;
    std::string bbs_id;         // the software that wrote the file
    int64_t record = 0;         // the caller's number in the user base
    std::string user_name;
    std::string handle_name;
    int security = 0;
    int minutes_left = 0;
    enum emulation_kind { plain = 0, ansi = 1, avatar = 2 };
    emulation_kind emulation = ansi;
    int node = 1;
};
std::string door32_text(const door32_fields& f);

}  // namespace velk::bbs
