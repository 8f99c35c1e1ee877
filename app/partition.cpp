#include "app/partition.h"

#include <velk/door.h>

namespace velk::app {

// Only a bare upper-case letter names a drive; A and B are floppies, which
// a caller has no business looking at.
uint8_t drive_number(std::string_view value) {
    if (value.size() == 1 && value[0] >= 'C' && value[0] <= 'Z')
        return static_cast<uint8_t>(value[0] - 'A' + 1);
    return 0;
}

namespace {

// Kilobytes of a byte count as the platform reports it; -1 (no such drive)
// shows as 0. Today's disks do not fit 32 bits, so this stays 64-bit.
std::string kilobytes(int64_t bytes) {
    return std::to_string(bytes < 0 ? 0 : bytes / 1024);
}

std::string box_row(char left, char line, char middle, char right) {
    return std::string(1, left) + std::string(15, line) + middle + std::string(16, line) +
           middle + std::string(14, line) + right;
}

void write_at(int x, int y, const std::string& s) {
    kit::move_to(x, y);
    kit::print_line(s);
}

}  // namespace

void select_partition(std::string_view value) {
    if (value == "*") {
        kit::clear_screen();
        kit::print_line("`c:This function is no available !!!");
        kit::print_line("`c:`f4:Because your sysop did not define that one.");
        kit::wait(1010);
        return;
    }
    chosen_drive().number = drive_number(value);
    chosen_drive().label = std::string(value.substr(0, 254)) + ":";
    partition_screen();
}

void partition_screen() {
    kit::clear_screen();
    if (chosen_drive().number == 0 || chosen_drive().label == "*:") return;

    const std::string cells = box_row('\xB3', ' ', '\xB3', '\xB3');
    write_at(12, 3, box_row('\xDA', '\xC4', '\xC2', '\xBF'));
    write_at(12, 4, cells);
    write_at(12, 5, box_row('\xC3', '\xC4', '\xC5', '\xB4'));
    write_at(12, 6, cells);
    write_at(12, 7, box_row('\xC0', '\xC4', '\xC1', '\xD9'));

    kit::set_colour(14);
    write_at(14, 4, "Name of drive");
    write_at(30, 4, "Total size(KB)");
    write_at(47, 4, "KBs left");

    kit::set_colour(12);
    write_at(16, 6, chosen_drive().label);

    kit::move_to(12, 9);
    kit::print("`f15:>");
    kit::set_colour(10);
    progress_bar();

    kit::move_to(30, 6);
    kit::set_colour(4);
    kit::print_line(kilobytes(kit::disk_total(chosen_drive().number)));
    write_at(47, 6, kilobytes(kit::disk_free(chosen_drive().number)));

    kit::set_colour(11);
    kit::log("\xFE VELK . User Checked some drive .\xFE");

    kit::move_to(5, 19);
    kit::set_colour(2);
    kit::print("Press RETURN 2 go on ");
    kit::input_line();
}

// The animations use plain pauses on purpose: they are short, and nothing
// the caller types is lost meanwhile, it just waits in the buffers.
void progress_bar() {
    for (int i = 0; i < 10; ++i) kit::print("\xB0");
    kit::move_to(kit::column() - 10, kit::row());
    kit::sleep(150);
    static constexpr unsigned pauses[10] = {160, 150, 60, 250, 60, 350, 60, 270, 60, 150};
    for (unsigned ms : pauses) {
        kit::print("\xB2");
        kit::sleep(ms);
    }
}

void dots() {
    for (int i = 0; i < 19; ++i) {
        kit::print(".");
        kit::sleep(100);
    }
    kit::print_line(".");
}

}  // namespace velk::app
