// The sysop's hot keys: a table of handlers by scan code, dispatched by the
// key poll for extended keys typed on the local keyboard.
#pragma once
#include <cstdint>

#include "common/served.h"

namespace velk::supervise {

using hot_key_proc = void (*)();
constexpr int hot_key_slots = 151;
struct hot_key_state {
    hot_key_proc table[hot_key_slots] = {};
};

inline hot_key_proc (&hot_key_table())[hot_key_slots] { return common::served<hot_key_state>().table; }

void clear_hot_keys();             // every slot empty

}  // namespace velk::supervise
