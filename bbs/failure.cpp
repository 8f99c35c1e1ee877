/*
 * Logs the text, then reports it to the sysop even if the log refused it.
 */
#include "bbs/failure.h"

#include "bbs/log.h"
#include "bbs/records.h"
#include "posix/report.h"

namespace velk::bbs {

void report_failure(std::string_view text) {
    log_line(text);
    platform::report_to_sysop(text, session().line);
}

}  // namespace velk::bbs
