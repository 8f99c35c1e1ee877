// The output device of one call: the pipeline stages, the screen state and
// the stop keys, and the key input above that the output waits on.
#pragma once
#include "common/served.h"
#include "link/call.h"
#include "term/avatar_actions.h"
#include "term/avatar_stage.h"
#include "term/code_stage.h"
#include "term/control_codes.h"
#include "term/display_file.h"
#include "term/key_slots.h"
#include "term/local_ansi.h"
#include "term/output.h"
#include "term/screen_ops.h"
#include "term/sending.h"
#include "term/stop_check.h"
#include "term/terminal.h"

namespace velk::term {

using term_records = common::records<device_state, avatar_state, avatar_action_state, ansi_state, code_state, control_state,
                                     sending_state, screen_state, stop_state, key_slots, caller_terminal,
                                     display_search_state>;

struct call : link::call, term_records {
    call() = default;
    // A call that ends gives the console the devices it saved itself, also
    // when a newer call is served by then.
    ~call() { term_restore_device(term_records::own<device_state>()); }
};

}  // namespace velk::term
