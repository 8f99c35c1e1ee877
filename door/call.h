// The door kit's whole call: every layer's records, from the BBS's files up to
// the sysop chat. A door built on the kit makes one for its call and keeps it
// until the exit procedure has run.
#pragma once
#include "chat/call.h"
#include "common/served.h"
#include "door/hotkeys.h"

namespace velk::door {

struct call : chat::call, common::records<garbage_state> {};

}  // namespace velk::door
