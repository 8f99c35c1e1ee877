// Files for tests: whole-file reads and writes, a fresh temporary directory
// removed with everything in it, and a working directory put back afterwards.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace test_support {

inline void write_file(const std::filesystem::path& path, std::string_view content) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct temp_dir {
    std::string path;
    temp_dir() {
        char tmpl[] = "/tmp/velk-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~temp_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

struct cwd_guard {
    std::filesystem::path old = std::filesystem::current_path();
    explicit cwd_guard(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
    ~cwd_guard() { std::filesystem::current_path(old); }
    cwd_guard(const cwd_guard&) = delete;
    cwd_guard& operator=(const cwd_guard&) = delete;
};

// A fresh temporary directory as the current directory for one test; the
// old one is back before the directory goes.
struct temp_cwd {
    temp_dir dir;
    cwd_guard cwd{dir.path};
};

}  // namespace test_support
