// The whole call of this door: the door kit's and the program's own records
// (VELK.CTL's settings, the version, the chosen drive).
#pragma once
#include "app/control_file.h"
#include "app/menu.h"
#include "app/partition.h"
#include "common/served.h"
#include "door/call.h"

namespace velk::app {

struct call : door::call, common::records<program_state, settings_record, drive_choice> {};

}  // namespace velk::app
