/*
 * Holds the session and configuration records, whose file images start zeroed.
 */
#include "bbs/records.h"

namespace bbs {

session_record session{};
system_config config{};

}  // namespace bbs
