// Which line each COM port of the door is. Looked up when a port opens, in
// this order: the line the door's command line gives for every port, the
// line the drop file names for this call (a socket the BBS left open), both
// as the call chose them, the port's setting VELK_COM<p+1>, and else the
// serial device /dev/ttyS<p>. A drop file's handle that is no number gives
// way to the port's setting, and without one it is the line (which then
// cannot open, and says why).
#pragma once
#include <string>

#include "pc/pc.h"

namespace velk::platform {

struct port_choice {
    std::string line;       // a VELK_COM value
    std::string named_by;   // where it came from, for the sysop's diagnosis
};

// The port a drop file's COM0 becomes (ComPort - 1 in 16 bits): no port, so
// neither a setting nor a device; only the call's own choice serves it, and
// without one the line is empty.
constexpr int no_com_port = 0xFFFF;

port_choice port_line(int port, const line_choice& chosen);

}  // namespace velk::platform
