// The call's process is told to stop (SIGTERM, SIGINT, SIGHUP: the server
// is going down): every wait of the call ends, the door is ended and the
// caller's record kept.
#pragma once
#include <csignal>

namespace velk::server {

extern volatile sig_atomic_t call_stop;

// In the call's process: the signals set call_stop and interrupt a wait.
void catch_stop_signals();

}  // namespace velk::server
