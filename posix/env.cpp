// Environment variables and the program's own path.
#include "posix/env.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace velk::platform {

std::string get_env(std::string_view name) {
    std::string n(name);
    // A variable set to an empty value counts as found, so the upper-case name is not tried.
    if (const char* v = getenv(n.c_str())) return v;
    for (char& c : n)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    const char* v = getenv(n.c_str());
    return v ? v : std::string();
}

void set_env(std::string_view name, std::string_view value) {
    // The copies supply the terminating null a view may lack; 1 replaces an existing value.
    setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

std::string program_path() {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink cuts a long path silently, so a full buffer may hold only part: 256 bytes
        // returned means another try with 512.
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

}  // namespace velk::platform
