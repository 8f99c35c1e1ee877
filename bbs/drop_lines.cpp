// Shared by the DORINFO, DOOR.SYS and DOOR32.SYS readers.
#include "bbs/drop_lines.h"

#include "bbs/records.h"
#include "common/text.h"
#include "posix/env.h"
#include "pc/halt.h"
#include "pc/stdtext.h"

namespace velk::bbs {

namespace {

constexpr uint8_t attr_ansi = 0x08;     // Attribute bit 3
constexpr uint8_t attr2_avatar = 0x02;  // Attribute2 bit 1

}  // namespace

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::vector<std::string> read_drop_lines(platform::text_file& t, size_t count, size_t (*width)(size_t line)) {
    std::vector<std::string> lines(count + 1);
    for (size_t i = 1; i <= count; ++i)
        if (!platform::text_read_line(t, lines[i], width ? width(i) : 80)) lines[i].clear();
    return lines;
}

std::vector<std::string> read_drop_file(const std::string& name, std::string_view shown_as, size_t count) {
    platform::text_file t;
    if (platform::text_open_read(t, name) != platform::io_ok) {
        platform::out_line("\xFE Error opening " + std::string(shown_as) + "!");
        platform::halt(0);
    }
    return read_drop_lines(t, count);
}

uint16_t drop_number(std::string_view text) {
    const int32_t n = common::text_to_int(text);
    return static_cast<uint16_t>(n < 0 ? 0 : n > 65535 ? 65535 : n);
}

uint16_t remote_speed(std::string_view text) {
    const uint16_t speed = drop_number(text);
    return speed == 0 ? 38400 : speed;
}

std::string drop_date(std::string_view text) {
    const std::string d = common::trim(text);
    const bool separated = (d.size() == 8 || d.size() == 10) && (d[2] == '-' || d[2] == '/') && d[5] == d[2];
    if (!separated || !all_digits(d.substr(0, 2)) || !all_digits(d.substr(3, 2)) || !all_digits(d.substr(6)))
        return d.substr(0, 8);
    return d.substr(0, 2) + "-" + d.substr(3, 2) + "-" + d.substr(d.size() - 2);
}

uint8_t drop_node(int32_t named, int32_t highest) {
    const std::string dornode = platform::get_env("DORNODE");
    const int32_t node = dornode.empty() ? named : common::text_to_int(common::trim(dornode));
    return node >= 1 && node <= highest ? static_cast<uint8_t>(node) : 1;
}

void turn_on_emulation(bool ansi, bool avatar) {
    exitinfo_image& d = session().d;
    if (ansi) {
        session().AnsiOn = true;
        d.Attribute |= attr_ansi;
    }
    if (avatar) {
        session().AvatarOn = true;
        d.Attribute2 |= attr2_avatar;
    }
}

void caller_defaults() {
    exitinfo_image& d = session().d;
    d.Attribute |= 0x06;
    d.Attribute2 |= 0x01;
    d.ScreenLength = 23;
    d.LanguageNumber = 1;
    d.DateFormat = 1;
}

}  // namespace velk::bbs
