// Any bytes both ways through a UTF-8 caller's character set. The door's
// output converts the same in pieces as at once, and text comes back as the
// very byte it was when the caller types what it was shown, except the
// glyphs of control bytes, which must never type a control key; any bytes
// the caller sends are read as keys, each taking at least one byte.
#include <cstdlib>
#include <string>

#include "common/avatar_tokens.h"
#include "fuzz_input.h"
#include "link/charset.h"

using namespace velk;

namespace {


std::string charset_encoded(std::string_view text, size_t piece) {
    link::charset_use(true);
    std::string out;
    for (size_t at = 0; at < text.size(); at += piece) link::charset_encode(text.substr(at, piece), out);
    return out;
}

// The caller's bytes read as keys, as many as there are.
std::string charset_keys_from(std::string_view bytes) {
    platform::sim.received.clear();
    platform::sim_push_received(bytes);
    link::charset_use(true);
    std::string keys;
    while (link::link_char_ready()) {
        if (keys.size() > bytes.size()) std::abort();  // a key that took no byte
        keys += static_cast<char>(link::link_receive_char());
    }
    return keys;
}

// What the caller types back: a glyph of the PC's control bytes (a smiley
// for ^A) is "?", the control bytes a terminal acts on and AVATAR's clear
// screen are themselves.
std::string charset_typed_back(std::string_view text) {
    std::string back(text);
    for (char& c : back) {
        const auto b = static_cast<uint8_t>(c);
        if ((b < 32 && b != common::avt_clear && std::string_view("\0\a\b\n\r\x1b", 6).find(c) == std::string_view::npos) ||
            b == 127)
            c = '?';
    }
    return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::reader in(data, size);
    const size_t piece = in.byte() % 32 + 1;
    const std::string_view door_text = in.piece(), typed = in.rest;
    fuzz_input::fresh_door();
    link::link_set_port(0);
    link::link_open();

    const std::string out = charset_encoded(door_text, door_text.size() + 1);
    if (charset_encoded(door_text, piece) != out) std::abort();
    // Without AVATAR sequences every byte is text or a control byte.
    if (door_text.find_first_of(std::string{char(common::avt_command), char(common::avt_repeat)}) == std::string_view::npos &&
        charset_keys_from(out) != charset_typed_back(door_text))
        std::abort();
    charset_keys_from(typed);
    link::link_close();
    return 0;
}
