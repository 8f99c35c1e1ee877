// What this process holds open: the files its descriptors name in
// /proc/self/fd, so a test can tell that a file was let go.
#pragma once
#include <fcntl.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> open_file_names() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code gone;  // the directory's own descriptor is closed by the time it is read
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), gone);
        if (!gone) names.push_back(target.string());
    }
    return names;
}

// How many descriptors of this process name the file at path.
inline size_t descriptors_of(const std::string& path) {
    const std::string real = std::filesystem::weakly_canonical(path).string();
    size_t n = 0;
    for (const std::string& name : open_file_names()) n += name == real;
    return n;
}

// Whether fd is an open descriptor of this process.
inline bool descriptor_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

}  // namespace test_support
