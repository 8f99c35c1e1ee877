// The terminal emulator the tests hold the door's output against:
// pyte_screen.py beside this header, whose modes it describes itself.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace test_support {

inline const char* const python = "/usr/bin/python3";

inline bool pyte_available() {
    return access(python, X_OK) == 0 && std::system("/usr/bin/python3 -c 'import pyte' >/dev/null 2>&1") == 0;
}

struct command_output {
    int status = -1;   // as pclose gives it; -1 when the command did not start
    std::string out;   // its standard output
};

// Runs pyte_screen.py with the arguments (a mode first).
inline command_output run_pyte_screen(const std::vector<std::string>& args) {
    std::string cmd = std::string(python) + " '" VELK_PYTE_SCREEN "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    command_output r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    r.status = pclose(p);
    return r;
}

}  // namespace test_support
