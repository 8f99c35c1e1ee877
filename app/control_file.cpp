#include "app/control_file.h"

#include "app/partition.h"
#include "bbs/failure.h"
#include "bbs/log.h"
#include "bbs/records.h"
#include "common/text.h"
#include "door/session.h"
#include "pc/halt.h"
#include "term/output.h"

namespace velk::app {

int ctl_open(ctl_file& f, const std::string& name) {
    f.name = name;
    f.lines_read = 0;
    return platform::text_open_read(f.text, name);
}

namespace {

// The caller is told the file's name; where it lies on the BBS machine is
// for the sysop (the log and standard error).
[[noreturn]] void malformed_line(ctl_file& f, const std::string& what) {
    bbs::report_failure("Bad control file " + f.name + ": " + what);
    term::write_line("\xFE Error reading CTL file " + common::file_name_part(f.name));
    term::write_line("\xFE " + what);
    term::write_line("\xFE Please correct and run again!");
    platform::halt(0);
}

}  // namespace

bool read_ctl_line(ctl_file& f, uint16_t& line_no, std::string& key, std::string& value) {
    key.clear();
    value.clear();
    std::string line;
    while (platform::text_read_line(f.text, line, 255)) {
        ++f.lines_read;
        // A semicolon always starts a comment, so it can never be part of a value.
        size_t semicolon = line.find(';');
        if (semicolon != std::string::npos) line.erase(semicolon);
        line = common::trim(line);
        if (line.empty()) continue;
        std::string number = common::int_to_text(f.lines_read);
        size_t equals = line.find('=');
        if (equals == std::string::npos) malformed_line(f, "Missing '=' in line " + number);
        key = common::upper_text(common::trim(line.substr(0, equals)));
        value = common::trim(line.substr(equals + 1));
        if (key.empty()) malformed_line(f, "Missing identifier before '=' in line " + number);
        if (value.empty()) malformed_line(f, "Missing value for '" + key + "' in line " + number);
        line_no = f.lines_read;
        return false;
    }
    return true;
}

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
void note_entry_without_drive(const std::string& key, const std::string& value, uint16_t line_no) {
    if (!key.starts_with("DRIVE_") || value == "*" || drive_number(value) != 0) return;
    bbs::log_line("VELK.CTL line " + common::int_to_text(line_no) + ": " + key + " = " + value +
                  " is not taken as a drive letter (C to Z, in capitals); the entry shows no partition");
}

}  // namespace

void read_control_file() {
    settings() = settings_record{};
    const std::string& dir = bbs::session().program_directory;
    ctl_file f;
    if (ctl_open(f, dir + "VELK.CTL") != platform::io_ok) {
        bbs::report_failure("Cannot read the control file: " + platform::dos_failure_text() +
                            "; searched the program directory " + dir);
        term::write_line("`f14:`b4:\xFE ERROR reading VELK.CTL !!!");
    } else {
        uint16_t line_no = 0;
        std::string key, value;
        while (!read_ctl_line(f, line_no, key, value)) {
            std::string* slot = setting_for(key);
            if (slot == nullptr) {
                bbs::report_failure("Bad control file " + dir + "VELK.CTL: unknown key '" + key + "' in line " +
                                    common::int_to_text(line_no));
                term::write_line("`f14:`b4: \xFE Error reading Ctl VELK.CTL");
                term::write_line("`f14:`b4: \xFE Error in Ctl '" + key + "' in line " +
                                 common::int_to_text(line_no));
                bbs::log_line("\xFE ERROR IN CTL FILE !!! VELK.CTL");
                platform::halt(0);
            }
            *slot = value;
            note_entry_without_drive(key, value, line_no);
        }
    }
    // Without the BBS's name there is nothing to return the caller to.
    if (settings().sysname.empty()) {
        if (f.lines_read > 0)
            bbs::report_failure("The control file " + dir + "VELK.CTL gives no SYSNAME (the BBS the caller returns to)");
        platform::halt(0);
    }
}

}  // namespace velk::app
