// A "MM-DD-YY" date as the caller wants to read it.
#pragma once
#include <string>
#include <string_view>

namespace velk::bbs {

// format 0: the caller's own DateFormat; 1 DD-MM-YY, 2 MM-DD-YY, 3 YY-MM-DD,
// anything else "DD-Mon-YY" with the month name from the language file.
std::string format_date(std::string_view date, int format);

}  // namespace velk::bbs
