// The paging mode of PageStat.RA and the paging hours of the configuration.
#include <charconv>

#include "common/text.h"
#include "bbs/failure.h"
#include "bbs/records.h"
#include "posix/dosfile.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "supervise/status.h"

namespace velk::supervise {

namespace {

std::string page_stat_name() { return bbs::config().SystemDirectory + "PageStat.RA"; }

bool within_paging_hours() {
    int year = 0, month = 0, day = 0, day_of_week = 0;
    platform::pc.get_date(year, month, day, day_of_week);
    const std::string now = common::time_text(false, false);
    const std::string start = bbs::config().c.PagingStart[day_of_week % 7].str();
    const std::string end = bbs::config().c.PagingEnd[day_of_week % 7].str();
    if (start < end) return start < now && now < end;
    // Hours that run past midnight; equal (or empty) hours mean all day.
    return now > start || now < end;
}

}  // namespace

uint8_t paging_status() {
    switch (read_page_stat()) {
    case paging_off: return 0;
    case paging_on: return 1;
    default: return within_paging_hours() ? 1 : 0;  // the hours decide, also for unknown modes
    }
}

uint8_t read_page_stat() {
    platform::text_file t;
    if (platform::text_open_read(t, page_stat_name()) != platform::io_ok) return paging_by_hours;
    std::string line;
    const bool got = platform::text_read_line(t, line);
    int32_t mode = 0;
    const char* first = line.data();
    const char* last = first + line.size();
    const auto [end, err] = std::from_chars(first, last, mode);
    // The whole line must be the number: "2 " is not a mode.
    if (!got || line.empty() || err != std::errc() || end != last) return paging_by_hours;
    return static_cast<uint8_t>(mode);
}

void write_page_stat(uint8_t mode) {
    platform::text_file t;
    int result = platform::text_create(t, page_stat_name());
    if (result == platform::io_ok) {
        result = platform::text_write_line(t, common::int_to_text(mode));
        const int closed = platform::text_close(t);
        if (result == platform::io_ok) result = closed;
    } else {
        // The run-time error says only its number; the sysop learns which
        // file and why (a link planted in its place among the reasons).
        bbs::report_failure("PageStat.RA not written: " + platform::dos_failure_text());
    }
    if (result != platform::io_ok) platform::run_error(result);
}

}  // namespace velk::supervise
