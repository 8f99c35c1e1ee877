// Small fixtures shared by the platform tests.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace test_support {

// Sets an environment variable for the life of the guard and puts the old
// value back afterwards.
struct env_guard {
    std::string name;
    std::optional<std::string> old;
    env_guard(const std::string& n, const char* value) : name(n) {
        if (const char* v = getenv(n.c_str())) old = v;
        if (value)
            setenv(n.c_str(), value, 1);
        else
            unsetenv(n.c_str());
    }
    ~env_guard() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// A fresh temporary directory, removed with everything in it.
struct temp_dir {
    std::string path;
    temp_dir() {
        char tmpl[] = "/tmp/velk-platform-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~temp_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

// Changes the working directory for the life of the guard.
struct cwd_guard {
    std::filesystem::path old = std::filesystem::current_path();
    explicit cwd_guard(const std::string& dir) { std::filesystem::current_path(dir); }
    ~cwd_guard() { std::filesystem::current_path(old); }
};

inline void write_file(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace test_support
