// velk-sysop: the sysop's console for doors that run detached. Lists the
// nodes in use, attaches to one, or waits for pages (docs/sysop.md).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_client.h"
#include "console/console_protocol.h"
#include "posix/env.h"

using namespace velk::platform;

namespace {

constexpr const char* help_text =
    "usage: velk-sysop              list the nodes in use\n"
    "       velk-sysop N            attach to node N (Ctrl-] detaches)\n"
    "       velk-sysop --watch      announce every page as it starts\n"
    "       velk-sysop --watch --attach   and attach to the paging node\n"
    "       velk-sysop --help | --version\n"
    "The nodes' folder: VELK_SYSOP_DIR, else \"velk\" in the BBS directory RA names\n"
    "(through VELK_DRIVES for a DOS path). Exit status: 0 done, 1 a node or the\n"
    "folder could not be reached, 2 a mistake on the command line.\n";

// Returns the exit status, so that main can report and leave in one statement; failure does the
// same with status 1 and without the usage text.
int mistake(const std::string& what) {
    std::fprintf(stderr, "velk-sysop: %s\n%s", what.c_str(), help_text);
    return 2;
}

int failure(const std::string& what) {
    std::fprintf(stderr, "velk-sysop: %s\n", what.c_str());
    return 1;
}

// A field of a door's line, safe to print.
std::string shown(const std::string& line, std::string_view name) { return printable(report_field(line, name)); }

// Only the exact value "1" is a yes; any other value reads as no.
std::string yes_no(const std::string& line, std::string_view name) { return report_field(line, name) == "1" ? "yes" : "no"; }

// Pads to width characters (not bytes: the door's texts are UTF-8 glyphs).
std::string padded(std::string s, size_t width) {
    size_t chars = 0;
    // In UTF-8 every byte after the first of a character has the form 10xxxxxx, so only the other
    // bytes are counted: a two-byte letter adds 1. A text already wider than the column is not
    // cut.
    for (char c : s) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (chars < width) s.append(width - chars, ' ');
    return s;
}

// Asks each node in turn and prints a row for it. One that fails gets its reason in place of the
// fields and makes the exit status 1, but the rest are still listed.
int list(const node_folder& f) {
    std::vector<int> nodes;
    std::string why;
    if (!console_nodes(f, nodes, why)) return failure("the nodes' folder " + f.path + ": " + why);
    std::printf("%-4s %-24s %-18s %4s %-6s %-5s %-7s %-7s %-8s %s\n", "Node", "Caller", "Location", "Left", "Paging",
                "Chat", "Ringing", "Console", "PID", "Activity");
    int shown_nodes = 0, status = 0;
    for (int node : nodes) {
        std::string line;
        pid_t pid = 0;
        const answer a = console_query(f, node, line, pid, why);
        // Skipped before it is counted, so a folder holding nothing but such leftovers still
        // reports that no node is in use.
        if (a == answer::gone) continue;  // a socket its door left behind
        ++shown_nodes;
        if (a == answer::failed) {
            std::printf("%-4d %s\n", node, printable(why).c_str());
            status = 1;
            continue;
        }
        // Caller and location are padded beforehand because a width in the printf format counts
        // bytes and would misalign names with accented letters.
        std::printf("%-4s %s %s %4s %-6s %-5s %-7s %-7s %-8d %s\n", shown(line, "node").c_str(),
                    padded(shown(line, "caller"), 24).c_str(), padded(shown(line, "location"), 18).c_str(),
                    shown(line, "left").c_str(), report_field(line, "paging") == "1" ? "on" : "off",
                    yes_no(line, "wants_chat").c_str(), yes_no(line, "ringing").c_str(),
                    yes_no(line, "console").c_str(), static_cast<int>(pid), shown(line, "activity").c_str());
    }
    if (shown_nodes == 0) std::printf("No node is in use (%s).\n", printable(f.path).c_str());
    return status;
}

// Each node's ringing as last seen, so a page is announced once as it starts.
std::map<std::string, bool> ringing;

// Tells whether this line is the start of a page, and announces it if so. For ringing values 0, 1,
// 1, 0, 1 from one node it returns true at the second and the fifth.
bool page_started(const std::string& line) {
    const std::string node = report_field(line, "node");
    const bool now = report_field(line, "ringing") == "1";
    // A node not seen before is entered as false, so one already ringing at first sight is
    // announced. The new state is stored before the early return, or a page that ended would hide
    // the next one.
    const bool was = ringing[node];
    ringing[node] = now;
    if (!now || was) return false;
    std::printf("\aNode %s: %s pages the sysop: %s\n", printable(node).c_str(), shown(line, "caller").c_str(),
                shown(line, "reason").c_str());
    // Output to a pipe or file is buffered in full, and without the flush an announcement would
    // sit there during the wait.
    std::fflush(stdout);
    return true;
}

// Has the same form as announce_and_attach, so either can be given to console_follow; this one
// drops the result and returns false even when a page was announced.
bool announce(const std::string& line) {
    page_started(line);
    return false;
}

bool announce_and_attach(const std::string& line) { return page_started(line); }

int attach(const node_folder& f, int node) {
    std::string message;
    const int status = console_attach(f, node, message);
    if (!message.empty()) std::fprintf(stderr, "velk-sysop: %s\n", message.c_str());
    return status;
}

// The nodes' folder, checked as a door checks it before it listens there.
int open_folder(const std::string& dir, node_folder& f, bool& missing) {
    std::string why;
    int error = 0;
    missing = false;
    if (open_node_folder(dir, folder_use::look, f, why, error)) return 0;
    missing = error == ENOENT;
    return missing ? 0 : failure("the nodes' folder " + printable(dir) + " " + why);
}

}  // namespace

