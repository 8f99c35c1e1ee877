// The sysop's default hot keys: what each of the ten default slots does.
#pragma once
#include <optional>
#include <random>

#include "common/served.h"

namespace velk::door {

// The noise ALT-G sends, drawn from a generator of the call's own: seeded
// from the clock when the sysop first asks for it.
struct garbage_state {
    std::optional<std::minstd_rand> random;
};

inline garbage_state& garbage() { return common::served<garbage_state>(); }

void install_default_hot_keys();   // the ten default slots

[[noreturn]] void hk_quit();
void hk_paging_options();
void hk_security();
void hk_garbage();
void hk_hangup();
[[noreturn]] void hk_lockout();
void hk_chat();
void hk_next_on();
void hk_time_up();
void hk_time_down();

}  // namespace velk::door
