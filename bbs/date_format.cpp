// Dates in the caller's chosen format; the month names come from the
// language file.
#include "bbs/date_format.h"

#include "bbs/language.h"
#include "bbs/records.h"
#include "common/text.h"

namespace velk::bbs {

namespace {

// Characters from..from+count-1 (1-based) of a text, as far as it has them.
std::string_view chars(std::string_view s, size_t from, size_t count) {
    return from > s.size() ? std::string_view{} : s.substr(from - 1, count);
}

}  // namespace

std::string format_date(std::string_view date, int format) {
    date = date.substr(0, 8);
    uint8_t month = static_cast<uint8_t>(common::text_to_int(chars(date, 1, 2)));
    uint8_t day = static_cast<uint8_t>(common::text_to_int(chars(date, 4, 2)));
    uint8_t year = static_cast<uint8_t>(common::text_to_int(chars(date, 7, 2)));
    if (month < 1 || month > 12 || day < 1 || day > 31 || year > 99) return "Invalid  ";

    if (format == 0) format = session().d.DateFormat;
    std::string mm(chars(date, 1, 2)), dd(chars(date, 4, 2)), yy(chars(date, 7, 2));
    switch (format) {
    case 1: return dd + "-" + mm + "-" + yy + " ";
    case 2: return mm + "-" + dd + "-" + yy + " ";
    case 3: return yy + "-" + mm + "-" + dd + " ";
    default: {
        std::string t = std::string(chars(date, 4, 3)) + get_prompt(383 + month) +
                        std::string(chars(date, 6, 3));
        if (t.size() > 255) t.resize(255);
        return t;
    }
    }
}

}  // namespace velk::bbs
