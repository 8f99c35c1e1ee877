// AVATAR/0+ sequences framed one byte at a time. The stage that carries the
// sequences out and the link edge that converts a UTF-8 caller's characters
// both must tell a sequence's bytes from text, so the command bytes and the
// length of every sequence are known here alone.
#pragma once
#include <cstddef>
#include <cstdint>

namespace velk::common {

constexpr uint8_t avt_clear = 12, avt_command = 22, avt_repeat = 25;  // ^L, ^V, ^Y

// What one byte is to the framing.
enum class avatar_token : uint8_t {
    text,            // outside any sequence
    lead,            // ^L (a whole sequence at once), ^V or ^Y
    command,         // the byte after ^V
    parameter,       // a number: attribute, place, size, lines
    character,       // shown as a character: ^Y's, ^V ^M's, a ^V ^Y pattern's bytes
    pattern_length,  // ^V ^Y's third byte
    count,           // how often ^Y or ^V ^Y repeats; the last byte of both
    not_command,     // the byte after ^V is no command: ^V and this byte are text
};

struct avatar_event {
    avatar_token token;
    bool complete;  // a sequence ends whole with this byte
};

// Where the framing stands between two bytes; a sequence may be split
// anywhere, and every byte moves the framing on by one step.
struct avatar_tokens {
    enum at_t : uint8_t { text, command, params, repeat_char, pattern_length, pattern, count };
    at_t at = text;
    uint8_t cmd = 0;   // the ^V command whose parameters follow
    uint8_t left = 0;  // parameter or pattern bytes still to come
};

namespace avatar_detail {

// Length of a ^V sequence (^V and the command byte included) by its command
// byte; 0: not a command. The repeat-pattern command (^V ^Y) has its length
// in its third byte.
inline constexpr uint8_t command_length[26] = {
    0, 3, 2, 2, 2, 2, 2, 2, 4, 2, 7, 7, 5, 6, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
};

// ^V ^M attribute, character, lines, columns: the one parameter that is a
// character, with this many parameters left before it.
inline constexpr uint8_t init_area = 13, init_area_char_left = 3;

}  // namespace avatar_detail

// Every byte of the door's AVATAR output passes here, so it is inline.
inline avatar_event avatar_next(avatar_tokens& st, uint8_t b) {
    using enum avatar_token;
    using namespace avatar_detail;
    switch (st.at) {
    case avatar_tokens::text:
        break;
    case avatar_tokens::command:
        if (b >= sizeof command_length || command_length[b] == 0) {
            st.at = avatar_tokens::text;
            return {not_command, false};
        }
        st.cmd = b;
        if (b == avt_repeat) {
            st.at = avatar_tokens::pattern_length;
            return {command, false};
        }
        st.left = static_cast<uint8_t>(command_length[b] - 2);
        st.at = st.left > 0 ? avatar_tokens::params : avatar_tokens::text;
        return {command, st.left == 0};
    case avatar_tokens::params: {
        const bool is_char = st.cmd == init_area && st.left == init_area_char_left;
        const bool done = --st.left == 0;
        if (done) st.at = avatar_tokens::text;
        return {is_char ? character : parameter, done};
    }
    case avatar_tokens::repeat_char:
        st.at = avatar_tokens::count;
        return {character, false};
    case avatar_tokens::pattern_length:
        st.left = b;
        st.at = b > 0 ? avatar_tokens::pattern : avatar_tokens::count;
        return {pattern_length, false};
    case avatar_tokens::pattern:
        if (--st.left == 0) st.at = avatar_tokens::count;
        return {character, false};
    case avatar_tokens::count:
        st.at = avatar_tokens::text;
        return {count, true};
    }
    if (b == avt_clear) return {lead, true};
    if (b == avt_command) {
        st.at = avatar_tokens::command;
        return {lead, false};
    }
    if (b == avt_repeat) {
        st.at = avatar_tokens::repeat_char;
        return {lead, false};
    }
    return {text, false};
}


// The length of the whole sequence the byte at p leads, from its first
// bytes alone; 0 when p leads none or the n bytes there do not hold all of
// it. A run that holds whole sequences is read a sequence at a time.
inline size_t avatar_sequence_length(const uint8_t* p, size_t n) {
    using namespace avatar_detail;
    size_t len = 0;
    if (p[0] == avt_clear) len = 1;
    else if (p[0] == avt_repeat) len = 3;
    else if (p[0] == avt_command && n >= 2 && p[1] < sizeof command_length && command_length[p[1]] != 0)
        len = p[1] != avt_repeat ? command_length[p[1]] : n >= 3 ? size_t{p[2]} + 4 : n + 1;
    return len <= n ? len : 0;
}

// No sequence is under way: the next byte is text unless it leads one.
inline bool avatar_between(const avatar_tokens& st) { return st.at == avatar_tokens::text; }

// The bytes that begin a sequence.
constexpr bool avatar_leads(uint8_t b) { return b == avt_clear || b == avt_command || b == avt_repeat; }

}  // namespace velk::common
