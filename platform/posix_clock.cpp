// The PC clock on the host: local time, BIOS ticks since local midnight and
// the plain delay.
#include <time.h>

#include <cerrno>

#include "platform/posix.h"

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

void posix_delay_ms(unsigned ms) {
    if (pc.present) pc.present(true);
    if (pc.serial.flush) pc.serial.flush();
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace velk::platform
