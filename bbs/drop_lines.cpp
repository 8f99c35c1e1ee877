// Shared by the DORINFO, DOOR.SYS and DOOR32.SYS readers.
#include "bbs/drop_lines.h"

#include "bbs/dropfiles.h"
#include "bbs/failure.h"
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

// Empty text is not a number here, and a sign or a space fails too.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Element 0 stays empty so that an index is the file's own line number. The lines are sized before
// reading, so those the file lacks are empty strings and readers can index up to count; present
// holds the last line read.
bool open_drop_text(drop_text& f, const std::string& name, std::string_view shown_as, size_t count,
                    size_t (*width)(size_t line)) {
    f.shown_as = shown_as;
    f.l.assign(count + 1, std::string());
    platform::text_file t;
    if (platform::text_open_read(t, name) != platform::io_ok) return false;
    if (!platform::resolve_dos_path(name, f.host_path)) f.host_path = name;
    for (size_t i = 1; i <= count && platform::text_read_line(t, f.l[i], width ? width(i) : 80); ++i) f.present = i;
    return true;
}

// Callers need no check of their own: a file that cannot be opened is reported and the program
// halts.
drop_text read_drop_file(const std::string& name, std::string_view shown_as, size_t count) {
    drop_text f;
    if (!open_drop_text(f, name, shown_as, count)) {
        report_failure("No drop file: " + platform::dos_failure_text() + "; " + drop_file_origin());
        platform::out_line("\xFE Error opening " + std::string(shown_as) + "!");
        platform::halt(0);
    }
    return f;
}

std::string quoted(std::string_view line) {
    std::string out = "\"";
    for (const char c : line) {
        const uint8_t b = static_cast<uint8_t>(c);
        // The unsigned byte matters: where char is signed, codes from 128 up would compare as
        // negative.
        out += b < 32 || (b >= 127 && b < 160) ? '?' : c;
    }
    return out + "\"";
}

// Tells a written zero from text that merely converts to 0. "-$00" passes, as only zeros follow
// the sign and the $; "" and "+" do not.
bool reads_as_number(std::string_view text) {
    const std::string t = common::trim(text);
    if (common::text_to_int(t) != 0) return true;
    size_t digits = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (digits < t.size() && t[digits] == '$') ++digits;
    return digits < t.size() && t.find_first_not_of('0', digits) == std::string::npos;
}

// A line past the file's end is not faulted here, since report_damage says where the file stops.
// The result refers into f and lives no longer than it.
const std::string& number_line(drop_text& f, size_t n, std::string_view what) {
    if (n <= f.present && !reads_as_number(f.l[n]))
        f.faults.push_back("line " + std::to_string(n) + " (" + std::string(what) + ") " + quoted(f.l[n]) +
                           " is not a number, read as 0");
    return f.l[n];
}

void report_damage(const drop_text& f, size_t needed, std::string_view no_caller) {
    std::vector<std::string> faults;
    if (f.present == 0)
        faults.push_back("it is empty");
    else if (f.present < needed)
        faults.push_back("it ends after line " + std::to_string(f.present) + " of " + std::to_string(needed));
    faults.insert(faults.end(), f.faults.begin(), f.faults.end());
    if (!no_caller.empty()) faults.push_back("no caller's name on " + std::string(no_caller) + ": the call cannot start");
    if (faults.empty()) return;
    std::string text = f.shown_as + " " + f.host_path + " is damaged: ";
    for (size_t i = 0; i < faults.size(); ++i) text += (i ? "; " : "") + faults[i];
    report_failure(text);
    // Damage alone lets the call go on; only a missing name halts it.
    if (no_caller.empty()) return;
    platform::out_line("\xFE " + f.shown_as + " names no caller!");
    platform::halt(0);
}

// Clamped before the cast, which would wrap 70000 to 4464 instead of giving 65535.
uint16_t drop_number(std::string_view text) {
    const int32_t n = common::text_to_int(text);
    return static_cast<uint16_t>(n < 0 ? 0 : n > 65535 ? 65535 : n);
}

// A speed of 0 marks a local call, so a remote one never keeps it.
uint16_t remote_speed(std::string_view text) {
    const uint16_t speed = drop_number(text);
    return speed == 0 ? 38400 : speed;
}

std::string drop_date(std::string_view text) {
    const std::string d = common::trim(text);
    // The length is tested first, which keeps the indexing in bounds. "07/04/1999" comes out as
    // "07-04-99".
    const bool separated = (d.size() == 8 || d.size() == 10) && (d[2] == '-' || d[2] == '/') && d[5] == d[2];
    if (!separated || !all_digits(d.substr(0, 2)) || !all_digits(d.substr(3, 2)) || !all_digits(d.substr(6)))
        return d.substr(0, 8);
    return d.substr(0, 2) + "-" + d.substr(3, 2) + "-" + d.substr(d.size() - 2);
}

// DORNODE wins over the file's node even when it is out of range: 12 with a highest of 9 gives 1,
// not the named node.
uint8_t drop_node(int32_t named, int32_t highest) {
    const std::string dornode = platform::get_env("DORNODE");
    const int32_t node = dornode.empty() ? named : common::text_to_int(common::trim(dornode));
    return node >= 1 && node <= highest ? static_cast<uint8_t>(node) : 1;
}

// False clears nothing, so a reader that wants ANSI off first resets AnsiOn itself.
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

// The attribute bits are added, so emulation bits set earlier survive (0x08 becomes 0x0E). The
// other fields are overwritten: a reader with its own screen length must store it after this call.
void caller_defaults() {
    exitinfo_image& d = session().d;
    d.Attribute |= 0x06;
    d.Attribute2 |= 0x01;
    d.ScreenLength = 23;
    d.LanguageNumber = 1;
    d.DateFormat = 1;
}

}  // namespace velk::bbs
