#include "app/menu.h"

#include <cctype>

#include "app/control_file.h"
#include "app/page_request.h"
#include "app/partition.h"
#include "app/version.h"

namespace velk::app {

namespace {

void write_at(int x, int y, const std::string& s) {
    kit::move_to(x, y);
    kit::print_line(s);
}

// Each line is centred by the output device, so the columns positioned to
// only matter until the line is measured.
void credits() {
    write_at(29, 18, "");
    write_at(22, 19, "`c:`f14:Velk belongs to the Velk authors.");
    write_at(28, 20, "`c:`f14:All rights reserved by its authors.");
    kit::print_line("`c:`f4:Written for Velk by the Velk team.");
}

}  // namespace

const kit::door_info& door_info() {
    static const kit::door_info door{
        .name = "Velk",
        .version = velk_version,
        .activity = " User is in a Door (VELK) ",
        .command = "velk",
        .about = "Velk, a BBS door: the BBS starts it while a caller is on line.\n",
        .notes = "Setting up the door on a BBS: man velk, docs/install.md (share/doc/velk/).\n",
        .options = {},
    };
    return door;
}

void main_program() {
    kit::start(door_info());
    program().version = velk_version;
    read_control_file();
    kit::log("\xFE User entered VELK ver.: " + program().version);
    kit::log("\xFE VELK stands for Velkarund ...");
    kit::show_file("log_velk");
    credits();
    kit::print("`c:`f7: Initializing `f2:");
    dots();
    kit::wait(2000);
    for (;;) main_menu();
}

void main_menu() {
    // A key waiting as the display ends is its result, taken from the
    // keyboard: the key that left the info screen, or one typed ahead. The
    // choice prompt below is where it belongs.
    const int waiting = kit::show_file("VELK_MNU");
    if (waiting > 0) kit::put_back_key(waiting);

    kit::set_colour(14, 0);
    write_at(43, 1, "`f1:Hi . I am from Pelmora prod ...");
    write_at(45, 2, "`f1:I am here to check your HD!");
    write_at(39, 4, "`f14:Velk, owned by the Velk authors");
    kit::move_to(1, 1);

    kit::set_colour(-1, 0);
    write_at(50, 5, "`f12:VELK menu ");
    // Each entry goes one row below the last, wherever a long name left the
    // cursor.
    kit::move_to(45, 7);
    for (int i = 0; i < 10; ++i) {
        if (i > 0) kit::move_to(45, kit::row());
        kit::print_line(std::string("`f9:[") + static_cast<char>('A' + i) +
                         "] Check partition `f10:" + settings().drive[i]);
    }
    write_at(44, 17, "`f4: [P] Page SySop        ");
    write_at(45, 18, "`f4:[N] Info about VELK version " + program().version);
    write_at(45, 19, "[Q] Quit to " + settings().sysname);
    kit::print_line("");
    kit::print_line("");
    kit::move_to(48, 22);
    kit::set_colour(3);
    kit::print_line(" Your Choise ? ");

    const int key = std::toupper(kit::get_key("AaBbCcDdEeFfGgHhIiJjPpNnQq"));
    if (key >= 'A' && key <= 'J') {
        select_partition(settings().drive[key - 'A']);
    } else if (key == 'P') {
        page_request();
    } else if (key == 'N') {
        info_screen();
    } else if (key == 'Q') {
        quit_screen();
    }
}

void quit_screen() {
    kit::clear_screen();
    kit::print(" Returning you to : ");
    kit::set_colour(14);
    kit::print_line(settings().sysname);
    kit::wait(1000);
    kit::end(0);
}

}  // namespace velk::app
