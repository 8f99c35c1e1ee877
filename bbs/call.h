// The BBS's files of one call: the session record, the configuration and the
// caller's language file.
#pragma once
#include "bbs/language.h"
#include "bbs/records.h"
#include "common/served.h"

namespace velk::bbs {

struct call : common::records<session_record, system_config, language_state> {};

}  // namespace velk::bbs
