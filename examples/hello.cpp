// hello.cpp: a first door on the Velk kit.
#include <velk/door.h>

namespace kit = velk::kit;

int main(int argc, char** argv) {
    return kit::run(argc, argv, {.name = "Hello", .version = "1.0"}, [](const kit::options_given&) {
        const kit::caller_info me = kit::caller();
        kit::clear_screen();
        // The name passes through literal because it is joined to text that carries backtick
        // display codes.
        kit::print_line("`c:`f14:Hello, " + kit::literal(me.name) + "!");
        kit::printf("`f7:You have `f15:%d`f7: minutes left today.\r\n", me.minutes_left);
        kit::print("`f10:Five minutes more? `f7:(Y/n) ");
        // Runs after the minutes were printed, so the figure shown leaves out these five.
        if (kit::yes_no(true)) kit::add_minutes(5);
        kit::pause();
    });
}
