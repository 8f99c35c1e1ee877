#include "app/control_file.h"

#include "app/partition.h"

namespace velk::app {

namespace {

// Where a key of VELK.CTL is kept; nullptr for a key the door does not know.
std::string* setting_for(const std::string& key) {
    if (key == "SYSNAME") return &settings().sysname;
    if (key == "NO_DRIVES") return &settings().no_drives;
    if (key == "NOPAGE") return &settings().nopage;
    for (int i = 0; i < 10; ++i)
        if (key == "DRIVE_" + std::to_string(i + 1)) return &settings().drive[i];
    return nullptr;
}

// An entry that names no drive is still offered, under its value as label,
// and shows nothing when chosen; a sysop who wrote "c" for C wants to know.
void note_entry_without_drive(const std::string& key, const std::string& value, unsigned short line_no) {
    if (!key.starts_with("DRIVE_") || value == "*" || drive_number(value) != 0) return;
    kit::log("VELK.CTL line " + std::to_string(line_no) + ": " + key + " = " + value +
                  " is not taken as a drive letter (C to Z, in capitals); the entry shows no partition");
}

}  // namespace

void read_control_file() {
    settings() = settings_record{};
    const std::string dir = kit::program_directory();
    ctl_file f;
    if (ctl_open(f, dir + "VELK.CTL") != 0) {
        kit::report("Cannot read the control file: " + kit::open_failure() + "; searched the program directory " + dir);
        kit::print_line("`f14:`b4:\xFE ERROR reading VELK.CTL !!!");
    } else {
        unsigned short line_no = 0;
        std::string key, value;
        while (!read_ctl_line(f, line_no, key, value)) {
            std::string* slot = setting_for(key);
            if (slot == nullptr) {
                kit::report("Bad control file " + dir + "VELK.CTL: unknown key '" + key + "' in line " +
                            std::to_string(line_no));
                kit::print_line("`f14:`b4: \xFE Error reading Ctl VELK.CTL");
                kit::print_line("`f14:`b4: \xFE Error in Ctl '" + key + "' in line " + std::to_string(line_no));
                kit::log("\xFE ERROR IN CTL FILE !!! VELK.CTL");
                kit::end(0);
            }
            *slot = value;
            note_entry_without_drive(key, value, line_no);
        }
    }
    // Without the BBS's name there is nothing to return the caller to.
    if (settings().sysname.empty()) {
        if (f.lines_read > 0)
            kit::report("The control file " + dir + "VELK.CTL gives no SYSNAME (the BBS the caller returns to)");
        kit::end(0);
    }
}

}  // namespace velk::app
