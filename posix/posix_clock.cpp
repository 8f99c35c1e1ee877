// The PC clock on the host: local time, BIOS ticks since local midnight and
// the plain delay.
#include <poll.h>
#include <time.h>

#include "pc/halt.h"
#include "posix/posix.h"
#include "posix/serial_line.h"

namespace velk::platform {

namespace {

// The door asks for the ticks between every few bytes it sends, and
// localtime_r takes a lock and looks at the time zone on every call: the
// local time is worked out once a second.
struct local_second {
    time_t at = -1;
    tm local{};
};
local_second last_second;

// Microseconds since local midnight, and the local time.
uint64_t us_since_midnight(tm& local, timespec& now) {
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != last_second.at) {
        localtime_r(&now.tv_sec, &last_second.local);
        last_second.at = now.tv_sec;
    }
    local = last_second.local;
    uint64_t secs = static_cast<uint64_t>(local.tm_hour) * 3600 + static_cast<uint64_t>(local.tm_min) * 60 +
                    static_cast<uint64_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    return secs * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

constexpr uint64_t tick_num = 1193180, tick_den = 65536ULL * 1'000'000;  // ticks per microsecond

}  // namespace

int64_t posix_monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

uint32_t posix_bios_ticks() {
    tm local;
    timespec now;
    return static_cast<uint32_t>(us_since_midnight(local, now) * tick_num / tick_den);
}

unsigned posix_ms_to_next_tick() {
    tm local;
    timespec now;
    uint64_t us = us_since_midnight(local, now);
    uint64_t next_tick = us * tick_num / tick_den + 1;
    uint64_t next_us = (next_tick * tick_den + tick_num - 1) / tick_num;
    uint64_t ms = (next_us - us + 999) / 1000;
    return ms == 0 ? 1 : static_cast<unsigned>(ms);
}

void posix_get_date(int& year, int& month, int& day, int& day_of_week) {
    tm local;
    timespec now;
    us_since_midnight(local, now);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    day_of_week = local.tm_wday;
}

void posix_get_time(int& hour, int& minute, int& second, int& hundredths) {
    tm local;
    timespec now;
    us_since_midnight(local, now);
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec > 59 ? 59 : local.tm_sec;
    hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
}

// A termination signal or the caller's line going ends the pause: the door
// acts on it at once, not after the pauses of an animation.
void posix_delay_ms(unsigned ms) {
    if (pc.present) pc.present(true);
    if (pc.serial.flush) pc.serial.flush();
    const int64_t until = posix_monotonic_ms() + ms;
    // poll passes over a descriptor of -1.
    pollfd p[2] = {{signal_wake_fd(), POLLIN, 0}, {pc.serial.wait_fd ? pc.serial.wait_fd() : -1, POLLRDHUP, 0}};
    while (termination.pending_signal == 0 && !line_gone()) {
        const int64_t left = until - posix_monotonic_ms();
        if (left <= 0 || poll(p, 2, static_cast<int>(left)) < 0) return;
        if (p[0].revents) drain_wake_pipe();
        if (p[1].revents) return;
    }
}

}  // namespace velk::platform
