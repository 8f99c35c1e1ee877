#include "link/charset.h"

#include "common/avatar_tokens.h"
#include "link/link.h"
#include "pc/cp437.h"
#include "pc/pc.h"

namespace velk::link {

namespace {

constexpr uint8_t no_cp437_form = '?';
// The bytes of one typed character come together; a split read parts them
// by a few milliseconds at most.
constexpr unsigned continuation_tries = 10, continuation_pause_ms = 1;

// Bytes a terminal acts on; every other byte below 32 is a glyph of the PC's
// character set on the local screen, and so it must be on the caller's.
bool is_control(uint8_t b) { return b == 0 || b == 7 || b == 8 || b == 10 || b == 13 || b == 27; }

void put_text(uint8_t b, std::string& out) {
    if ((b >= 32 && b < 127) || is_control(b))
        out += static_cast<char>(b);
    else
        out += platform::cp437_utf8(b);
}

// One byte of the door's output through the AVATAR framing: what is a
// character is converted, the rest passes.
void encode_byte(uint8_t b, std::string& out) {
    switch (common::avatar_next(state().charset.avatar, b).token) {
    case common::avatar_token::text:
    case common::avatar_token::character:
    case common::avatar_token::not_command:
        put_text(b, out);
        return;
    default:
        out += static_cast<char>(b);
        return;
    }
}

bool next_byte_within(uint8_t& b) {
    platform::serial_slots& host = platform::pc.serial;
    for (unsigned i = 0;; ++i) {
        if (host.char_ready && host.char_ready()) {
            int c = host.receive();
            if (c < 0) return false;
            b = static_cast<uint8_t>(c);
            return true;
        }
        if (i == continuation_tries || !platform::pc.delay_ms) return false;
        platform::pc.delay_ms(continuation_pause_ms);
    }
}

}  // namespace

bool charset_names_utf8(std::string value) {
    for (char& c : value)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return value == "utf-8" || value == "utf8";
}

void charset_use(bool utf8) {
    state().charset = charset_state{};
    state().charset.utf8 = utf8;
}

bool charset_is_utf8() { return state().charset.utf8; }

void charset_encode(std::string_view in, std::string& out) {
    for (char c : in) encode_byte(static_cast<uint8_t>(c), out);
}

uint8_t charset_decode_key(uint8_t first) {
    if (!state().charset.utf8 || first < 0x80) return first;
    int more = first >= 0xF0 && first <= 0xF4 ? 3 : first >= 0xE0 && first <= 0xEF ? 2 : first >= 0xC2 && first <= 0xDF ? 1 : -1;
    if (more < 0) return no_cp437_form;  // a stray continuation or an invalid lead byte
    char32_t u = first & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        uint8_t b = 0;
        if (!next_byte_within(b)) return no_cp437_form;
        if ((b & 0xC0) != 0x80) {
            // The character was cut short; the byte that came is the next key.
            state().charset.pending_key = b;
            return no_cp437_form;
        }
        u = (u << 6) | (b & 0x3F);
    }
    constexpr char32_t least[4] = {0, 0x80, 0x800, 0x10000};
    if (u < least[more] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return no_cp437_form;
    int cp = platform::unicode_to_cp437(u);
    return cp < 0 ? no_cp437_form : static_cast<uint8_t>(cp);
}

}  // namespace velk::link
