/*
 * Turns each screen action into the bytes that have a terminal carry it out, in two sets of
 * overloads chosen by the action's type. Codes with numbers in them are built as strings. Fixed
 * codes are views of literals, so they stay valid after the call.
 */
#include "term/encode.h"

#include "pc/screen.h"

namespace velk::term {

// Starts from the full position, which works from anywhere, and lets a shorter form replace it.
// From column 10 to 8 on row 5, ESC[5;8H is 6 bytes and ESC[2D is 4, so the step left wins.
std::string ansi_bytes(const move_action& a) {
    const int x = a.x, y = a.y, cx = a.from_x, cy = a.from_y;
    std::string best = "\x1b[" + std::to_string(y) + ';' + std::to_string(x) + 'H';
    auto consider = [&best](std::string c) {
        // Strictly shorter, so on a tie the earlier form stays: absolute ones go before relative
        // ones.
        if (c.size() < best.size()) best = std::move(c);
    };
    // A row or column left out counts as 1.
    if (x == 1) consider("\x1b[" + std::to_string(y) + "H");
    if (y == 1) consider("\x1b[;" + std::to_string(x) + "H");
    if (x == 1 && y == 1) consider("\x1b[H");
    if (x == cx) {
        if (y < cy) consider("\x1b[" + std::to_string(cy - y) + "A");
        else consider("\x1b[" + std::to_string(y - cy) + "B");
    }
    if (y == cy) {
        if (x < cx) consider("\x1b[" + std::to_string(cx - x) + "D");
        else consider("\x1b[" + std::to_string(x - cx) + "C");
    }
    return best;
}

std::string ansi_bytes(const colour_action& a) {
    const uint8_t now = a.now, old = a.was;
    if (now == old) return {};
    const uint8_t f = platform::ansi_colour[now & 7];
    const uint8_t b = platform::ansi_colour[(now >> 4) & 7];
    bool fore_changed = ((now ^ old) & 0x07) != 0;
    bool back_changed = ((now ^ old) & 0x70) != 0;
    const bool bright = (now & 0x08) != 0;
    bool bright_changed = ((now ^ old) & 0x08) != 0;
    const bool blink = (now & 0x80) != 0;
    bool blink_changed = ((now ^ old) & 0x80) != 0;
    std::string list;
    // Intensity and blink can only be switched off by a reset, after which
    // everything that differs from grey on black is told again.
    if ((bright_changed && !bright) || (blink_changed && !blink)) {
        list += "0;";
        // From here the flags mean "differs from the reset state", no longer "differs from old".
        // So 0x8F to 0x0F gives ESC[0;1m: the intensity did not change, but the reset took it
        // away.
        fore_changed = f != 7;
        back_changed = b != 0;
        bright_changed = bright;
        blink_changed = blink;
    }
    if (bright_changed && bright) list += "1;";
    if (blink_changed && blink) list += "5;";
    if (fore_changed) list += {'3', static_cast<char>('0' + f), ';'};
    if (back_changed) list += {'4', static_cast<char>('0' + b), ';'};
    // The list is never empty here: now differs from old, and a change in any bit adds an entry.
    list.back() = 'm';  // in place of the last ';'
    return "\x1b[" + list;
}

// The colour goes first, as many terminals erase with the current background. The cursor is sent
// home explicitly because not every terminal does that on 2J.
std::string_view ansi_bytes(clear_action) { return "\x1b[0;36m\x1b[2J\x1b[H"; }

std::string_view ansi_bytes(clear_eol_action) { return "\x1b[K"; }

std::string avatar_bytes(const move_action& a) {
    const int x = a.x, y = a.y, cx = a.from_x, cy = a.from_y;
    if (x == cx && y == cy + 1) return "\x16\x04";
    if (x == cx && y + 1 == cy) return "\x16\x03";
    if (y == cy && x == cx + 1) return "\x16\x06";
    if (y == cy && x + 1 == cx) return "\x16\x05";
    // Row before column, each as one raw byte.
    return {'\x16', '\x08', static_cast<char>(y), static_cast<char>(x)};
}

std::string avatar_bytes(const colour_action& a) {
    if (a.now == a.was) return {};
    std::string s{'\x16', '\x01', static_cast<char>(a.now & 0x7F)};
    // Blink travels apart from the seven-bit attribute, after it: 0x8E goes out as 16 01 0E 16 02.
    if (a.now & 0x80) s += "\x16\x02";
    return s;
}

std::string_view avatar_bytes(clear_action) { return "\x16\x01\x03\x0c"; }

std::string_view avatar_bytes(clear_eol_action) { return "\x16\x07"; }

std::string_view avatar_bytes(insert_mode_action) { return "\x16\x09"; }

std::string_view avatar_bytes(delete_char_action) { return "\x16\x0E"; }

std::string avatar_bytes(const repeat_action& a) {
    // A list of bytes, not a C string, so a zero value keeps its place.
    return {'\x19', static_cast<char>(a.ch), static_cast<char>(a.count)};
}

std::string avatar_bytes(const scroll_up_action& a) {
    return {'\x16',
            '\x0A',
            static_cast<char>(a.lines),
            static_cast<char>(a.top),
            static_cast<char>(a.left),
            static_cast<char>(a.bottom),
            static_cast<char>(a.right)};
}

}  // namespace velk::term
