// The sysop's consoles of a door that runs detached: where the node listens
// for them and what its line of the list says.
#pragma once

namespace velk::door {

// Listens for consoles once the node and the system directory are known.
void console_open();
void console_close();

}  // namespace velk::door
