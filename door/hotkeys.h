// The sysop's default hot keys: what each of the ten default slots does.
#pragma once

namespace velk::door {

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
