// The BBS's files of one call: the session record, the configuration, the
// caller's language file and what the sysop was told of the log.
#pragma once
#include "bbs/language.h"
#include "bbs/log.h"
#include "bbs/records.h"
#include "common/served.h"

namespace velk::bbs {

struct call : common::records<session_record, system_config, language_state, log_state> {};

}  // namespace velk::bbs
