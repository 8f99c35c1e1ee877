// The drop files the BBS leaves for the door.
#pragma once

namespace velk::bbs {

// The exit code when the caller's record could not be written back, so the
// BBS can tell that the changes of the call are lost (every other ending the
// door decides is 0).
constexpr int exit_write_back_failed = 1;

void read_exitinfo();
// Takes a lock another node holds for a few tries (write_back_tries, a
// pause of write_back_pause_ms between them) before it gives up.
void write_exitinfo();
constexpr int write_back_tries = 6;
constexpr unsigned write_back_pause_ms = 200;
void read_dorinfo();

}  // namespace velk::bbs
