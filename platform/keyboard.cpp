// Decoding the sysop terminal's bytes into PC keys.
#include "platform/keyboard.h"
#include "platform/sysop_console.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cp437.h"
#include "platform/esc_tokens.h"
#include "platform/halt.h"
#include "platform/posix.h"
#include "platform/scan_codes.h"
#include "platform/sysop_term.h"

namespace velk::platform {

keyboard_state keyboard;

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

uint64_t now_ms() { return static_cast<uint64_t>(posix_monotonic_ms()); }

void decode_pending(pending_bytes& p, bool flush) {
    std::vector<pc_key> out;
    size_t used = decode_keys(p.bytes, flush, out);
    p.bytes.erase(0, used);
    keyboard.keys.insert(keyboard.keys.end(), out.begin(), out.end());
    if (!p.bytes.empty() && used > 0) p.since_ms = now_ms();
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

void keyboard_feed(key_source from, std::string_view bytes) {
    pending_bytes& p = keyboard.pending[static_cast<size_t>(from)];
    if (p.bytes.empty()) p.since_ms = now_ms();
    p.bytes.append(bytes);
    decode_pending(p, false);
}

void keyboard_take_input() {
    while (sysop.attached) {
        pollfd p{sysop.in_fd, POLLIN, 0};
        int r = poll(&p, 1, 0);
        if (r <= 0) break;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            sysop_terminal_detach();
            break;
        }
        char buf[256];
        ssize_t n = read(sysop.in_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {  // the terminal is gone
            sysop_terminal_detach();
            break;
        }
        keyboard_feed(key_source::terminal, std::string_view(buf, static_cast<size_t>(n)));
        if (static_cast<size_t>(n) < sizeof buf) break;
    }
    console_take_input();
    for (pending_bytes& p : keyboard.pending)
        if (!p.bytes.empty() && now_ms() - p.since_ms >= lone_esc_ms) decode_pending(p, true);
}

int keyboard_flush_due_ms() {
    int due = -1;
    for (const pending_bytes& p : keyboard.pending) {
        if (p.bytes.empty()) continue;
        const uint64_t waited = now_ms() - p.since_ms;
        const int left = waited >= lone_esc_ms ? 0 : static_cast<int>(lone_esc_ms - waited);
        if (due < 0 || left < due) due = left;
    }
    return due;
}

// The door asks between every few bytes it sends; the terminal is looked at
// once a millisecond at most (and after every wait), so a screenful does not
// cost a system call per question.
bool local_key_pressed() {
    if (keyboard.scan_waiting || !keyboard.keys.empty()) return true;
    // Without a terminal or a console, and nothing half decoded, no key can come.
    if (!sysop.attached && consoles.clients.empty() && keyboard_flush_due_ms() < 0) return false;
    const uint64_t now = now_ms();
    if (now != keyboard.looked_ms) {
        keyboard.looked_ms = now;
        keyboard_take_input();
    }
    return !keyboard.keys.empty();
}

uint8_t local_read_key() {
    if (keyboard.scan_waiting) {
        keyboard.scan_waiting = false;
        return keyboard.scan;
    }
    while (!local_key_pressed()) {
        if ((!sysop.attached && !console_controls()) || termination.pending_signal) {
            keyboard.scan_waiting = true;  // no key can come: 0, 0
            keyboard.scan = 0;
            return 0;
        }
        posix_wait_local_key();
    }
    pc_key k = keyboard.keys.front();
    keyboard.keys.pop_front();
    keyboard.last_shift = k.shift;
    if (k.ch == 0) {
        keyboard.scan_waiting = true;
        keyboard.scan = k.scan;
    }
    return k.ch;
}

shift_state local_shift_flags() {
    shift_state s;
    s.shift = keyboard.last_shift;
    char leds = 0;
    if (sysop.attached && sysop.virtual_console && ioctl(sysop.in_fd, KDGKBLED, &leds) == 0)
        s.scroll_lock = leds & LED_SCR;
    s.scroll_lock = s.scroll_lock || console_scroll_lock();
    return s;
}

}  // namespace velk::platform
