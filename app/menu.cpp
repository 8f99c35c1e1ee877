#include "app/menu.h"

#include <cstdint>

#include "app/control_file.h"
#include "app/page_request.h"
#include "app/partition.h"
#include "app/version.h"
#include "bbs/log.h"
#include "common/text.h"
#include "door/session.h"
#include "pc/halt.h"
#include "supervise/keys.h"
#include "term/display_file.h"
#include "term/output.h"
#include "term/screen_ops.h"

namespace velk::app {

namespace {

void write_at(uint8_t x, uint8_t y, const std::string& s) {
    term::term_goto_xy(x, y);
    term::write_line(s);
}

// Each line is centred by the output device, so the columns positioned to
// only matter until the line is measured.
void credits() {
    write_at(29, 18, "");
    write_at(22, 19, "`c:`f14:Velk belongs to the Velk authors.");
    write_at(28, 20, "`c:`f14:All rights reserved by its authors.");
    term::write_line("`c:`f4:Written for Velk by the Velk team.");
}

}  // namespace

void main_program() {
    door::door_startup();
    bbs::set_activity(" User is in a Door (VELK) ");
    program().version = velk_version;
    read_control_file();
    bbs::log_line("\xFE User entered VELK ver.: " + program().version);
    bbs::log_line("\xFE VELK stands for Velkarund ...");
    term::term_show_file("log_velk", "", false);
    credits();
    term::write("`c:`f7: Initializing `f2:");
    dots();
    supervise::supervised_delay(2000);
    for (;;) main_menu();
}

void main_menu() {
    // A key waiting as the display ends is its result, taken from the
    // keyboard: the key that left the info screen, or one typed ahead. The
    // choice prompt below is where it belongs.
    const uint8_t waiting = term::term_show_file("VELK_MNU", "", false);
    if (waiting > 2) supervise::key_put_back(waiting);

    term::term_set_foreground(14);
    term::term_set_background(0);
    write_at(43, 1, "`f1:Hi . I am from Pelmora prod ...");
    write_at(45, 2, "`f1:I am here to check your HD!");
    write_at(39, 4, "`f14:Velk, owned by the Velk authors");
    term::term_goto_xy(1, 1);

    term::term_set_background(0);
    write_at(50, 5, "`f12:VELK menu ");
    // Each entry goes one row below the last, wherever a long name left the
    // cursor.
    term::term_goto_xy(45, 7);
    for (int i = 0; i < 10; ++i) {
        if (i > 0) term::term_goto_xy(45, term::term_where_y());
        term::write_line(std::string("`f9:[") + static_cast<char>('A' + i) +
                         "] Check partition `f10:" + settings().drive[i]);
    }
    write_at(44, 17, "`f4: [P] Page SySop        ");
    write_at(45, 18, "`f4:[N] Info about VELK version " + program().version);
    write_at(45, 19, "[Q] Quit to " + settings().sysname);
    term::write_line("");
    term::write_line("");
    term::term_goto_xy(48, 22);
    term::term_set_foreground(3);
    term::write_line(" Your Choise ? ");

    uint8_t key = common::upper_char(supervise::key_get_from("AaBbCcDdEeFfGgHhIiJjPpNnQq"));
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
    term::term_clear_screen();
    term::write(" Returning you to : ");
    term::term_set_foreground(14);
    term::write_line(settings().sysname);
    supervise::supervised_delay(1000);
    platform::halt(0);
}

}  // namespace velk::app
