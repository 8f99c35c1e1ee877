// The BBS's configuration CONFIG.RA, and the per-level limits of LIMITS.CTL
// for a security change during the call.
#include "bbs/sysconfig.h"

#include <array>
#include <string>

#include "common/text.h"
#include "bbs/records.h"
#include "posix/dosfile.h"
#include "pc/halt.h"
#include "pc/stdtext.h"

namespace velk::bbs {

namespace {

// Field k (1-based) of a LIMITS.CTL line: k - 1 words dropped from the
// front, so a short line repeats its last number. Only spaces separate.
uint16_t limits_field(const std::string& line, int k) {
    size_t start = 0;
    for (int i = 1; i < k; ++i) {
        const size_t space = line.find(' ', start);
        if (space == std::string::npos) break;
        start = line.find_first_not_of(' ', space);
        if (start == std::string::npos) start = line.size();
    }
    const size_t end = line.find(' ', start);
    return static_cast<uint16_t>(common::text_to_int(line.substr(start, end - start)));
}

// The LIMITS.CTL column for the caller's speed, or -1 for a speed the file
// has no column for.
int speed_column(uint16_t baud) {
    switch (baud) {
        case 0:
        case 300: return 0;
        case 1200: return 1;
        case 2400: return 2;
        case 4800: return 3;
        case 9600: return 4;
        default: return -1;
    }
}

}  // namespace

void read_config() {
    platform::dos_file f;
    constexpr uint8_t mode = platform::open_read | platform::share_deny_write;
    if (platform::dos_open(f, "Config.Ra", mode) != platform::io_ok &&
        platform::dos_open(f, config().SystemDirectory + "Config.RA", mode) != platform::io_ok) {
        platform::out_line("\xFE Error opening CONFIG.RA!");
        config().c.LogFileName.set(config().SystemDirectory + "TOVA.LOG");
        config().c.StatusBack = 7;
        config().c.WantChatFore = 7;
    } else {
        auto* image = reinterpret_cast<uint8_t*>(&config().c);
        size_t total = 0;
        while (total < config_size) {
            size_t got = 0;
            const int result = platform::dos_read(f, image + total, config_size - total, got);
            if (result != platform::io_ok) platform::run_error(result);
            if (got == 0) break;
            total += got;
        }
        const int result = platform::dos_close(f);
        if (result != platform::io_ok) platform::run_error(result);
        config().ConfigLoaded = true;
    }
    // Without CONFIG.RA this is empty: the current directory stands in for
    // the system directory from here on.
    config().SystemDirectory = common::add_backslash(config().c.SysPath.str());
}

void apply_limits(uint16_t level) {
    platform::text_file t;
    if (platform::text_open_read(t, config().SystemDirectory + "LIMITS.CTL") == platform::io_ok) {
        uint16_t best = 0, daily = 0;
        std::array<uint16_t, 5> speed{};
        std::string line;
        while (platform::text_read_line(t, line)) {
            line = common::trim(line.substr(0, line.find(';')));
            if (line.empty()) continue;
            const uint16_t l = limits_field(line, 1);
            // The best level not above the new one; of equal levels the
            // first line wins, and level 0 never applies.
            if (l > best && l <= level) {
                best = l;
                daily = limits_field(line, 2);
                for (int k = 0; k < 5; ++k) speed[k] = limits_field(line, k + 3);
            }
        }

        exitinfo_image& d = session().d;
        d.TimeLeft = daily > d.TimeUsedToday ? static_cast<uint16_t>(daily - d.TimeUsedToday) : 1;
        // No line for the level: the caller keeps the speed limit it had.
        const int column = speed_column(d.Baud);
        if (best != 0 && column >= 0) d.SpeedLimit = speed[column];
    }
    session().d.SecurityLevel = level;
}

}  // namespace velk::bbs
