// The sysop's two-line status bar at the bottom of the local screen, and the
// paging mode it shows.
#pragma once
#include <cstdint>
#include <string>

#include "common/served.h"

namespace velk::supervise {

struct status_state {
    uint8_t current_page = 10;        // 10: no status bar
    bool status_keys_off = false;
    // F8's page: the door's own two lines, blank until the door gives them.
    std::string door_page[2];
};

inline status_state& status() { return common::served<status_state>(); }

// 1-10: show page n unless it is shown; 11-20: show page n - 10 anew.
void status_draw(uint8_t n);
// Attributes of the bar and of its blinking "[WANTS CHAT]" mark.
uint8_t status_colours();
uint8_t wants_chat_colours();

// Paging modes kept in PageStat.RA.
constexpr uint8_t paging_by_hours = 1;
constexpr uint8_t paging_off = 2;
constexpr uint8_t paging_on = 3;

uint8_t paging_status();              // 0: paging off now, 1: on
uint8_t read_page_stat();
void write_page_stat(uint8_t mode);
uint8_t age_in_years();

}  // namespace velk::supervise
