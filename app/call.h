// The whole call of this door: the door kit's and the program's own records
// (VELK.CTL's settings, the version, the chosen drive).
#pragma once
#include <velk/door.h>

#include "app/control_file.h"
#include "app/menu.h"
#include "app/partition.h"

namespace velk::app {

// The records of the newest call alive are the ones the door's modules see.
class call : public kit::call {
public:
    call();
    ~call();

    program_state program;
    settings_record settings;
    drive_choice drive;

private:
    call* older_;
};

}  // namespace velk::app
