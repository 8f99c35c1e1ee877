// The sysop's hot keys: a table of handlers by scan code, dispatched by the
// key poll for extended keys typed on the local keyboard.
#pragma once
#include <cstdint>

namespace supervise {

using hot_key_proc = void (*)();
constexpr int hot_key_slots = 151;
extern hot_key_proc hot_key_table[hot_key_slots];

void clear_hot_keys();             // every slot empty

}  // namespace supervise
