// The sysop's keys from the terminal and the controlling console, decoded
// into one queue for the keyboard slots.
#include "console/sysop_keyboard.h"
#include "console/sysop_console.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "console/posix_pc.h"
#include "pc/halt.h"
#include "posix/posix.h"
#include "posix/sysop_term.h"

namespace velk::platform {

keyboard_state keyboard;

namespace {

uint64_t now_ms() { return static_cast<uint64_t>(posix_monotonic_ms()); }

void decode_pending(pending_bytes& p, bool flush) {
    std::vector<pc_key> out;
    size_t used = decode_keys(p.bytes, flush, out);
    p.bytes.erase(0, used);
    keyboard.keys.insert(keyboard.keys.end(), out.begin(), out.end());
    if (!p.bytes.empty() && used > 0) p.since_ms = now_ms();
}

}  // namespace

void keyboard_feed(key_source from, std::string_view bytes) {
    pending_bytes& p = keyboard.pending[static_cast<size_t>(from)];
    if (p.bytes.empty()) p.since_ms = now_ms();
    p.bytes.append(bytes);
    decode_pending(p, false);
}

bool keyboard_has_room() { return keyboard.keys.size() < key_queue_limit; }

void keyboard_take_input() {
    while (sysop.attached && keyboard_has_room()) {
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
            keyboard.awaited = false;
            keyboard.scan_waiting = true;  // no key can come: 0, 0
            keyboard.scan = 0;
            return 0;
        }
        keyboard.awaited = true;
        posix_wait_local_key();
    }
    keyboard.awaited = false;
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
