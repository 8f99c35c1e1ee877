// The one-liner wall: the last twenty lines callers left, and a line of the
// caller's own. The wall is one file in the BBS's system directory that the
// doors of every node share, so it is read and written under the kit's
// node lock; the screen is the same display codes for ANSI, AVATAR and
// plain callers alike.
#include <velk/door.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <string>

namespace kit = velk::kit;

namespace {

constexpr std::size_t lines_kept = 20;
constexpr std::size_t longest_line = 60;

std::string wall_file() { return kit::system_directory() + "WALL.TXT"; }

// "name<TAB>line" a line; the newest last.
std::deque<std::string> read_wall() {
    std::deque<std::string> lines;
    std::ifstream in(wall_file());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (lines.size() > lines_kept) lines.pop_front();
    }
    return lines;
}

// The wall written anew with the new line, through a file beside it, so a
// full disk leaves the old wall whole.
bool add_line(const std::string& name, const std::string& text) {
    std::deque<std::string> lines = read_wall();
    lines.push_back(name + "\t" + text);
    while (lines.size() > lines_kept) lines.pop_front();
    const std::string fresh = wall_file() + ".new";
    {
        std::ofstream out(fresh, std::ios::trunc);
        for (const std::string& l : lines) out << l << '\n';
        out.flush();
        if (!out) return false;
    }
    return std::rename(fresh.c_str(), wall_file().c_str()) == 0;
}

void show_wall() {
    kit::clear_screen();
    kit::print_line("`c:`f14:The wall `f7:- the last twenty lines");
    kit::print_line("");
    std::deque<std::string> lines;
    {
        kit::node_lock lock("wall");
        if (lock.held()) lines = read_wall();
    }
    if (lines.empty()) kit::print_line("`f8:  Nobody has written here yet.");
    for (const std::string& l : lines) {
        const std::size_t tab = l.find('\t');
        const std::string name = tab == std::string::npos ? "?" : l.substr(0, tab);
        const std::string text = tab == std::string::npos ? l : l.substr(tab + 1);
        kit::print_line("`f11:" + kit::literal(name) + "`f8: : `f15:" + kit::literal(text));
    }
    kit::print_line("");
}

}  // namespace

int main(int argc, char** argv) {
    const kit::door_info door{
        .name = "Wall",
        .version = "1.0",
        .activity = "Writing on the wall",
        .about = "The one-liner wall: callers leave a line, the last twenty are shown.\n",
    };
    return kit::run(argc, argv, door, [](const kit::options_given&) {
        kit::status_page("Wall: the one-liner wall", "Lines are kept in WALL.TXT of the system directory");
        show_wall();
        kit::print("`f10:Leave a line on the wall? `f7:(Y/n) ");
        if (kit::yes_no(true)) {
            kit::print("`f14:> `f15:");
            const std::string text = kit::input_line(longest_line);
            if (!text.empty()) {
                kit::node_lock lock("wall");
                if (!lock.held() || !add_line(kit::caller().name, text)) {
                    kit::print_line("`f12:The wall is busy; try again later.");
                    kit::report("Wall: cannot write " + wall_file());
                } else {
                    kit::log("Wall: " + kit::caller().name + " left a line");
                }
            }
            show_wall();
        }
        kit::pause();
    });
}
