// Key input and supervision of one call: type-ahead and time, the status bar,
// the hot-key table. Making it also hands the supervised keys to its output
// device below.
#pragma once
#include "common/served.h"
#include "supervise/hotkeys.h"
#include "supervise/keys.h"
#include "supervise/status.h"
#include "term/call.h"

namespace velk::supervise {

struct call : term::call, common::records<key_state, status_state, hot_key_state> {
    call() { term::term_records::own<term::key_slots>() = supervised_keys(); }
};

}  // namespace velk::supervise
