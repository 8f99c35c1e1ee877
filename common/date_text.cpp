// Today's date and the time as text.
#include "common/text.h"
#include "pc/pc.h"

namespace velk::common {

namespace {

// The remainder keeps the last two digits, so a year of 2024 becomes "24"; a zero comes back from
// int_to_text as "0" and is padded to "00".
std::string two_digits(int n) { return pad_left(int_to_text(n % 100), 2, '0'); }

}  // namespace

std::string today_text() {
    int year = 0, month = 0, day = 0, day_of_week = 0;
    platform::pc.get_date(year, month, day, day_of_week);
    return two_digits(month) + "-" + two_digits(day) + "-" + two_digits(year);
}

// The hour is padded too: with both flags set, 9:05 reads like "09:05:07.42".
std::string time_text(bool with_seconds, bool with_hundredths) {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
    platform::pc.get_time(hour, minute, second, hundredths);
    std::string t = two_digits(hour) + ":" + two_digits(minute);
    if (with_seconds) t += ":" + two_digits(second);
    if (with_hundredths) t += "." + two_digits(hundredths);
    return t;
}

}  // namespace velk::common
