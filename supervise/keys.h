// Key input from both keyboards and the supervision of the call: time
// accounting, carrier watch, the caller's minutes, inactivity, hot keys and
// status pages. Every wait of the door goes through key_poll.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/served.h"
#include "term/key_slots.h"

namespace velk::supervise {

struct key_state {
    std::string local_buf;            // local type-ahead, at most 255
    std::string remote_buf;           // remote type-ahead, at most 255
    bool pending_remote_pair = false;
    bool pending_local_pair = false;  // the sysop's extended key's scan code comes next
    uint16_t local_run = 0;           // the sysop's keys handed out while a caller's key waited
    bool last_key_local = false;      // last key source
    uint16_t idle_ticks = 0;
    uint16_t idle_mark = 0;
    uint16_t used_ticks = 0;
    int32_t last_tick_stamp = 0;
    bool idle_timing_on = true;
    bool time_frozen = false;
    bool hot_keys_enabled = true;
    bool sysop_hung_up = false;       // ALT-H dropped the line: its carrier loss is no surprise
    void (*time_warning_hook)(uint16_t minutes_left) = nullptr;
    bool (*inactivity_hook)(uint16_t idle_minutes) = nullptr;
    uint16_t shown_time_left = 0;
    bool shown_wants_chat = false;
    uint32_t clock_shown_at = 0;
};

inline key_state& keys() { return common::served<key_state>(); }

constexpr uint16_t ticks_per_minute = 1092;
// A type-ahead buffer takes no more keys once it holds this many.
constexpr size_t type_ahead_limit = 250;
// Ticks in a day: the count starts again from zero at midnight.
constexpr uint32_t ticks_per_day = static_cast<uint32_t>(86400ull * 1193180 / 65536);

bool key_poll();
uint8_t key_get();
uint8_t key_get_from(std::string_view set);
void supervised_delay(uint16_t ms);
// The next key_get returns k again, from the keyboard the last key came from.
void key_put_back(uint8_t k);
// The supervised key input, as the output device below waits on it.
term::key_slots supervised_keys();
void supervise();
// Milliseconds a wait may sleep before supervision has something due.
unsigned ms_until_due();
// How long that many ticks take, rounded up.
unsigned ms_for_ticks(uint32_t ticks);
void account_ticks();
void adjust_time(int16_t n);
void default_time_warning(uint16_t minutes_left);
bool default_inactivity_check(uint16_t idle_minutes);

// The call ends because the caller's line is gone: logged, exit code 0.
[[noreturn]] void carrier_lost();

}  // namespace velk::supervise
