// What the caller's terminal is told for each screen action, one encoder per
// emulation. The encoders know nothing of the call: whatever they need (the
// cursor the move starts from, the attribute the caller last got) is in the
// action, so the bytes depend on the action alone.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::term {

// To column x, row y (1-based) from where the caller's cursor is.
struct move_action {
    int x, y;
    int from_x, from_y;
};
// The attribute now, after the one the caller last got.
struct colour_action {
    uint8_t now, was;
};
struct clear_action {};
struct clear_eol_action {};

// ANSI: the shortest of the sequences that reach the place; the colours that
// changed (nothing at all when none did); the clear leaves cyan on black.
std::string ansi_bytes(const move_action& a);
std::string ansi_bytes(const colour_action& a);
std::string_view ansi_bytes(clear_action);
std::string_view ansi_bytes(clear_eol_action);

// AVATAR: a step of one cell where it is one, else the position; the whole
// attribute (nothing when it did not change); the clear sets cyan on black first, as ANSI's does.
std::string avatar_bytes(const move_action& a);
std::string avatar_bytes(const colour_action& a);
std::string_view avatar_bytes(clear_action);
std::string_view avatar_bytes(clear_eol_action);

// The AVATAR codes only an AVATAR caller is sent.
struct insert_mode_action {};
struct delete_char_action {};
// A character count times (^Y).
struct repeat_action {
    uint8_t ch, count;
};
// Scrolls the area from column left, row top to column right, row bottom up
// by lines (0 clears it).
struct scroll_up_action {
    uint8_t lines, top, left, bottom, right;
};
std::string_view avatar_bytes(insert_mode_action);
std::string_view avatar_bytes(delete_char_action);
std::string avatar_bytes(const repeat_action& a);
std::string avatar_bytes(const scroll_up_action& a);

}  // namespace velk::term
