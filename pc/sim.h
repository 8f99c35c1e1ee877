// The simulated PC: a second filling of platform::pc for tests that must
// control time and devices. Its clock moves only when the door waits
// (delay_ms, idle_wait) or the test says so; the local keyboard plays a
// script; the link has a carrier the test can drop, a receive queue and a
// record of everything the door did to it; the speaker keeps a log; the
// disks have the sizes the test gives them. A whole call plays in
// milliseconds.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"

namespace velk::platform {

struct sim_key {
    uint8_t ch = 0;            // 0: extended key, scan follows
    uint8_t scan = 0;
    bool shift = false;        // Shift held with this key
    bool scroll_lock = false;  // Scroll Lock state once this key is read
};

struct sim_tone {
    unsigned hz = 0;
    uint64_t start_ms = 0;
    uint64_t stop_ms = 0;      // sim_sounding while it still sounds
};
constexpr uint64_t sim_sounding = UINT64_MAX;

enum class sim_link_call { open, close, dtr_on, dtr_off, purge, break_on, break_off };

struct sim_link_event {
    sim_link_call call;
    int port = 0;              // for open
    uint64_t at_ms = 0;
};

struct sim_disk {
    int64_t total = -1;
    int64_t free = -1;
};

struct sim_state {
    // Clock: the date and the milliseconds since its midnight; elapsed_ms
    // counts from sim_install and never wraps.
    int year = 2000, month = 1, day = 3;
    uint32_t ms_of_day = 10 * 3600 * 1000;
    uint64_t elapsed_ms = 0;

    // Local keyboard.
    std::deque<sim_key> keys;
    bool scan_pending = false;
    uint8_t pending_scan = 0;
    shift_state flags;         // of the key read last; a test may set it

    // Link.
    bool open_succeeds = true;
    bool is_open = false;
    int port = -1;
    bool carrier = true;
    bool dtr = true;
    bool break_on = false;
    bool output_empty = true;
    // Whether a SIGHUP means the caller's line went away (the line is the
    // process's terminal); off, as for a socket: SIGHUP is the sysop's.
    bool hangup_is_caller = false;
    std::deque<uint8_t> received;   // caller bytes not yet read by the door
    std::string sent;               // every byte the door sent, in order
    std::vector<sim_link_event> link_events;

    // Speaker.
    std::vector<sim_tone> tones;

    // Disks by drive number (1 = A); a drive not listed answers -1.
    std::map<int, sim_disk> disks;

    // Idle waits last as long as the door asks, as on the real machine;
    // off, a wait ends at the next tick at the latest, so a test's hook
    // sees every tick.
    bool whole_waits = false;

    // Called after each idle wait has moved the clock, so a test can act at
    // a simulated time (press a key, drop the carrier, ...).
    std::function<void()> on_idle;
    // Called as each idle wait begins, before anything moves: a test sees
    // what the door has done by the time it waits.
    std::function<void()> on_wait;

    // Counters a test may look at.
    uint64_t idle_waits = 0;
    uint64_t presents = 0;
    uint64_t bells = 0;
};

extern sim_state sim;

// Fresh simulated PC in every slot of pc (serial included), its termination
// state as before any signal or run-time error.
void sim_install();
// The termination state of a fresh PC: no signal waits, nothing asks for the
// line, no run-time error has been.
void sim_fresh_termination();

// Clock.
void sim_advance_ms(uint64_t ms);
void sim_advance_ticks(uint32_t ticks);   // exactly that many ticks later
void sim_set_time(int hour, int minute, int second, int hundredths = 0);
void sim_set_date(int year, int month, int day);
uint32_t sim_ticks();                     // what bios_ticks answers now

// Local keyboard script. read_key on an empty script waits (idle waits, so
// on_idle can push keys) up to a simulated day when there is an on_idle
// hook, and otherwise answers 0, 0 at once like a missing keyboard.
// sim_push_keys takes "\0" + scan as an extended key.
void sim_push_key(uint8_t ch, bool shift = false, bool scroll_lock = false);
void sim_push_scan(uint8_t scan, bool shift = false, bool scroll_lock = false);  // 0 + scan
void sim_push_keys(std::string_view text);

// Link.
void sim_push_received(std::string_view bytes);  // bytes from the caller
void sim_drop_carrier();
std::string sim_take_sent();                      // sent bytes so far, emptied

// Speaker.
bool sim_speaker_on();

}  // namespace velk::platform
