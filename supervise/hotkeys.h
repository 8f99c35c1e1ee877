// The sysop's hot keys: a table of handlers by scan code.
#pragma once
#include <cstdint>

namespace supervise {

using hot_key_proc = void (*)();
constexpr int hot_key_slots = 151;
extern hot_key_proc hot_key_table[hot_key_slots];

void install_default_hot_keys();

void hk_quit();
void hk_paging_options();
void hk_security();
void hk_garbage();
void hk_hangup();
void hk_lockout();
void hk_chat();
void hk_sysop_next();
void hk_time_up();
void hk_time_down();

}  // namespace supervise
