// The sysop's two-line status bar at the bottom of the local screen, and the
// paging mode it shows.
#pragma once
#include <cstdint>
#include <string>

namespace supervise {

struct status_state {
    uint8_t current_page = 10;        // 10: no status bar
    bool status_keys_off = false;
};

extern status_state status;

void status_draw(uint8_t n);
uint8_t paging_status();
uint8_t read_page_stat();
void write_page_stat(uint8_t mode);
uint8_t age_in_years();
std::string flag_string(uint8_t flags);

}  // namespace supervise
