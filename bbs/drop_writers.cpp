#include "bbs/drop_writers.h"

#include <utility>

namespace velk::bbs {

namespace {

// A drop file keeps one value a line: a break inside one would move every
// line after it.
std::string one_line(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out + "\r\n";
}

// First word, and the rest, of a name: DORINFO keeps them on two lines.
std::pair<std::string, std::string> split_name(const std::string& name) {
    const size_t space = name.find(' ');
    if (space == std::string::npos) return {name, ""};
    return {name.substr(0, space), name.substr(space + 1)};
}

}  // namespace

std::string dorinfo_text(const dorinfo_fields& f) {
    const auto [sysop_first, sysop_last] = split_name(f.sysop_name);
    const auto [first, last] = split_name(f.user_name);
    const int graphics = f.avatar ? (f.ansi ? 3 : 2) : (f.ansi ? 1 : 0);
    return one_line(f.bbs_name) + one_line(sysop_first) + one_line(sysop_last) +
           one_line("COM" + std::to_string(f.com_port)) + one_line(std::to_string(f.baud) + " BAUD,N,8,1") +
           one_line(f.wants_chat ? "1" : "0") + one_line(first) + one_line(last) + one_line(f.location) +
           one_line(std::to_string(graphics)) + one_line(std::to_string(f.security)) +
           one_line(std::to_string(f.minutes_left));
}

std::string door32_text(const door32_fields& f) {
    return one_line(std::to_string(f.kind)) + one_line(std::to_string(f.handle)) + one_line(std::to_string(f.baud)) +
           one_line(f.bbs_id) + one_line(std::to_string(f.record)) + one_line(f.user_name) +
           one_line(f.handle_name) + one_line(std::to_string(f.security)) + one_line(std::to_string(f.minutes_left)) +
           one_line(std::to_string(f.emulation)) + one_line(std::to_string(f.node));
}

}  // namespace velk::bbs
