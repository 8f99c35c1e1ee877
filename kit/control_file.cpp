// Control files of a door: "KEY = value" a line, read by one line reader.
#include <velk/door.h>

#include "bbs/failure.h"
#include "common/text.h"
#include "pc/halt.h"
#include "posix/dosfile.h"
#include "term/output.h"

namespace velk::kit {

struct ctl_file::text {
    platform::text_file t;
};

ctl_file::ctl_file() : file(std::make_unique<text>()) {}
ctl_file::~ctl_file() = default;

int ctl_open(ctl_file& f, const std::string& name) {
    f.name = name;
    f.lines_read = 0;
    return platform::text_open_read(f.file->t, name);
}

std::string open_failure() { return platform::dos_failure_text(); }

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

bool read_ctl_line(ctl_file& f, unsigned short& line_no, std::string& key, std::string& value) {
    key.clear();
    value.clear();
    std::string line;
    while (platform::text_read_line(f.file->t, line, 255)) {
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

}  // namespace velk::kit
