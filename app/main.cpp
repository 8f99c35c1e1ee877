#include <velk/door.h>

#include "app/call.h"
#include "app/menu.h"

using namespace velk;

int main(int argc, char** argv) {
    // Everything of this call lives here, until the exit procedure has run.
    app::call call;
    return kit::run(argc, argv, app::door_info(), [](const kit::options_given&) { app::main_program(); });
}
