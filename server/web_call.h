// A caller in a web browser: the page with its terminal, and the
// WebSocket it connects back on, which carries the same call as a telnet
// caller's (login or registration, the door list, the door). The door
// sees a socket like any other: a relay between it and the WebSocket turns
// the door's CP437 into UTF-8 for the browser and the browser's UTF-8 keys
// into CP437.
#pragma once
#include <string>

#include "posix/unique_fd.h"
#include "server/call.h"
#include "server/config.h"

namespace velk::server {

// In the call's process, with the browser's connection; returns when the
// page is served or the call has ended.
void web_call(platform::unique_fd fd, const server_config& config, const call_place& place);

// What the call's reply to a browser is while every node is in use.
std::string web_busy_reply(const std::string& words);

// The CP437 bytes of the door as UTF-8 (control bytes as they are); the
// browser's UTF-8 as CP437 (a character CP437 lacks becomes '?'), an
// unfinished character kept in pending for the next piece.
std::string door_to_browser(std::string_view cp437);
std::string browser_to_door(std::string_view utf8, std::string& pending);

}  // namespace velk::server
