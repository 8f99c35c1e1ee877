// Taking over the call and handing it back: the fixed start-up order and the
// one exit procedure that runs on every way out.
#pragma once

namespace velk::door {

void door_startup();
void door_exit();

}  // namespace velk::door
