// velk-bbs: plays the BBS's side for trying and testing the door.
#include <cstdio>
#include <string>

#include "bbs/call.h"
#include "tools/bbs.h"

using namespace velk;

int main(int argc, char** argv) {
    bbs::call call;  // the prompts it writes come from the language defaults
    // With no argument the command is empty, matches nothing below and ends in the usage text with
    // status 2.
    const std::string command = argc > 1 ? argv[1] : "";
    // The argument count is part of the match, so "make" without a directory falls through to the
    // usage text as well. A description left out is passed as an empty string.
    if (command == "make" && (argc == 3 || argc == 4)) return tools::make_system(argv[2], argc == 4 ? argv[3] : "");
    if (command == "show" && argc == 3) return tools::show_file(argv[2]);
    if (command == "-V" || command == "--version") {
        std::printf("velk-bbs %s\n", VELK_VERSION);
        return 0;
    }
    // Help that was asked for is normal output with status 0; after a mistake the same text goes
    // to stderr with status 2.
    const bool asked = command == "-h" || command == "--help";
    std::fputs("usage: velk-bbs make DIR [DESCRIPTION]   write a system directory for the door\n"
               "       velk-bbs show FILE                print a file of it as named fields\n"
               "       velk-bbs --help | --version\n"
               "Exit status: 0 done, 1 a file could not be written or read, 2 a mistake on\n"
               "the command line.\n",
               asked ? stdout : stderr);
    return asked ? 0 : 2;
}
