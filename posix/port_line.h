// Which line each COM port of the door is. Looked up when a port opens, in
// this order: the line the door's command line gives for every port, the
// line the drop file names for this call (a socket the BBS left open), the
// port's setting VELK_COM<p+1>, and else the serial device /dev/ttyS<p>.
#pragma once
#include <string>

namespace velk::platform {

struct port_choice {
    std::string line;       // a VELK_COM value
    std::string named_by;   // where it came from, for the sysop's diagnosis
};

void set_every_port_line(std::string value);   // empty: none
void set_drop_file_line(std::string value);    // empty: none
port_choice port_line(int port);

}  // namespace velk::platform
