// Today's date and the time as text, and dates in the caller's chosen format.
#include "common/text.h"
#include "door/records.h"
#include "lang/language.h"
#include "platform/pc.h"

namespace common {

namespace {

std::string two_digits(int n) { return pad_left(int_to_text(n % 100), 2, '0'); }

// Characters from..from+count-1 (1-based) of a text, as far as it has them.
std::string_view chars(std::string_view s, size_t from, size_t count) {
    return from > s.size() ? std::string_view{} : s.substr(from - 1, count);
}

}  // namespace

std::string today_text() {
    int year = 0, month = 0, day = 0, day_of_week = 0;
    platform::pc.get_date(year, month, day, day_of_week);
    return two_digits(month) + "-" + two_digits(day) + "-" + two_digits(year);
}

std::string time_text(bool with_seconds, bool with_hundredths) {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
    platform::pc.get_time(hour, minute, second, hundredths);
    std::string t = two_digits(hour) + ":" + two_digits(minute);
    if (with_seconds) t += ":" + two_digits(second);
    if (with_hundredths) t += "." + two_digits(hundredths);
    return t;
}

std::string format_date(std::string_view date, int format) {
    date = date.substr(0, 8);
    uint8_t month = static_cast<uint8_t>(text_to_int(chars(date, 1, 2)));
    uint8_t day = static_cast<uint8_t>(text_to_int(chars(date, 4, 2)));
    uint8_t year = static_cast<uint8_t>(text_to_int(chars(date, 7, 2)));
    if (month < 1 || month > 12 || day < 1 || day > 31 || year > 99) return "Invalid  ";

    if (format == 0) format = door::session.d.DateFormat;
    std::string mm(chars(date, 1, 2)), dd(chars(date, 4, 2)), yy(chars(date, 7, 2));
    switch (format) {
    case 1: return dd + "-" + mm + "-" + yy + " ";
    case 2: return mm + "-" + dd + "-" + yy + " ";
    case 3: return yy + "-" + mm + "-" + dd + " ";
    default: {
        std::string t = std::string(chars(date, 4, 3)) + lang::get_prompt(383 + month) +
                        std::string(chars(date, 6, 3));
        if (t.size() > 255) t.resize(255);
        return t;
    }
    }
}

}  // namespace common
