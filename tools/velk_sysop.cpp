// velk-sysop: the sysop's console for doors that run detached. Lists the
// nodes in use, attaches to one, or waits for pages (docs/sysop.md).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "console/console_client.h"
#include "console/console_protocol.h"
#include "posix/env.h"

using namespace velk::platform;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: velk-sysop              list the nodes in use\n"
                 "       velk-sysop N            attach to node N (Ctrl-] detaches)\n"
                 "       velk-sysop --watch      announce every page as it starts\n"
                 "       velk-sysop --watch --attach   and attach to the paging node\n"
                 "The nodes' folder: VELK_SYSOP_DIR, else \"velk\" in the BBS directory RA names.\n");
    return 2;
}

std::string yes_no(const std::string& line, std::string_view name) { return report_field(line, name) == "1" ? "yes" : "no"; }

int list(const std::string& dir) {
    std::printf("%-4s %-24s %-18s %4s %-6s %-5s %-7s %-7s %s\n", "Node", "Caller", "Location", "Left", "Paging",
                "Chat", "Ringing", "Console", "Activity");
    int shown = 0;
    for (int node : console_nodes(dir)) {
        std::string line, why;
        if (!console_query(dir, node, line, why)) continue;  // a socket its door left behind
        ++shown;
        std::printf("%-4s %-24s %-18s %4s %-6s %-5s %-7s %-7s %s\n", report_field(line, "node").c_str(),
                    report_field(line, "caller").c_str(), report_field(line, "location").c_str(),
                    report_field(line, "left").c_str(), report_field(line, "paging") == "1" ? "on" : "off",
                    yes_no(line, "wants_chat").c_str(), yes_no(line, "ringing").c_str(),
                    yes_no(line, "console").c_str(), report_field(line, "activity").c_str());
    }
    if (shown == 0) std::printf("No node is in use (%s).\n", dir.c_str());
    return 0;
}

// Each node's ringing as last seen, so a page is announced once as it starts.
std::map<std::string, bool> ringing;

bool page_started(const std::string& line) {
    const std::string node = report_field(line, "node");
    const bool now = report_field(line, "ringing") == "1";
    const bool was = ringing[node];
    ringing[node] = now;
    if (!now || was) return false;
    std::printf("\aNode %s: %s pages the sysop: %s\n", node.c_str(), report_field(line, "caller").c_str(),
                report_field(line, "reason").c_str());
    std::fflush(stdout);
    return true;
}

bool announce(const std::string& line) {
    page_started(line);
    return false;
}

bool announce_and_attach(const std::string& line) { return page_started(line); }

int attach(const std::string& dir, int node) {
    std::string message;
    int status = console_attach(dir, node, message);
    if (!message.empty()) std::fprintf(stderr, "velk-sysop: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string ra = get_env("RA");
    const std::string dir = console_directory(ra);
    if (dir.empty()) {
        std::fprintf(stderr, "velk-sysop: set RA to the BBS directory, or VELK_SYSOP_DIR to the nodes' folder\n");
        return 2;
    }
    const std::string a1 = argc > 1 ? argv[1] : "", a2 = argc > 2 ? argv[2] : "";
    if (argc == 1) return list(dir);
    if (a1 == "--watch" && argc == 2) {
        std::printf("Watching for pages in %s (Ctrl-C ends).\n", dir.c_str());
        std::fflush(stdout);
        console_follow(dir, announce);
        return 0;
    }
    if (a1 == "--watch" && a2 == "--attach" && argc == 3) {
        std::printf("Waiting for a page in %s, then attaching (Ctrl-C ends).\n", dir.c_str());
        std::fflush(stdout);
        int node = console_follow(dir, announce_and_attach);
        return node > 0 ? attach(dir, node) : 0;
    }
    char* end = nullptr;
    long node = argc == 2 ? std::strtol(a1.c_str(), &end, 10) : 0;
    if (node < 1 || node > 255 || *end) return usage();
    return attach(dir, static_cast<int>(node));
}
