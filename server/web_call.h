// A caller in a web browser: the page with its terminal, and the
// WebSocket it connects back on, which carries the same call as a telnet
// caller's (login or registration, the door list, the door). The door
// sees a socket like any other: a relay between it and the WebSocket turns
// the door's CP437 into UTF-8 for the browser and the browser's UTF-8 keys
// into CP437.
#pragma once
#include <functional>
#include <string>

#include "posix/unique_fd.h"
#include "server/call.h"
#include "server/config.h"

namespace velk::server {

// A node for the call, from the server: 0 with the words that say why
// there is none.
using node_request = std::function<int(std::string& words)>;

// In a process of its own, with the browser's connection: a file of the
// page is served; a WebSocket from the page asks for a node and is the
// call. Returns when either is done.
void web_call(platform::unique_fd fd, const server_config& config, call_place place, const node_request& ask);

// The CP437 bytes of the door as UTF-8 (control bytes as they are); the
// browser's UTF-8 as CP437 (a character CP437 lacks becomes '?'), an
// unfinished character kept in pending for the next piece.
std::string door_to_browser(std::string_view cp437);
std::string browser_to_door(std::string_view utf8, std::string& pending);

}  // namespace velk::server
