// The simulated PC for one test, with a clock the test sets.
#pragma once
#include "pc/pc.h"
#include "pc/sim.h"

using namespace velk;

namespace test_clock {

inline platform::pc_slots saved;

inline void set(int year, int month, int day, int hour, int minute, int second, int hundredths) {
    platform::sim_set_date(year, month, day);
    platform::sim_set_time(hour, minute, second, hundredths);
}
inline void install() {
    saved = platform::pc;
    platform::sim_install();
}
inline void remove() { platform::pc = saved; }

}  // namespace test_clock
