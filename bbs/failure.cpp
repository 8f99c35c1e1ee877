#include "bbs/failure.h"

#include "bbs/log.h"
#include "posix/report.h"

namespace velk::bbs {

void report_failure(std::string_view text) {
    log_line(text);
    platform::report_to_sysop(text);
}

}  // namespace velk::bbs
