// AVATAR/0+ sequences framed one byte at a time. The stage that carries the
// sequences out and the link edge that converts a UTF-8 caller's characters
// both must tell a sequence's bytes from text, so the command bytes and the
// length of every sequence are known here alone.
#pragma once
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
    uint8_t cmd = 0;    // the ^V command whose parameters follow
    uint8_t index = 0;  // place in the sequence of the next parameter
    uint8_t left = 0;   // parameter or pattern bytes still to come
};

avatar_event avatar_next(avatar_tokens& st, uint8_t b);

// No sequence is under way: the next byte is text unless it leads one.
inline bool avatar_between(const avatar_tokens& st) { return st.at == avatar_tokens::text; }

// The bytes that begin a sequence.
constexpr bool avatar_leads(uint8_t b) { return b == avt_clear || b == avt_command || b == avt_repeat; }

}  // namespace velk::common
