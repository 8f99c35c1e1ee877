// The sysop's hot keys: a table of handlers by scan code, dispatched by the
// key poll for extended keys typed on the local keyboard.
#pragma once
#include <cstdint>

namespace supervise {

using hot_key_proc = void (*)();
constexpr int hot_key_slots = 151;
extern hot_key_proc hot_key_table[hot_key_slots];

void clear_hot_keys();             // every slot empty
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

}  // namespace supervise