int main(int argc, char** argv) {
    // A program can be started with argc 0; the test keeps the range from beginning past its end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Help and version win wherever they stand, before the other arguments are checked.
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            std::fputs(help_text, stdout);
            return 0;
        }
        if (a == "-V" || a == "--version") {
            std::printf("velk-sysop %s\n", VELK_VERSION);
            return 0;
        }
    }
    const bool watch = !args.empty() && args[0] == "--watch";
    long node = 0;
    if (watch) {
        if (args.size() > 2 || (args.size() == 2 && args[1] != "--attach"))
            return mistake("--watch takes --attach and nothing else");
    } else if (args.size() > 1) {
        return mistake("one node number at most");
    } else if (args.size() == 1) {
        char* end = nullptr;
        node = std::strtol(args[0].c_str(), &end, 10);
        // Text after the digits leaves end on a character other than the final zero, so "12x" is
        // refused; an empty argument converts to 0 and fails the range. That leaves 0 free to mean
        // that no node was given.
        if (node < 1 || node > 255 || *end) return mistake("not a node number from 1 to 255: " + printable(args[0]));
    }
    const std::string dir = console_directory(get_env("RA"));
    if (dir.empty()) return mistake("set RA to the BBS directory, or VELK_SYSOP_DIR to the nodes' folder");

    if (watch) {
        const bool then_attach = args.size() == 2;
        std::printf(then_attach ? "Waiting for a page in %s, then attaching (Ctrl-C ends).\n"
                                : "Watching for pages in %s (Ctrl-C ends).\n",
                    printable(dir).c_str());
        std::fflush(stdout);
        std::string why;
        // The result is negative for a failure, with the reason in why, 0 when the watch ended
        // without a node to attach to, and otherwise the node number to attach to.
        const int paged = console_follow(dir, then_attach ? announce_and_attach : announce, why);
        if (paged < 0) return failure("the nodes' folder " + printable(why));
        if (paged == 0) return 0;
        node_folder f;
        bool missing = false;
        // A missing folder counts as a failure here, unlike in the listing, since there is a node
        // to attach to; open_folder gives 0 for it, so the status is turned into 1.
        if (const int status = open_folder(dir, f, missing); status != 0 || missing) return status ? status : 1;
        return attach(f, paged);
    }
    node_folder f;
    bool missing = false;
    if (const int status = open_folder(dir, f, missing); status != 0) return status;
    if (node == 0) {
        // For the plain listing a missing folder simply means that no door is running, and the
        // status stays 0.
        if (missing) std::printf("No node is in use (no folder %s).\n", printable(dir).c_str());
        return missing ? 0 : list(f);
    }
    if (missing) return failure("node " + std::to_string(node) + ": no door answers (no folder " + printable(dir) + ")");
    return attach(f, static_cast<int>(node));
}
