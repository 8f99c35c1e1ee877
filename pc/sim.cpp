// The simulated PC.
#include "pc/sim.h"

#include <algorithm>

#include "pc/halt.h"
#include "pc/screen.h"

namespace velk::platform {

// Answers the calls made through pc and pc.serial from one shared struct, sim, so that a test can
// script keys, caller bytes and time. sim_install comes first: it clears sim and puts the s_
// functions into the slots. Waits choose a step and move the clock by it through sim_advance_ms;
// an idle wait then runs on_idle, and what that hook pushes into the queues is found at the next
// look. The sim_ functions work on the same struct from the test's side.
sim_state sim;

namespace {

constexpr uint64_t ms_per_day = 86'400'000;

// 1193180 / 65536 is about 18.2 ticks a second, and the divisor holds a further 1000 for
// milliseconds. At 55 ms the product is 65,624,900, which gives tick 1. A whole day's product is
// about 1.03e14, so the 64-bit parameter is needed.
uint32_t ticks_at(uint64_t ms_of_day) {
    return static_cast<uint32_t>(ms_of_day * 1193180 / 65'536'000);
}

// Milliseconds from ms_of_day until the tick count next changes (at
// midnight it goes back to 0).
uint64_t ms_to_next_tick(uint64_t ms_of_day) {
    uint64_t t = ticks_at(ms_of_day) + 1;
    // Rounds up to the first whole millisecond that shows tick t: tick 1 falls at 54.9 ms, so from
    // 0 the answer is 55. Within the day the result is at least 1, which keeps loops that step by
    // it moving.
    uint64_t next = (t * 65'536'000 + 1193180 - 1) / 1193180;
    // Tick 1573040, the day's last, begins at 86,399,998 ms, so midnight cuts it to 2 ms.
    if (next > ms_per_day) next = ms_per_day;
    return next - ms_of_day;
}

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

void next_day() {
    if (++sim.day > days_in_month(sim.year, sim.month)) {
        sim.day = 1;
        if (++sim.month > 12) {
            sim.month = 1;
            ++sim.year;
        }
    }
}

int day_of_week(int y, int m, int d) {  // 0 = Sunday
    static const int offset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, which puts the leap day at the year's end.
    // For 3 January 2000 the sum is 1999 + 499 - 19 + 4 + 0 + 3 = 2486, and 2486 % 7 = 1, Monday.
    if (m < 3) --y;
    return (y + y / 4 - y / 100 + y / 400 + offset[m - 1] + d) % 7;
}

// Caller bytes count only while the line is open. A scan code still owed counts as a key.
bool input_waiting() {
    return !sim.keys.empty() || sim.scan_pending || (sim.is_open && !sim.received.empty());
}

void link_event(sim_link_call call, int port = 0) {
    sim.link_events.push_back({call, port, sim.elapsed_ms});
}

// Only the last tone can still be sounding, because s_sound calls this before it adds another.
void end_tone() {
    if (!sim.tones.empty() && sim.tones.back().stop_ms == sim_sounding) sim.tones.back().stop_ms = sim.elapsed_ms;
}

// Slots.

uint32_t s_bios_ticks() {
    return ticks_at(sim.ms_of_day);
}

void s_get_date(int& year, int& month, int& day, int& dow) {
    year = sim.year;
    month = sim.month;
    day = sim.day;
    dow = day_of_week(sim.year, sim.month, sim.day);
}

void s_get_time(int& hour, int& minute, int& second, int& hundredths) {
    uint32_t ms = sim.ms_of_day;
    hour = static_cast<int>(ms / 3'600'000);
    minute = static_cast<int>(ms / 60'000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    hundredths = static_cast<int>(ms / 10 % 100);
}

void s_present(bool) {
    ++sim.presents;
    if (console.bell) {
        console.bell = false;
        ++sim.bells;
    }
}

// Unlike an idle wait, this passes its whole time in one step, runs no hook and ends early for
// nothing.
void s_delay_ms(unsigned ms) {
    s_present(true);
    sim_advance_ms(ms);
}

// One idle wait that finds no input: the clock moves on, then the test's
// hook may act at the new time.
void pass_idle_time(uint64_t step) {
    ++sim.idle_waits;
    sim_advance_ms(step);
    if (sim.on_idle) sim.on_idle();
}

void s_idle_wait(unsigned max_ms) {
    if (sim.on_wait) sim.on_wait();
    s_present(true);
    if (input_waiting() || termination.pending_signal) {
        ++sim.idle_waits;
        return;
    }
    uint64_t step = ms_to_next_tick(sim.ms_of_day);
    // A max_ms of 0 sets no limit, so the wait runs to the next tick. With 55 ms left to that
    // tick, a max_ms of 10 waits 10; 200 waits 55, or the full 200 under whole_waits.
    if (max_ms > 0 && (max_ms < step || sim.whole_waits)) step = max_ms;
    pass_idle_time(step);
}

// A drain's wait: the test says when the line's queue is empty, so time
// moves on a tick at most, and its hook may act then.
void s_drain_wait(unsigned max_ms, bool keys) {
    s_present(true);
    if ((keys && input_waiting()) || termination.pending_signal) {
        ++sim.idle_waits;
        return;
    }
    // Here a max_ms of 0 is a real limit: the clock stands still, though on_idle still runs.
    pass_idle_time(std::min<uint64_t>(max_ms, ms_to_next_tick(sim.ms_of_day)));
}

bool s_key_pressed() {
    return sim.scan_pending || !sim.keys.empty();
}

uint8_t s_read_key() {
    // The second half of an extended key: the call before answered 0, and this one hands over the
    // scan code without touching the queue.
    if (sim.scan_pending) {
        sim.scan_pending = false;
        return sim.pending_scan;
    }
    uint64_t give_up = sim.elapsed_ms + ms_per_day;
    while (sim.keys.empty()) {
        if (!sim.on_idle || termination.pending_signal || sim.elapsed_ms >= give_up) {
            sim.scan_pending = true;  // no key can come: 0, 0
            sim.pending_scan = 0;
            return 0;
        }
        // Waiting for the local keyboard only: caller bytes do not end it.
        s_present(true);
        pass_idle_time(ms_to_next_tick(sim.ms_of_day));
    }
    sim_key k = sim.keys.front();
    sim.keys.pop_front();
    // The flags change when the key is read, not when it is pushed, so keys later in the script do
    // not show early.
    sim.flags.shift = k.shift;
    sim.flags.scroll_lock = k.scroll_lock;
    if (k.ch == 0) {
        sim.scan_pending = true;
        sim.pending_scan = k.scan;
    }
    return k.ch;
}

shift_state s_shift_flags() {
    return sim.flags;
}

void s_sound(unsigned hz) {
    end_tone();
    // A pitch of 18 or less just ends the tone before it and logs no new one.
    if (hz > 18) sim.tones.push_back({hz, sim.elapsed_ms, sim_sounding});
}

void s_nosound() {
    end_tone();
}

int64_t s_disk_total(int drive) {
    auto it = sim.disks.find(drive);
    return it == sim.disks.end() ? -1 : it->second.total;
}

int64_t s_disk_free(int drive) {
    auto it = sim.disks.find(drive);
    return it == sim.disks.end() ? -1 : it->second.free;
}

// The simulated line is the one line there is, and never stalls.
bool s_open(int port, const line_choice&, int64_t, std::string& why) {
    // Logged before the outcome is decided, so a refused open shows in link_events too.
    link_event(sim_link_call::open, port);
    if (!sim.open_succeeds) {
        why = "COM" + std::to_string(port + 1) + ": the simulated line does not open";
        return false;
    }
    sim.is_open = true;
    sim.port = port;
    return true;
}

void s_close() {
    link_event(sim_link_call::close);
    sim.is_open = false;
}

bool s_carrier() {
    return sim.carrier;
}

bool s_char_ready() {
    return !sim.received.empty();
}

int s_receive() {
    if (sim.received.empty()) return -1;
    uint8_t b = sim.received.front();
    sim.received.pop_front();
    return b;
}

// The caller's next byte, watched a simulated millisecond at a time so a
// test's hook can send it at the moment it wants.
bool s_wait_input(unsigned max_ms) {
    // The queue is looked at before the carrier and the limit, so bytes queued before a carrier
    // drop, or sent in the last millisecond, still count. A max_ms of 3 looks at 0, 1, 2 and 3 ms;
    // 0 looks once.
    for (unsigned waited = 0;; ++waited) {
        if (!sim.received.empty()) return true;
        if (!sim.carrier || waits_cut_short() || waited == max_ms) return false;
        sim_advance_ms(1);
        if (sim.on_idle) sim.on_idle();
    }
}

void s_send(const uint8_t* bytes, size_t n) {
    sim.sent.append(reinterpret_cast<const char*>(bytes), n);
}

void s_flush() {}

bool s_output_empty() {
    return sim.output_empty;
}

// Only the call is recorded; bytes already in sim.sent stay there.
void s_purge_output() {
    link_event(sim_link_call::purge);
}

void s_set_break(bool on) {
    sim.break_on = on;
    link_event(on ? sim_link_call::break_on : sim_link_call::break_off);
}

void s_set_dtr(bool on) {
    sim.dtr = on;
    link_event(on ? sim_link_call::dtr_on : sim_link_call::dtr_off);
}

int s_wait_fd() {
    return -1;
}

bool s_hangup_is_caller() {
    return sim.hangup_is_caller;
}

}  // namespace

void sim_fresh_termination() {
    termination.pending_signal = 0;
    termination.line_wanted_back = false;
    termination.caller_never_came = false;
    termination.error_number = 0;
    termination.has_error_address = false;
    termination.error_address = 0;
}

void sim_install() {
    // This also drops the hooks, scripts and clock settings of a test, so they have to be set
    // after sim_install.
    sim = sim_state{};
    crt_reset();
    // A signal left pending from an earlier run would end idle waits before the clock moves.
    sim_fresh_termination();
    pc.bios_ticks = s_bios_ticks;
    pc.get_date = s_get_date;
    pc.get_time = s_get_time;
    pc.delay_ms = s_delay_ms;
    pc.idle_wait = s_idle_wait;
    pc.drain_wait = s_drain_wait;
    pc.key_pressed = s_key_pressed;
    pc.read_key = s_read_key;
    pc.shift_flags = s_shift_flags;
    pc.present = s_present;
    pc.sound = s_sound;
    pc.nosound = s_nosound;
    pc.disk_total = s_disk_total;
    pc.disk_free = s_disk_free;
    // Filled by position. Several slots share a signature, as s_carrier and s_char_ready do, so
    // two swapped entries would still compile.
    pc.serial = serial_slots{s_open,        s_close,      s_carrier,    s_char_ready,  s_receive,
                             s_wait_input,  s_send,       s_flush,      s_output_empty, s_purge_output,
                             s_set_break,   s_set_dtr,    s_wait_fd,    nullptr,       s_hangup_is_caller};
}

void sim_advance_ms(uint64_t ms) {
    sim.elapsed_ms += ms;
    uint64_t t = sim.ms_of_day + ms;
    // One turn for each midnight passed: 48 hours from 10:00 on 3 January takes two turns and ends
    // at 10:00 on the 5th.
    while (t >= ms_per_day) {
        t -= ms_per_day;
        next_day();
    }
    sim.ms_of_day = static_cast<uint32_t>(t);
}

void sim_advance_ticks(uint32_t ticks) {
    // The step is worked out anew each time, because ticks last 54 or 55 ms and the one before
    // midnight 2; a fixed step would drift.
    for (uint32_t i = 0; i < ticks; ++i) sim_advance_ms(ms_to_next_tick(sim.ms_of_day));
}

// Moves neither the date nor elapsed_ms. The time must lie below 24:00, as ms_to_next_tick relies
// on it.
void sim_set_time(int hour, int minute, int second, int hundredths) {
    sim.ms_of_day = static_cast<uint32_t>(((hour * 60 + minute) * 60 + second) * 1000 + hundredths * 10);
}

// The month must be 1 to 12, since the calendar tables are read at month - 1.
void sim_set_date(int year, int month, int day) {
    sim.year = year;
    sim.month = month;
    sim.day = day;
}

uint32_t sim_ticks() {
    return ticks_at(sim.ms_of_day);
}

void sim_push_key(uint8_t ch, bool shift, bool scroll_lock) {
    sim.keys.push_back({ch, 0, shift, scroll_lock});
}

void sim_push_scan(uint8_t scan, bool shift, bool scroll_lock) {
    sim.keys.push_back({0, scan, shift, scroll_lock});
}

void sim_push_keys(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<uint8_t>(text[i]);
        // A zero byte takes the next byte as its scan code. A zero at the very end has none and is
        // pushed as a plain 0, which reads back as 0, 0. Text holding zeros needs a view with an
        // explicit length, as one made from a C string stops at the first.
        if (c == 0 && i + 1 < text.size())
            sim_push_scan(static_cast<uint8_t>(text[++i]));
        else
            sim_push_key(c);
    }
}

void sim_push_received(std::string_view bytes) {
    sim.received.insert(sim.received.end(), bytes.begin(), bytes.end());
}

// Bytes already received stay readable, and the line stays open until it is closed.
void sim_drop_carrier() {
    sim.carrier = false;
}

std::string sim_take_sent() {
    std::string s;
    s.swap(sim.sent);
    return s;
}

bool sim_speaker_on() {
    return !sim.tones.empty() && sim.tones.back().stop_ms == sim_sounding;
}

}  // namespace velk::platform
