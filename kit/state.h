// The kit's own part of a call: the door that runs, and what the door handed
// the kit to keep (its hot keys' actions). The whole call a door holds is
// every layer's records and these.
#pragma once
#include <velk/door.h>

#include <array>
#include <functional>

#include "common/served.h"
#include "door/call.h"
#include "supervise/hotkeys.h"

namespace velk::kit {

struct kit_state {
    bool started = false;
    door_info door;
    std::array<std::function<void()>, supervise::hot_key_slots> hot_keys;
};

inline kit_state& state() { return common::served<kit_state>(); }

struct whole_call : door::call, common::records<kit_state> {};

// Whether a call is served now (run() makes one when none is).
inline bool call_served() { return common::serve<kit_state>::served() != nullptr; }

}  // namespace velk::kit
