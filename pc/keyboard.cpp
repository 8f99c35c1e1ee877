// Decoding the sysop terminal's bytes into PC keys.
#include "pc/keyboard.h"

#include "pc/cp437.h"
#include "pc/esc_tokens.h"
#include "pc/scan_codes.h"

namespace velk::platform {

namespace {

// PC scan codes of the letters, for ALT + letter.
constexpr uint8_t letter_scan[26] = {
    scan_alt_a, scan_alt_b, scan_alt_c, scan_alt_d, scan_alt_e, scan_alt_f, scan_alt_g,
    scan_alt_h, scan_alt_i, scan_alt_j, scan_alt_k, scan_alt_l, scan_alt_m, scan_alt_n,
    scan_alt_o, scan_alt_p, scan_alt_q, scan_alt_r, scan_alt_s, scan_alt_t, scan_alt_u,
    scan_alt_v, scan_alt_w, scan_alt_x, scan_alt_y, scan_alt_z,
};

// Final letters of CSI and SS3 sequences (xterm, VT220, Linux console).
uint8_t scan_of_final(char f) {
    switch (f) {
    case 'A': return scan_up;
    case 'B': return scan_down;
    case 'C': return scan_right;
    case 'D': return scan_left;
    case 'H': return scan_home;
    case 'F': return scan_end;
    case 'P': return scan_f1;
    case 'Q': return scan_f2;
    case 'R': return scan_f3;
    case 'S': return scan_f4;
    default: return 0;
    }
}

// ESC [ n ~ forms.
uint8_t scan_of_tilde(int n) {
    switch (n) {
    case 1: case 7: return scan_home;
    case 2: return scan_ins;
    case 3: return scan_del;
    case 4: case 8: return scan_end;
    case 5: return scan_pgup;
    case 6: return scan_pgdn;
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(scan_f1 + n - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(scan_f1 + 5 + n - 17);
    default: return 0;
    }
}

pc_key extended(uint8_t scan, bool shift = false) {
    return pc_key{0, scan, shift};
}

enum class step { key, dropped, incomplete };

// The key of a whole sequence, 0 for none.
uint8_t scan_of_sequence(esc_event e, const esc_tokens& t) {
    switch (e) {
    case esc_event::ss3: return scan_of_final(static_cast<char>(t.final));  // xterm's F1-F4, application cursor keys
    case esc_event::linux_key:  // Linux console F1-F5: ESC [ [ A..E
        return t.final >= 'A' && t.final <= 'E' ? static_cast<uint8_t>(scan_f1 + t.final - 'A') : 0;
    default: return t.final == '~' ? scan_of_tilde(t.number(0)) : scan_of_final(static_cast<char>(t.final));
    }
}

// Decodes the escape sequence at the start of s (s[0] is ESC).
step decode_escape(std::string_view s, size_t& used, pc_key& key) {
    esc_tokens t(esc_grammar::keys);
    esc_feed(t, 27);
    for (size_t i = 1; i < s.size(); ++i) {
        const auto c = static_cast<uint8_t>(s[i]);
        const esc_event e = esc_feed(t, c);
        if (e == esc_event::more) continue;
        // ESC followed by anything but a letter or a sequence is the ESC key;
        // the rest decodes on its own.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (i == 1 && (e == esc_event::cut || !letter)) {
            used = 1;
            key = pc_key{27, 0, false};
            return step::key;
        }
        if (e == esc_event::esc_final) {  // ALT + letter
            const bool capital = c <= 'Z';
            used = 2;
            key = extended(letter_scan[(capital ? c - 'A' : c - 'a')], capital);
            return step::key;
        }
        if (e == esc_event::cut) {
            used = i;  // not a sequence after all
            return step::dropped;
        }
        used = i + 1;
        const uint8_t scan = scan_of_sequence(e, t);
        if (!scan) return step::dropped;
        // A modifier parameter (xterm: 1 + bits, Shift = 1) reports Shift.
        const uint16_t modifier = t.number(1);
        key = extended(scan, e == esc_event::csi && modifier >= 2 && ((modifier - 1) & 1));
        return step::key;
    }
    return step::incomplete;
}

// A UTF-8 character typed on the terminal, as a PC byte.
step decode_utf8(std::string_view s, size_t& used, pc_key& key) {
    auto b = static_cast<uint8_t>(s[0]);
    size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    used = 1;
    if (len == 1 || b >= 0xF8) return step::dropped;  // a stray continuation byte
    if (s.size() < len) {
        for (size_t i = 1; i < s.size(); ++i)
            if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return step::dropped;
        return step::incomplete;
    }
    char32_t u = b & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        auto cb = static_cast<uint8_t>(s[i]);
        if ((cb & 0xC0) != 0x80) return step::dropped;
        u = (u << 6) | (cb & 0x3F);
    }
    used = len;
    int pc = unicode_to_cp437(u);
    if (pc < 128) return step::dropped;
    key = pc_key{static_cast<uint8_t>(pc), 0, false};
    return step::key;
}

}  // namespace

size_t decode_keys(std::string_view bytes, bool flush, std::vector<pc_key>& keys) {
    size_t at = 0;
    while (at < bytes.size()) {
        std::string_view s = bytes.substr(at);
        auto b = static_cast<uint8_t>(s[0]);
        size_t used = 1;
        pc_key key;
        step st = step::key;
        if (b == 27) {
            st = decode_escape(s, used, key);
            if (st == step::incomplete && flush) {
                // Waited long enough: the ESC key, then whatever followed.
                used = 1;
                key = pc_key{27, 0, false};
                st = step::key;
            }
        } else if (b >= 0x80) {
            st = decode_utf8(s, used, key);
            if (st == step::incomplete && flush) st = step::dropped, used = s.size();
        } else if (b == 127 || b == 8) {
            key = pc_key{8, 0, false};
        } else if (b == 0) {
            st = step::dropped;  // would read as the start of an extended key
        } else {
            key = pc_key{b, 0, false};
        }
        if (st == step::incomplete) break;
        if (st == step::key) keys.push_back(key);
        at += used;
    }
    return at;
}

}  // namespace velk::platform
