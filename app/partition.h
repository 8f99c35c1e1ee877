// The partition check: a menu entry's drive in a box with its total size and
// free space, and the two little animations of the door.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>


namespace velk::app {

struct drive_choice {
    std::string label;          // the entry's value and a colon
    uint8_t number = 0;         // DOS numbering, 3 = C; 0 = no drive
};

drive_choice& chosen_drive();

// The DOS drive a menu entry's value names (3 = C), 0 for none.
uint8_t drive_number(std::string_view value);
// Called by the menu with the entry's value from VELK.CTL.
void select_partition(std::string_view value);
void partition_screen();
void progress_bar();
void dots();

}  // namespace velk::app
