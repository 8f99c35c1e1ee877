// Taking over the call and handing it back: the fixed start-up order and the
// one exit procedure that runs on every way out.
#pragma once
#include <string>

namespace door {

struct session_state {
    std::string program_directory;    // ends with the separator, or empty
    std::string chat_start_text;
    std::string chat_end_text;
};

extern session_state door_state;

void door_startup();
void door_exit();

}  // namespace door
