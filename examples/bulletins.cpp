// The bulletin reader: a menu of the sysop's bulletins, each a display file
// (BULLn.AVT, .ANS or .ASC) shown with a pause at every screenful and S to
// stop it. The menu comes from BULLETIN.CTL in the door's directory:
//
//     1 = News from the sysop
//     2 = The rules of this board
//
// and, when the sysop drew one, the display file BULLMENU is shown above it.
#include <velk/door.h>

#include <string>
#include <vector>

namespace kit = velk::kit;

namespace {

struct bulletin {
    char key;
    std::string title;
};

// Keys 1 to 9, as the sysop listed them; a key given twice keeps its first.
std::vector<bulletin> read_menu() {
    std::vector<bulletin> menu;
    kit::ctl_file f;
    if (kit::ctl_open(f, kit::program_directory() + "BULLETIN.CTL") != 0) {
        kit::report("Bulletins: no BULLETIN.CTL: " + kit::open_failure());
        return menu;
    }
    unsigned short line = 0;
    std::string key, value;
    while (!kit::read_ctl_line(f, line, key, value)) {
        const bool digit = key.size() == 1 && key[0] >= '1' && key[0] <= '9';
        bool known = false;
        for (const bulletin& b : menu) known = known || b.key == key[0];
        if (!digit || known) {
            kit::log("Bulletins: BULLETIN.CTL line " + std::to_string(line) + ": '" + key +
                     "' is not a free key from 1 to 9");
            continue;
        }
        menu.push_back({key[0], value});
    }
    return menu;
}

void show_menu(const std::vector<bulletin>& menu) {
    kit::clear_screen();
    kit::show_file("BULLMENU");
    kit::print_line("`f14:Bulletins");
    kit::print_line("");
    for (const bulletin& b : menu) kit::print_line(std::string("`f11:[") + b.key + "] `f15:" + kit::literal(b.title));
    kit::print_line("`f11:[Q] `f15:Back to the BBS");
    kit::print_line("");
    kit::print("`f10:Which one? ");
}

}  // namespace

int main(int argc, char** argv) {
    const kit::door_info door{
        .name = "Bulletins",
        .version = "1.0",
        .activity = "Reading bulletins",
        .about = "The bulletin reader: a menu of display files from BULLETIN.CTL.\n",
    };
    return kit::run(argc, argv, door, [](const kit::options_given&) {
        const std::vector<bulletin> menu = read_menu();
        std::string keys = "Qq";
        for (const bulletin& b : menu) keys += b.key;
        for (;;) {
            show_menu(menu);
            const int key = kit::get_key(keys);
            if (key == 'Q' || key == 'q') break;
            kit::print_line(std::string(1, static_cast<char>(key)));
            kit::clear_screen();
            const int shown = kit::show_file(std::string("BULL") + static_cast<char>(key), "Ss", true);
            if (shown == kit::file_missing) kit::print_line("`f12:That bulletin is not there.");
            else if (shown != kit::file_shown) kit::print_line("\r\n`f12:Stopped.");
            kit::pause();
        }
        kit::print_line("Q");
    });
}
