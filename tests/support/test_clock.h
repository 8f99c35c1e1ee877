// The simulated PC for one test, with a clock the test sets.
#pragma once
#include <optional>

#include "pc/pc.h"
#include "pc/sim.h"
#include "tests/support/slot_override.h"

using namespace velk;

namespace test_clock {

inline std::optional<test_support::slot_override<platform::pc_slots>> machine;

inline void set(int year, int month, int day, int hour, int minute, int second, int hundredths) {
    platform::sim_set_date(year, month, day);
    platform::sim_set_time(hour, minute, second, hundredths);
}
inline void install() {
    machine.emplace(platform::pc);
    platform::sim_install();
}
inline void remove() { machine.reset(); }

}  // namespace test_clock
